#include "loading/camera.h"

#include <cmath>
#include <cstdlib>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "core/notice.h"
#include "core/numbers.h"
#include "core/typed_text.h"
#include "layers/layer.h"
#include "platform/picture_files.h"
#include "recover/sources.h"
#include "render/picture_io.h"
#include "saving/desktop_export.h"
#include "saving/touch_save.h"
#include "tools/splitrap.h"

namespace loading {

using platform::MouseButton;

namespace {

constexpr const char* kCountPrompt = "Enter nunber of sub images";
constexpr int kSaveFrame = 6;        // the save bar
constexpr int kSaveDialogFrame = 7;  // the save bar while its dialog is asked

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

int look_frame(LookRow row, double trans, double ctimg) {
  // Columns: opaque, transparent; then the same with the count on.
  static constexpr int kLook[3][4] = {{0, 3, 8, 10}, {1, 4, 9, 11}, {2, 5, 2, 5}};
  const int col = (trans == 1 ? 1 : 0) + (ctimg == 1 ? 2 : 0);
  return kLook[static_cast<int>(row)][col];
}

int whole_frame_count(double n, int width) {
  if (!(n >= 1)) return 0;
  if (n >= width) return width;
  return static_cast<int>(core::whole_part(n));
}

bool accepted_path(const std::string& path, bool strip, bool touch) {
  if (has(path, ".png") || has(path, ".PNG")) return true;
  if (strip && !touch) return false;
  return has(path, ".jpg") || has(path, ".JPG") || has(path, ".gif") || has(path, ".GIF");
}

// ---- Fields ----

double& camera::edited_strip() { return st.bfaoo == 1 ? st.anime1 : st.anime2; }
double& camera::edited_trans() { return st.bfaoo == 1 ? st.trans1 : st.trans2; }
layers::Layer* camera::loading_layer() const {
  return engine().find_as<layers::Layer>(st.saveorload == saveorload::kLoadBack ? instance::kBasePicture
                                                                                : instance::kPicture1);
}
double& camera::loading_strip() { return st.saveorload == saveorload::kLoadBack ? st.anime1 : st.anime2; }
double& camera::loading_trans() { return st.saveorload == saveorload::kLoadBack ? st.trans1 : st.trans2; }
std::string& camera::loading_path() { return st.saveorload == saveorload::kLoadBack ? st.pic2 : st.pic1; }

void camera::describe(engine::FieldList& out) {
  out.add("tr1", tr1);
  out.add("files", files);
}

// ---- Handlers ----

void camera::on_create() {
  tr1 = 1;
  sprite = art::load_bar_picture();
  image_speed = 0;
  depth = core::depth::kBarButtons;  // with the top-bar buttons; the overlay writes over it
  image_index =
      st.saveorload < saveorload::kSave ? look_frame(LookRow::Idle, edited_trans(), st.ctimg) : kSaveFrame;
  // A count typed for an earlier bar is not this bar's: with the count on, the
  // digits typed now would be read after the old ones ("2", then "4" as 24).
  if (load_mode()) engine().input().clear_typed_text();
}

void camera::on_step() {
  visible = st.lock == 0;
  if (m_named_picture && st.saveorload != saveorload::kSave) {
    m_named_picture = false;
    set_timer(kRemoveTimer, 1);
  }
  count_button();
  typed_count();
}

void camera::count_button() {
  const engine::Input& in = engine().input();
  const double px = in.pointer_x(), py = in.pointer_y();
  if (!in.button_pressed(MouseButton::Left) || !load_mode()) return;
  if (!(px > x + 144 && px <= x + 190 && py > y && py <= y + 32)) return;
  // What was typed before belongs to no count.
  engine().input().clear();
  if (tr1 == 1) {
    st.ctimg = st.ctimg == 1 ? 0 : 1;
    tr1 = 0;
    set_timer(kButtonsTimer, 10);
    if (st.ctimg == 1 && app.touch() && app.services.dialogs)
      app.services.dialogs->request_text(kCountPrompt, "Save", "Cancel");
  }
  image_index = look_frame(LookRow::Idle, edited_trans(), st.ctimg);
}

void camera::typed_count() {
  if (!load_mode() || st.ctimg != 1) return;
  const std::string& text = engine().input().typed_text();
  // A text with digits that still reads as no number ("x3") leaves the count as it was.
  if (auto n = core::leading_number(text); n && !core::digits_of(text).empty()) st.getnum = *n;
}

void camera::on_end_step() {
  if (!app.touch() || st.opener != 1 || !load_mode()) return;
  if (app.services.dialogs) app.services.dialogs->request_gallery();
  st.opener = 0;
}

void camera::on_pointer_released(MouseButton b) {
  // A press taken back by a second finger was no choice.
  if (b != MouseButton::Left || engine().input().press_cancelled()) return;
  const double px = engine().input().pointer_x();
  if (st.saveorload < saveorload::kSave) {
    if (px > x && px <= x + 48) {
      edited_strip() = 1;
      image_index = look_frame(LookRow::AfterStrip, edited_trans(), st.ctimg);
    } else if (px > x + 48 && px <= x + 96) {
      edited_strip() = 0;
      image_index = look_frame(LookRow::AfterSingle, edited_trans(), st.ctimg);
    } else if (px > x + 96 && px <= x + 143) {
      if (tr1 == 1) {
        edited_trans() = edited_trans() == 1 ? 0 : 1;
        tr1 = 0;
        image_index = look_frame(LookRow::Idle, edited_trans(), st.ctimg);
      }
      set_timer(kButtonsTimer, 10);
    }
  }
  if (st.saveorload < saveorload::kSave && px <= x + 96) {
    if (!load_mode()) return;
    if (app.touch())
      st.opener = 1;
    else
      choose_file();
  } else if (st.saveorload == saveorload::kSave && px <= x + 143) {
    save_release();
  }
}

void camera::save_release() {
  if (app.touch()) {
    // The picture's name is asked for; the touch strip saves once it is typed,
    // and the bar goes the frame after save mode ends.
    if (saving::ask_picture_name(app)) m_named_picture = true;
    return;
  }
  image_index = kSaveDialogFrame;
  if (auto rect = saving::desktop_save_release(app)) {
    m_export = *rect;
    set_timer(kExportTimer, 2);
  }
}

void camera::save_export() {
  if (!app.touch() && saving::desktop_export(app, m_export)) set_timer(kRemoveTimer, 10);
}

void camera::on_destroy() {
  // A bar removed while its export waits (a load button, the menu) must not
  // leave the controls hidden: the capture will never come.
  if (timer(kExportTimer) >= 0) st.lock = 0;
}

void camera::choose_file() {
  platform::Dialogs* dialogs = app.services.dialogs;
  if (!dialogs) return;
  std::string& path = loading_path();
  path = dialogs->open_file(kOpenFilter);
  if (path.empty()) {
    if (std::string why = dialogs->unavailable(); !why.empty()) core::show_notice(app, why);
    return;
  }
  // A refused file still changes nothing, but the user learns why.
  if (!accepted_path(path, loading_strip() == 1, false)) {
    core::show_notice(app, refused_notice(loading_strip() == 1));
    return;
  }
  import(path);
}

void camera::on_async(const platform::AsyncResult& r) {
  if (r.kind != platform::AsyncResult::Kind::ImageSelection) return;
  // Of several images only the last is taken.
  files = r.accepted && !r.paths.empty() ? r.paths.back() : "";
  if (!accepted_path(files, true, true) || !load_mode()) return;
  loading_path() = files;
  import(files);
}

bool import_picture(engine::Engine& e, layers::Layer& layer, const std::string& path, ImportFlags flags,
                    std::string* why) {
  // The file is decoded once and both pictures are made from it, aside, and
  // put in place together: a file that cannot be read leaves the layer
  // exactly as it was.
  std::shared_ptr<const render::Bitmap> pixels = platform::load_pixels(path, why);
  if (!pixels) return false;
  // The file's own size decides the frame count of a strip, so it is measured first.
  render::Picture measured = render::picture_from_pixels(pixels, 1, false);
  double n = 0;
  if (flags.strip == 1 && measured.frame_height() > 0)
    n = static_cast<double>(measured.frame_width()) / measured.frame_height();
  if (flags.ctimg == 1 && flags.strip != 0) n = flags.getnum;
  // The display picture, cut into frames.
  const int frames = whole_frame_count(n, measured.frame_width());
  render::Picture shown = render::picture_from_pixels(pixels, frames, flags.trans == 1);
  // The layer's position names the centre of a frame.
  shown.xorigin = shown.frame_width() / 2.0;
  shown.yorigin = shown.frame_height() / 2.0;
  // Noted, so that the record of the work can name the file instead of holding the pixels.
  recover::note_source(measured.pixels(), path);
  recover::note_source(shown.pixels(), path, flags.trans == 1);
  if (!layer.measuring_picture) layer.measuring_picture = std::make_shared<render::Picture>();
  if (!layer.display_picture) layer.display_picture = std::make_shared<render::Picture>();
  *layer.measuring_picture = std::move(measured);
  *layer.display_picture = std::move(shown);
  // The layer draws its own picture again (the colorizer may have lent it another).
  layer.show(layer.display_picture);
  tools::remove_baker_of(e, layer);  // its strip was cut from the old picture
  return true;
}

bool camera::take_dropped(const std::string& path, std::string* why) {
  if (!load_mode()) return false;
  edited_strip() = 0;
  image_index = look_frame(LookRow::AfterSingle, edited_trans(), st.ctimg);
  loading_path() = path;
  if (!accepted_path(path, loading_strip() == 1, app.touch())) {
    if (why) *why = loading_strip() == 1 ? "a strip must be a PNG file" : "not a PNG, JPG or GIF file";
    return false;
  }
  return import(path, why);
}

bool camera::import(const std::string& path, std::string* why) {
  layers::Layer* layer = loading_layer();
  if (!layer) return false;
  // A file that cannot be read leaves the bar in load mode.
  if (!import_picture(engine(), *layer, path, {loading_strip(), loading_trans(), st.ctimg, st.getnum}, why))
    return false;
  // Load mode ends now; the look (and a sketch save state) comes back in 3 frames, the bar goes in 5.
  set_timer(kRemoveTimer, 5);
  set_timer(kLookTimer, 3);
  st.saveorload = saveorload::kEditing;
  return true;
}

void camera::on_timer(int n) {
  switch (n) {
    case kRemoveTimer:
      engine().destroy(this);
      break;
    case kExportTimer:
      save_export();
      break;
    case kLookTimer:
      image_index = 0;
      if (st.effect == effect::kSketch) {
        st.savechoice = st.sc;
        st.saveorload = st.sol;
      }
      break;
    case kButtonsTimer:
      tr1 = 1;
      break;
    default:
      break;
  }
}

}  // namespace loading
