#include "core/controller.h"

#include "art/art.h"
#include "core/counter_file.h"
#include "core/display.h"
#include "core/instances.h"
#include "platform/text_file.h"

namespace core {

void controller::on_create() {
  platform::System& sys = *app.services.system;
  // Storage permissions: asked on every platform alike; the answers are not kept.
  if (sys.storage_permission(false) == 0) sys.request_storage_permission(false);
  if (sys.storage_permission(true) == 0) sys.request_storage_permission(true);
  // A long edit must not be cut off by the screen going dark.
  sys.set_power_saving(false);
  st = AppState{};
  int type = sys.platform_type();
  st.osys = type == 4 ? 1 : 0;
  // The start room shows for a moment before the work room.
  if (engine().room() == instance::kStartRoom) set_timer(kWorkRoomTimer, 25);
  // Counter files (and the touch variant's public folder).
  if (st.osys == 0) {
    st.savebnwa = platform::join_path(app.workdir, "BnWA.txt");
    st.savebnwb = platform::join_path(app.workdir, "BnWB.txt");
  } else {
    st.savebnwa = "BnWA.txt";
    st.savebnwb = "BnWB.txt";
    st.folder1 = sys.public_folder(app.settings.maker, app.settings.product);
    st.fldrname = app.settings.maker + "\\" + app.settings.product + "\\";
  }
  // The colorizer counters; a lost one starts again from 0, and the save skips the numbers taken.
  if (auto c = read_counter(app.resolve(st.savebnwa)); c.state == CounterRead::State::Read) st.inc1 = c.value;
  if (auto c = read_counter(app.resolve(st.savebnwb)); c.state == CounterRead::State::Read) st.inc2 = c.value;
  // The touch variant's named save folder.
  if (st.osys == 1) {
    // Only the 0 the program writes names a folder; anything else leaves it to be named.
    if (auto v = platform::read_first_number(app.storage_path("isNamed.txt")))
      st.namefolder = *v == 0 ? 0 : 1;
    if (auto v = platform::read_first_line(app.storage_path("osFName.txt"))) st.fldrname = *v;
    if (auto v = platform::read_first_line(app.storage_path("theName.txt"))) st.folder1 = *v;
  }
  // The room's start on the touch variant fits the display.
  if (st.osys == 1 && engine().room() == instance::kStartRoom) fit_display();
  // The program starts with the normal pointer, in a window or not.
  if (app.services.window) {
    app.services.window->set_cursor(platform::CursorShape::Crosshair);
    app.services.window->set_cursor_picture(art::normal_pointer_picture());
  }
}

void controller::fit_display() {
  platform::Size d = app.services.system->display_size();
  st.dw = d.w;
  st.dh = d.h;
  platform::Size area = fit_drawing_area(st.dw, st.dh);
  app.engine.set_surface_size(area);
  app.overlay_size = area;
  // The program fills the device's display; the window shows the surface in it.
  if (app.services.window) app.services.window->set_size(d);
}

void controller::on_timer(int n) {
  if (n == kWorkRoomTimer) engine().goto_room(instance::kWorkRoom);
}

}  // namespace core
