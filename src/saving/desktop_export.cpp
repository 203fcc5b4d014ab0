#include "saving/desktop_export.h"

#include <algorithm>

#include "core/notice.h"
#include "render/image_io.h"
#include "saving/savepositioner.h"

namespace saving {

std::optional<render::IntRect> desktop_save_release(core::App& app) {
  core::AppState& st = app.st;
  // The name, exactly as the dialog returns it; without one save mode goes on.
  st.savename = app.services.dialogs->save_file(kSaveFilter);
  if (st.savename.empty()) {
    if (std::string why = app.services.dialogs->unavailable(); !why.empty()) core::show_notice(app, why);
    return std::nullopt;
  }
  st.lock = 1;
  render::IntRect rect = savepositioner(app, static_cast<int>(st.savechoice) - 1);
  if (st.saveorload != saveorload::kSave) return std::nullopt;
  return rect;
}

render::Bitmap capture_rectangle(const render::Renderer& screen, render::IntRect r) {
  // A rectangle too large to be loaded again (a layer scaled far beyond the window)
  // keeps its part inside the room: all of it that was drawn, the rest is transparent.
  if (!r.empty() && !render::fits_picture_limits(r.w, r.h)) {
    const long long x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(r.x) + r.w, screen.view_width());
    const long long y1 = std::min<long long>(static_cast<long long>(r.y) + r.h, screen.view_height());
    r = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max(x1 - x0, 0LL)),
         static_cast<int>(std::max(y1 - y0, 0LL))};
    // (Only a frame beyond the limits itself could need more.)
    r.w = std::min(r.w, render::kMaxPictureSide);
    if (r.w > 0) r.h = static_cast<int>(std::min<std::uint64_t>(r.h, render::kMaxPicturePixels / r.w));
  }
  return screen.capture_room(r);
}

bool desktop_export(core::App& app, render::IntRect rect) {
  core::AppState& st = app.st;
  if (st.saveorload != saveorload::kSave) {
    // Save mode ended before the capture: nothing is written, the controls come back.
    st.lock = 0;
    return false;
  }
  // The frame as last drawn (without the controls), written whole or not at all; the
  // notice comes after the capture, so it is not in the picture.
  const render::Bitmap shot = capture_rectangle(app.engine.renderer(), rect);
  core::save_picture(app, st.savename, shot, shot.rect());
  st.saveorload = saveorload::kEditing;
  st.lock = 0;
  return true;
}

}  // namespace saving
