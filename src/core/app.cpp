#include "core/app.h"

#include "core/layout.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace core {

App::App(platform::Services s, std::string dir)
    : engine(kRoomWidth, kRoomHeight), services(s), workdir(std::move(dir)) {}

std::string App::storage_path(const std::string& name) const { return platform::join_path(workdir, name); }

std::string App::resolve(const std::string& path) const {
  // Absolute: "/..." on Linux, "C:\..." or "\\server\share" on Windows.
  if (!path.empty() && platform::path_of(path).is_absolute()) return path;
  return storage_path(path);
}

}  // namespace core
