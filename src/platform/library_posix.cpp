// Shared libraries through dlopen, by absolute paths only.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "platform/library.h"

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
  std::vector<std::string> places;
  if (file.find('/') != std::string::npos) {
    places.push_back(file);
  } else {
    // The build and an installed copy each use their own library; an
    // installed program keeps it in its own library folder.
    const std::string folder = program_folder();
    if (folder.empty()) {
      if (error) *error = "the program's own folder is unknown, so " + file + " cannot be looked for";
      return nullptr;
    }
    places = {folder + "/" + file, folder + "/../lib/pictavine/" + file};
  }
  // The reason it fails in the first place where it exists is the one told.
  std::string why;
  for (const std::string& place : places) {
    if (places.size() > 1 && access(place.c_str(), F_OK) != 0) continue;
    if (void* handle = dlopen(place.c_str(), flags)) return std::make_shared<DlLibrary>(handle);
    if (why.empty()) {
      const char* e = dlerror();
      why = e ? e : place + " cannot be loaded";
    }
  }
  if (error)
    *error = why.empty() ? "not found in " + places[0].substr(0, places[0].size() - file.size()) +
                               " nor in " + places[1].substr(0, places[1].size() - file.size())
                         : why;
  return nullptr;
}

const char* screen_library_file() { return "libpictavine-screen.so"; }

}  // namespace platform
