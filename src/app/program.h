#pragma once
// The program as a whole: command-line options, the working folder, and the
// two ways to run (a window at 60 frames a second, or headless).

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "platform/platform.h"

namespace app {

// The default working folder: "Pictavine" in the user's pictures folder.
std::string default_workdir();
// Runs the program; returns its exit code.
int run_program(const Options& opts, std::ostream& out, std::ostream& err);

}  // namespace app
