// Pictavine: merge two pictures, change them with effects, save the work.

#ifdef _WIN32
// windows.h first: shellapi.h builds on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/console_win32.h"
#include "platform/text_win32.h"
#endif

#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // A GUI-subsystem program: started from a console, it prints there.
  platform::win32::attach_parent_console();
  // argv comes in the ANSI code page, which cannot hold most names: take the
  // UTF-16 command line instead, as UTF-8 like every path in the program.
  std::vector<std::string> args;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 0; i < argc; ++i) args.push_back(platform::win32::narrow(wide[i]));
    LocalFree(wide);
  }
  std::vector<char*> utf8_argv;
  for (std::string& a : args) utf8_argv.push_back(a.data());
  utf8_argv.push_back(nullptr);
  argv = utf8_argv.data();
  SetConsoleOutputCP(CP_UTF8);
#endif
  std::string error;
  auto opts = app::parse_options(argc, argv, &error);
  if (!opts) {
    std::cerr << "pictavine: " << error << "\n" << app::usage();
    return 2;
  }
  return app::run_program(*opts, std::cout, std::cerr);
}
