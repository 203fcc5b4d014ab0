#include "platform/data_dir.h"

#include <filesystem>

#include "platform/paths.h"

namespace platform {

namespace fs = std::filesystem;

std::string data_dir_for(const std::string& exe, const std::string& fallback) {
  std::error_code ec;
  const fs::path installed = path_of(exe).parent_path() / ".." / "share" / "pictavine";
  if (!exe.empty() && fs::is_directory(installed, ec)) return text_of(installed.lexically_normal());
  return fallback;
}

std::string data_dir() {
#ifdef _WIN32
  // The ZIP keeps the data beside the program.
  return program_folder();
#else
  // Found anew from the running program, so a moved installation still finds its files.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return data_dir_for(ec ? std::string() : exe.string(), PICTAVINE_ASSET_DIR);
#endif
}

std::string data_file(const std::string& name) { return text_of(path_of(data_dir()) / path_of(name)); }

}  // namespace platform
