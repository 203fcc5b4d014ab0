// Shared libraries through dlopen.

#include "platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace platform {

namespace {

class DlLibrary : public Library {
 public:
  explicit DlLibrary(void* handle) : m_handle(handle) {}
  // Never closed: a library may run threads of its own until the program ends.
  LibraryFunction symbol(const char* name) const override {
    // POSIX allows converting dlsym's object pointer to a function pointer.
    return reinterpret_cast<LibraryFunction>(dlsym(m_handle, name));
  }

 private:
  void* m_handle;
};

// The folder of the running program, or "".
std::string program_folder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

std::shared_ptr<Library> open_library(const std::string& file, std::string* error) {
  const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
  void* handle = nullptr;
  std::string why;
  auto note = [&why] {
    const char* e = dlerror();
    if (why.empty()) why = e ? e : "cannot be loaded";
  };
  // A bare name is looked for beside the program first, so the build and an
  // installed copy use their own library; the reason it fails there is the one told.
  // An installed program keeps it in its own library folder, ../lib/pictavine.
  if (file.find('/') == std::string::npos) {
    const std::string folder = program_folder();
    for (const std::string& place : {folder + "/" + file, folder + "/../lib/pictavine/" + file}) {
      if (handle || folder.empty() || access(place.c_str(), F_OK) != 0) continue;
      if (!(handle = dlopen(place.c_str(), flags))) note();
    }
  }
  if (!handle && !(handle = dlopen(file.c_str(), flags))) note();
  if (!handle) {
    if (error) *error = why;
    return nullptr;
  }
  return std::make_shared<DlLibrary>(handle);
}

const char* screen_library_file() { return "libpictavine-screen.so"; }

}  // namespace platform
