#include "core/app.h"

#include "core/layout.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/text_file.h"
#include "render/parallel.h"

namespace core {

namespace {

// The drawing threads are the platform's to count, once, before anything is drawn.
std::shared_ptr<const render::Font> configure_drawing() {
  render::set_available_threads(platform::drawing_threads());
  return platform::default_font();
}

}  // namespace

App::App(platform::Services s, std::string dir)
    : engine(kRoomWidth, kRoomHeight, configure_drawing()), services(std::move(s)), workdir(std::move(dir)) {}

std::string App::storage_path(const std::string& name) const { return platform::join_path(workdir, name); }

std::string App::resolve(const std::string& path) const {
  // Absolute: "/..." on Linux, "C:\..." or "\\server\share" on Windows.
  if (!path.empty() && platform::path_of(path).is_absolute()) return path;
  return storage_path(path);
}

}  // namespace core
