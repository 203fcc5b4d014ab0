#include "saving/desktop_export.h"

#include <iostream>

#include "render/image_io.h"
#include "saving/savepositioner.h"

namespace saving {

void desktop_save_release(core::App& app, engine::Component& bar) {
  core::AppState& st = app.st;
  bar.image_index = 7;
  // 1. The name, exactly as the dialog returns it.
  st.savename = app.services.dialogs->save_file(kSaveFilter);
  // 2. Given a name, hide the controls and start the export; 3. else stay in save mode.
  if (!st.savename.empty()) {
    st.lock = 1;
    savepositioner(app, static_cast<int>(st.savechoice) - 1);
  }
}

render::Bitmap capture_rectangle(const render::Renderer& screen, const core::AppState& st) {
  render::IntRect r{static_cast<int>(st.xboarder), static_cast<int>(st.yboarder),
                    static_cast<int>(st.xfarboarder - st.xboarder),
                    static_cast<int>(st.yfarboarder - st.yboarder)};
  return screen.capture(r);
}

void desktop_export(core::App& app, engine::Component& bar) {
  core::AppState& st = app.st;
  if (st.saveorload != 3) {
    // Save mode ended before the capture: nothing is written, the controls come back.
    st.lock = 0;
    return;
  }
  // 1. The frame as last drawn (without the controls), written whole or not at all.
  render::Bitmap shot = capture_rectangle(app.engine.renderer(), st);
  std::string error;
  if (shot.empty())
    std::cerr << "pictavine: nothing to save in an empty rectangle\n";
  else if (!render::write_png_file(st.savename, shot, shot.rect(), &error))
    std::cerr << "pictavine: could not save " << st.savename << ": " << error << "\n";
  // 2. Back to editing; the bar goes 10 frames later.
  st.saveorload = 0;
  bar.set_timer(0, 10);
  st.lock = 0;
}

}  // namespace saving
