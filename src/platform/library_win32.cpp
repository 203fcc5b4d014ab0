// Shared libraries through LoadLibraryW, looked for beside the program first.

#include <windows.h>

#include "platform/library.h"
#include "platform/paths.h"

namespace platform {

namespace {

class DllLibrary : public Library {
 public:
  explicit DllLibrary(HMODULE module) : m_module(module) {}
  // Never freed: a library may run threads of its own until the program ends.
  LibraryFunction symbol(const char* name) const override {
    return reinterpret_cast<LibraryFunction>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }

 private:
  HMODULE m_module;
};

}  // namespace

std::shared_ptr<Library> open_library(const std::string& file, std::string* error) {
  const bool bare = file.find_first_of("/\\") == std::string::npos;
  const std::wstring path = (bare ? path_of(program_folder()) / path_of(file) : path_of(file)).wstring();
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    if (error) *error = "cannot load " + file + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::make_shared<DllLibrary>(module);
}

const char* screen_library_file() { return "pictavine-screen.dll"; }

}  // namespace platform
