#pragma once
// Where the program's own data files live (the demo script, the starting
// picture): beside an installed program, or in the source tree for a program
// run from its build folder.

#include <string>

namespace platform {

// The data folder of this program.
std::string data_dir();
// The data folder of a program at `exe`: `../share/pictavine` from its folder
// when that exists, else `fallback`.
std::string data_dir_for(const std::string& exe, const std::string& fallback);
// A file in the data folder.
std::string data_file(const std::string& name);

}  // namespace platform
