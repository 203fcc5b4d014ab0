#pragma once
// Shared libraries loaded at run time by file name, and their functions found
// by name. One implementation per system (dlopen here; LoadLibraryW on Windows).

#include <functional>
#include <memory>
#include <string>

namespace platform {

// A function found in a library, to be cast to its real type by the caller.
using LibraryFunction = void (*)();

class Library {
 public:
  virtual ~Library() = default;
  // The exported function of that name, or nullptr.
  virtual LibraryFunction symbol(const char* name) const = 0;
};

// Loads a library. A bare file name is looked for only by absolute paths: in
// the running program's own folder, then (Linux) in its package's library
// folder ../lib/pictavine; never through the system's search path, whose empty
// entries would mean the current folder. A path is loaded as given. A loaded
// library stays loaded until the program ends. nullptr (and *error) when it
// cannot be loaded.
std::shared_ptr<Library> open_library(const std::string& file, std::string* error = nullptr);

// The file name of the program's screen-drawing library on this system.
const char* screen_library_file();

// Where a run's screen drawings go: the real library (platform/screen/) in a
// window, or a stand-in with the same operations that records them.
struct ScreenLibrarySource {
  std::string file;  // the library's file name, as the user is told it
  // The library, or nullptr (and *why) when it cannot be loaded.
  std::function<std::shared_ptr<Library>(std::string* why)> open;
};

// The program's own screen-drawing library, found as open_library() finds it.
ScreenLibrarySource installed_screen_library();

}  // namespace platform
