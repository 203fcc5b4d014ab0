#pragma once
// Shared libraries loaded at run time by file name, and their functions found
// by name. One implementation per system (dlopen here; LoadLibraryW on Windows).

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

// Loads a library by file name: from the running program's own folder first,
// then wherever the system looks for libraries. A loaded library stays loaded
// until the program ends. nullptr (and *error) when it cannot be loaded.
std::shared_ptr<Library> open_library(const std::string& file, std::string* error = nullptr);

// The file name of the program's screen-drawing library on this system.
const char* screen_library_file();

}  // namespace platform
