#pragma once
// The program as a whole: command-line options, the working folder, and the
// two ways to run (a window at 60 frames a second, or headless).

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

struct Options {
  bool headless = false;
  std::string script;                 // run these commands and exit
  bool touch = false;                 // --platform android
  platform::Size display{1280, 800};  // the device display the touch variant reports
  std::string workdir;                // "" = the default working folder
  std::vector<std::string> pictures;  // BACKGROUND [FOREGROUND], loaded as the work room starts
  int scale = 0;                      // --scale N: the window N times the room; 0 = chosen by the screen
  std::string record;                 // --record FILE: the work in the window written as a script
  bool help = false;
  bool version = false;
};

// Parses the command line; nullopt (with a message in *error) when it is wrong.
std::optional<Options> parse_options(int argc, char** argv, std::string* error);
// The default working folder: "Pictavine" in the user's pictures folder.
std::string default_workdir();
// Runs the program; returns its exit code.
int run_program(const Options& opts, std::ostream& out, std::ostream& err);
// The usage text.
std::string usage();

}  // namespace app
