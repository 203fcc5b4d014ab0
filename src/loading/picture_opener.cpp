/*
 * Start-up files go straight to open_picture(), and so do dropped files unless a bar is open in
 * load mode, when the bar takes them. Either route returns false on failure, and refuse() then
 * shows a notice and writes a line to standard error.
 */
#include "loading/picture_opener.h"

#include <iostream>

#include "core/instances.h"
#include "core/notice.h"
#include "layers/layer.h"
#include "loading/camera.h"
#include "loading/loader.h"

namespace loading {

bool open_picture(core::App& app, bool background, const std::string& path, std::string* why) {
  const LoaderTwin& twin = background ? kLoader : kLoader2;
  auto* layer = app.engine.find_as<layers::Layer>(twin.layer);
  if (!layer) return false;
  if (!accepted_path(path, false, app.touch())) {
    if (why) *why = "not a PNG, JPG or GIF file";
    return false;
  }
  core::AppState& st = app.st;
  double& strip = background ? st.anime1 : st.anime2;
  const double trans = background ? st.trans1 : st.trans2;
  // The import comes before the writes below, so an unreadable file leaves the strip flag, the
  // stored path and the layer's values as they were.
  if (!import_picture(app.engine, *layer, path, {0, trans, st.ctimg, st.getnum}, why)) return false;
  strip = 0;
  (background ? st.pic2 : st.pic1) = path;
  reset_layer_values(app, twin);
  return true;
}

void picture_opener::on_create() {
  // Only the first start of the work room takes them.
  std::vector<std::string> files;
  files.swap(app.start_pictures);
  // A third file and later ones are not opened.
  for (std::size_t i = 0; i < files.size() && i < 2; ++i) {
    std::string why;
    if (!open_picture(app, i == 0, files[i], &why)) refuse(files[i], why);
  }
}

void picture_opener::on_step() {
  for (const std::string& path : engine().input().dropped_files()) take_dropped(path);
}

void picture_opener::take_dropped(const std::string& path) {
  std::string why;
  auto* bar = engine().find_as<camera>(instance::kCamera);
  const bool bar_loading =
      bar && (st.saveorload == saveorload::kLoadFore || st.saveorload == saveorload::kLoadBack);
  // An open load bar takes the file as its own choice.
  const bool done =
      bar_loading ? bar->take_dropped(path, &why) : open_picture(app, st.bfaoo == 1, path, &why);
  if (!done) refuse(path, why);
}

void picture_opener::refuse(const std::string& path, const std::string& why) {
  // The reader's reasons may name the path first; the line has named it already.
  const std::string reason = why.starts_with(path + ": ") ? why.substr(path.size() + 2) : why;
  // For path "a.png" and why "a.png: too short" the line ends in "cannot open a.png: too short";
  // an empty reason, as when the layer is missing, drops the colon too.
  std::cerr << "pictavine: cannot open " << path << (reason.empty() ? "" : ": " + reason) << "\n";
  core::show_notice(app, core::open_notice_text(path, why));
}

}  // namespace loading
