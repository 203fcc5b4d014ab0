#include "tools/colbnw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>

#include "core/counter_file.h"
#include "core/instances.h"
#include "core/notice.h"
#include "core/numbers.h"
#include "layers/layer.h"
#include "platform/keys.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "recover/sources.h"
#include "render/filters/whole_picture.h"
#include "render/image_io.h"

namespace tools {

namespace {

// How many taken names a save steps over before it gives up.
constexpr int kMaxTakenNames = 100000;

// Anything at all under that name: a file, a folder, even a dangling link.
bool name_taken(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

std::string whole_text(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

// ---- Creation and removal ----

void colbnw::on_create() {
  depth = core::depth::kColorizer;
  wkg = donz = shsv = 0;
  cbit = 1;
  st.instruct = "Loading...";
  // The background wins when both are switched on.
  const render::Picture* pic = nullptr;
  if (auto* fore = engine().find_as<layers::Layer>(instance::kPicture1);
      st.graytocol2 == 1 && fore && fore->sprite)
    pic = fore->sprite.get();
  if (auto* back = engine().find_as<layers::Layer>(instance::kBasePicture);
      st.graytocol1 == 1 && back && back->sprite)
    pic = back->sprite.get();
  if (!pic) return;  // nothing to colourise: nothing is drawn
  w = pic->frame_width();
  h = pic->frame_height();
  t = w * h;
  if (!render::fits_picture_limits(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    give_up("Too large to colourise (" + whole_text(w) + " x " + whole_text(h) + ")");
    return;
  }
  if (t == 0) return;
  const int W = static_cast<int>(w), H = static_cast<int>(h);
  try {
    // The first frame as drawn with its origin at the corner, read back as bytes;
    // the copy is those bytes drawn again, each pixel at its own opacity.
    render::Renderer& r = engine().renderer();
    sur = render::Renderer::make_surface(W, H);
    r.push_target(sur);
    r.clear(render::kBlack, 0);
    r.draw_picture(*pic, 0, 0, 0, 1, 1, 0, 1);
    r.pop_target();
    buf = sur->read_bgra(sur->rect());
    sur2 = std::make_shared<render::Bitmap>(render::Bitmap::from_bgra(buf.data(), W, H));
    m_copy = std::make_shared<render::Picture>(std::shared_ptr<const render::Bitmap>(sur2), 1);
  } catch (const std::bad_alloc&) {
    give_up("Not enough memory to colourise this picture");
  }
}

void colbnw::on_destroy() { give_up(""); }

void colbnw::give_up(const std::string& why) {
  std::vector<std::uint8_t>().swap(buf);
  sur.reset();
  sur2.reset();
  m_copy.reset();
  m_result.reset();
  m_look = {};
  if (why.empty()) return;
  m_message = why;
  std::cerr << "pictavine: colorizer: " << why << "\n";
}

// ---- Recolouring ----

colbnw::Look colbnw::current_look() const {
  Look look;
  look.palette =
      std::isfinite(st.palrgb) ? static_cast<int>(std::lround(std::clamp(st.palrgb, -1.0, 7.0))) : 0;
  look.level = std::isfinite(st.trim) ? static_cast<int>(std::lround(std::clamp(st.trim, 0.0, 255.0))) : 255;
  return look;
}

bool colbnw::refresh() {
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The buffer goes early when the program is closed; what was shown stays.
  if (!sur2 || buf.size() < pixels * 4) return m_result != nullptr;
  const Look look = current_look();
  if (m_result && look == m_look) return true;
  try {
    // A new picture each time: the last one may still be held by a frame's draw list.
    render::Bitmap out;
    render::filters::whole_picture(out, buf.data(), static_cast<int>(w), static_cast<int>(h), look.palette,
                                   look.level);
    m_result = std::make_shared<render::Picture>(std::move(out), 1);
  } catch (const std::bad_alloc&) {
    give_up("Not enough memory to colourise this picture");
    return false;
  }
  m_look = look;
  // As the point-by-point drawing leaves them: those of the last pixel.
  std::uint32_t last;
  std::memcpy(&last, buf.data() + (pixels - 1) * 4, 4);
  p = ((last >> 16) & 0xff) + ((last >> 8) & 0xff) + (last & 0xff);
  cbit = render::filters::brightness_class(static_cast<int>(p));
  return true;
}

void colbnw::whole_picture(double xx, double yy) {
  if (!(xx >= 0 && xx < w && yy >= 0 && yy < h)) return;
  const std::size_t i =
      static_cast<std::size_t>(xx) + static_cast<std::size_t>(yy) * static_cast<std::size_t>(w);
  if (buf.size() < (i + 1) * 4) return;
  std::uint32_t px;
  std::memcpy(&px, buf.data() + i * 4, 4);
  p = ((px >> 16) & 0xff) + ((px >> 8) & 0xff) + (px & 0xff);
  cbit = render::filters::brightness_class(static_cast<int>(p));
  const Look look = current_look();
  const std::uint32_t q =
      render::filters::recolour(px, look.palette, static_cast<std::uint8_t>(std::clamp(look.level, 0, 255)));
  const render::Rgba c{static_cast<std::uint8_t>(q >> 16), static_cast<std::uint8_t>(q >> 8),
                       static_cast<std::uint8_t>(q), static_cast<std::uint8_t>(q >> 24)};
  engine().renderer().draw_point(x + std::floor(xx), y + kTop + std::floor(yy), render::colour_from_rgba(c),
                                 c.a / 255.0);
}

// ---- Palette and level ----

void colbnw::step_palette(Way way) {
  const double count = kPaletteLast + 1;
  if (way == Way::More) {
    if (st.palrgb < count) st.palrgb += 1;
    if (st.palrgb == count) st.palrgb = 0;
  } else {
    if (st.palrgb >= 0) st.palrgb -= 1;
    if (st.palrgb == -1) st.palrgb = kPaletteLast;
  }
  restart();
}

void colbnw::step_level(Way way) {
  if (way == Way::More && st.trim <= kLevelHigh - kLevelStep) st.trim += kLevelStep;
  if (way == Way::Less && st.trim >= kLevelStep) st.trim -= kLevelStep;
  restart();
}

void colbnw::restart() {
  wkg = 1;
  donz = 0;
}

// ---- Every frame ----

void colbnw::on_step() {
  // The progress, before drawing: a restart is finished once a frame has drawn it,
  // so never while there is no copy to draw (not even for a picture of no pixels).
  if (wkg != 1) return;
  m_save_failed = false;
  if (donz >= t && sur2) {
    st.instruct = "Finished!";
    st.cent = 95;
    wkg = 0;
    st.snshop = 1;
  } else {
    st.cent = donz == 0 ? 0 : std::round(95 * donz / t);
    st.instruct = "Rendering-#   " + whole_text(st.cent + 5) + "%";
  }
}

void colbnw::on_draw() {
  render::Renderer& r = engine().renderer();
  if (!m_message.empty()) {
    r.draw_text(x + 8, kTop + 8, m_message, render::kBlack);
    return;
  }
  if (!sur2 || (st.graytocol1 != 1 && st.graytocol2 != 1)) return;
  if (!refresh()) return;
  r.draw_picture(*m_copy, 0, x, kTop, 1, 1, 0, 1);
  r.draw_picture(*m_result, 0, x, y + kTop, 1, 1, 0, 1);
  donz = t;
}

// ---- Saving ----

void colbnw::on_key_pressed(int code) {
  // On the touch variant the strip's save cell does this.
  if (code != keys::kEnter || app.touch()) return;
  if (st.effect != effect::kColorizer || wkg != 0 || st.snshop != 1) return;
  request_save();
}

void colbnw::request_save() {
  (st.bfaoo == 1 ? st.inc1 : st.inc2) += 1;
  set_timer(kSaveTimer, 1);
  shsv = 1;
  set_timer(kSavedNoticeTimer, kSavedFrames);
  m_save_failed = false;
  // The last save's notice may lie over the picture: this frame, the one captured, goes without it.
  if (auto* n = engine().find(instance::kNotice)) engine().destroy(n);
}

std::string colbnw::picture_path(bool background, double number) const {
  const std::string name =
      std::string(background ? "Colorized_A" : "Colorized_B") + whole_text(number) + ".png";
  if (!app.touch()) return platform::join_path(app.workdir, name);
  return app.resolve(platform::join_path(st.folder1, name));
}

void colbnw::on_timer(int n) {
  switch (n) {
    case kSaveTimer:
      if (st.snshop == 1) capture_and_write();
      break;
    case kReloadTimer:
      store_and_reload();
      break;
    case kCentreTimer:
      centre_reloaded();
      break;
    case kSavedNoticeTimer:
      shsv = 0;
      break;
    default:
      break;
  }
}

void colbnw::capture_and_write() {
  const bool background = st.bfaoo == 1;
  double& inc = background ? st.inc1 : st.inc2;
  // A file of that number already there (its counter file lost or damaged) is
  // never replaced: the next free number is taken, and stored.
  double number = core::whole_part(inc);
  if (!(number >= 1 && number <= core::kCounterLimit)) number = 1;
  std::string path = picture_path(background, number);
  for (int k = 0; k < kMaxTakenNames && name_taken(path); ++k) path = picture_path(background, ++number);

  core::SaveOutcome out;
  if (!sur2 || !refresh()) {
    out = core::refuse_save(app, path,
                            "no colourised picture shown");  // one beyond the limits shows only its message
  } else if (name_taken(path)) {
    out = core::refuse_save(app, path, "no free file name");
  } else {
    // The whole recoloured picture as the screen would show it if it were large
    // enough: over the room's background colour, without the interface.
    render::Surface target;
    try {
      target = render::Renderer::make_surface(static_cast<int>(w), static_cast<int>(h));
    } catch (const std::bad_alloc&) {
    }
    if (target) {
      render::Renderer& r = engine().renderer();
      r.push_target(target);
      r.clear(engine().background(), 1);
      r.draw_picture(*m_copy, 0, 0, 0, 1, 1, 0, 1);
      r.draw_picture(*m_result, 0, 0, 0, 1, 1, 0, 1);
      r.pop_target();
      out = core::save_picture(app, path, *target, target->rect());
    } else {
      out = core::refuse_save(app, path, "not enough memory");
    }
  }
  const bool saved = out.saved;
  if (!saved) {
    // The number was not used; the layer keeps its picture and nothing else is written.
    inc = number - 1;
    st.instruct = "  Not saved!";
    m_save_failed = true;
    shsv = 0;
    set_timer(kSavedNoticeTimer, 0);
    return;
  }
  inc = number;
  m_saving_background = background;
  m_saved_path = path;
  st.instruct = "Loading";
  set_timer(kReloadTimer, 2);
}

void colbnw::store_and_reload() {
  const bool background = m_saving_background;
  const std::string counter = app.resolve(background ? st.savebnwa : st.savebnwb);
  if (std::string why; !platform::write_number(counter, background ? st.inc1 : st.inc2, &why)) {
    std::cerr << "pictavine: could not save " << counter << ": " << why << "\n";
    core::show_notice(app, core::save_notice_text(counter, false, why));
    st.instruct = "  Count not saved!";
    m_save_failed = true;
  }
  // The layer takes the picture only when it loads again.
  std::string error;
  if (std::optional<render::Bitmap> image = platform::load_image_file(m_saved_path, &error)) {
    render::PictureHandle& held = background ? st.pic6 : st.pic7;
    held = std::make_shared<render::Picture>(std::move(*image), 1, 0, 0);
    recover::note_source(held->pixels(), m_saved_path);
    if (auto* layer =
            engine().find_as<layers::Layer>(background ? instance::kBasePicture : instance::kPicture1))
      layer->show(held);
  } else {
    std::cerr << "pictavine: could not load " << m_saved_path << " back: " << error << "\n";
  }
  set_timer(kCentreTimer, 3);
}

void colbnw::centre_reloaded() {
  if (const render::PictureHandle& held = m_saving_background ? st.pic6 : st.pic7) {
    held->xorigin = held->frame_width() / 2.0;
    held->yorigin = held->frame_height() / 2.0;
  }
  st.snshop = 0;
}

void colbnw::describe(engine::FieldList& out) {
  out.add("w", w);
  out.add("h", h);
  out.add("t", t);
  out.add("donz", donz);
  out.add("wkg", wkg);
  out.add("shsv", shsv);
  out.add("cbit", cbit);
  out.add("p", p);
}

}  // namespace tools
