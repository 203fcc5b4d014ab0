#pragma once
// The command line: one table of every option (its name, its value and one
// line of help) from which the parser, `--help` and the manual page are made.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

// ---- What the command line asks for --------------------------------------------

struct Options {
  bool headless = false;
  std::string script;                 // run these commands and exit
  bool touch = false;                 // --platform android
  platform::Size display{1280, 800};  // the device display the touch variant reports
  std::string workdir;                // "" = the default working folder
  std::vector<std::string> pictures;  // BACKGROUND [FOREGROUND], loaded as the work room starts
  int scale = 0;                      // --scale N: the window N times the room; 0 = chosen by the screen
  std::string record;                 // --record FILE: the work in the window written as a script
  std::vector<std::string> each;      // --each PICTURE...: the script runs once for each
  std::string out;                    // --out DIR: where the runs of --each save
  int jobs = 0;                       // --jobs N: runs at once; 0 = one per processor
  bool overwrite = false;             // --overwrite: outputs may replace files in --out
  std::string batch_run;              // --batch-run LIST: the runs of --each that LIST names
  bool help = false;
  bool version = false;
};

// ---- The option table ----------------------------------------------------------

// One option as --help and the manual page show it.
struct OptionHelp {
  const char* name;   // the long name, without the dashes
  const char* value;  // the value's name ("FILE"), or nullptr for a switch
  const char* help;   // one line: what it does
};

// Every option, in the order --help lists them.
std::span<const OptionHelp> option_table();
// The operands after the options, as --help names them.
constexpr const char* kOperands = "[BACKGROUND [FOREGROUND]]";

// ---- Parsing and help ----------------------------------------------------------

// Parses the command line (GNU style: --name VALUE or --name=VALUE, in any
// order with the pictures); nullopt, with a message in *error, when it is wrong.
std::optional<Options> parse_options(int argc, char** argv, std::string* error);
// The short usage text printed after a wrong command line.
std::string usage();
// The whole --help text: usage, one line per option, the homepage.
std::string help_text();

}  // namespace app
