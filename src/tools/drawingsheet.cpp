#include "tools/drawingsheet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "art/art.h"
#include "core/counter_file.h"
#include "core/instances.h"
#include "core/layout.h"
#include "core/notice.h"
#include "core/numbers.h"
#include "platform/atomic_file.h"
#include "platform/data_dir.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"
#include "render/picture_io.h"
#include "tools/init_drawscreen.h"

namespace tools {

using platform::MouseButton;
using render::PointF;

namespace {

// The blue of the on-screen sketch box's frame (0xBBGGRR).
constexpr double kFrameBlue = 16711680;
constexpr double kMarkerWidth = 5;

// Before its first line the sheet shows nothing, yet takes right clicks
// anywhere in the room: a transparent picture the room's size, made once.
render::SharedPicture room_cover() {
  static const render::SharedPicture p =
      std::make_shared<render::Picture>(render::Bitmap(core::kRoomWidth, core::kRoomHeight), 1);
  return p;
}

// Copies the shipped starting picture into the working folder when it is
// missing there, so the folder holds every file a sketch reads.
void provide_starting_picture(core::App& app) {
  const std::string here = app.storage_path(kStartingPictureFile);
  if (platform::file_exists(here)) return;
  const std::string shipped = platform::data_file(kStartingPictureFile);
  std::ifstream in(platform::path_of(shipped), std::ios::binary);
  if (!in) return;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a picture the program can read is worth a copy.
  if (!render::decode_image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) return;
  platform::write_file_atomically(here, bytes.data(), bytes.size());
}

// A picture file as one frame with its origin at the top-left, or nullptr.
render::PictureHandle read_picture(const std::string& path) {
  if (!platform::file_exists(path)) return nullptr;
  std::shared_ptr<const render::Bitmap> pixels = platform::load_pixels(path);
  if (!pixels) return nullptr;
  return std::make_shared<render::Picture>(render::picture_from_pixels(pixels, 1, false));
}

// Anything at all under that name: a file, a folder, even a dangling link.
bool fs_taken(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(platform::path_of(path), ec).type() !=
         std::filesystem::file_type::not_found;
}

// Whether every pixel has full opacity.
bool all_opaque(const render::Bitmap& b) {
  std::uint32_t alpha = 0xff000000u;
  const std::uint32_t* p = b.data();
  const std::size_t n = static_cast<std::size_t>(b.width()) * b.height();
  for (std::size_t i = 0; i < n; ++i) alpha &= p[i];
  return alpha == 0xff000000u;
}

// The sketch counter as it appears in a file name: a whole number.
std::string counter_text(double n) { return core::format_number(std::floor(n + 1e-9)); }

}  // namespace

void count_sketch(core::App& app, CountFile write) {
  app.st.mylines += 1;
  if (write == CountFile::Keep) return;
  std::string why;
  if (platform::write_number(app.storage_path(kSketchCounterFile), app.st.mylines, &why)) return;
  const std::string path = app.storage_path(kSketchCounterFile);
  // The writer names the path first; the words say which file already.
  if (why.starts_with(path + ": ")) why = why.substr(path.size() + 2);
  std::cerr << "pictavine: could not save " << path << ": " << why << "\n";
  const std::string words = "Sketch count not saved: " + why;
  if (app.touch() && app.services.system)
    app.services.system->toast(words);
  else
    core::show_notice(app, words);
}

// ---- Creation and removal ----

// A commit's files on their way to the disk. The canvas is written while the
// line drawing is still made (its bytes come through `drawing_png`); the line
// drawing only once the canvas is saved, so a failed canvas leaves both files
// as they were.
struct drawingsheet::PendingWrite {
  std::string canvas_path, drawing_path;
  std::vector<std::uint8_t> canvas_png;
  std::promise<std::vector<std::uint8_t>> drawing_png;
  std::future<std::vector<std::uint8_t>> drawing_bytes = drawing_png.get_future();
  render::PictureHandle drawn;  // the line drawing's saved region, as its file holds it
  render::Surface canvas;       // sur1, unchanged from the encode on
  core::SaveOutcome canvas_write, drawing_write;
  render::PictureHandle shown;  // the canvas below the top bar, as the sheet shows it
  std::thread writer;

  void write() {
    canvas_write = core::write_encoded_picture(canvas_path, canvas_png);
    std::vector<std::uint8_t> drawing;
    try {
      drawing = drawing_bytes.get();
    } catch (const std::future_error&) {
      return;  // the commit ended before the line drawing was made
    }
    if (!canvas_write.saved) return;
    drawing_write = core::write_encoded_picture(drawing_path, drawing);
    if (canvas->height() > core::kTopBarHeight) {
      shown = render::picture_from_rect(
          *canvas, {0, core::kTopBarHeight, canvas->width(), canvas->height() - core::kTopBarHeight});
      shown->yorigin = -core::kTopBarHeight;
    }
  }
  void wait() {
    if (writer.joinable()) writer.join();
  }
  ~PendingWrite() {
    // A commit cut short never hands the line drawing over: the writer is told so, not waited for forever.
    { const auto abandoned = std::move(drawing_png); }
    wait();
  }
};

drawingsheet::drawingsheet(core::App& a) : AppComponent(a) {
  m_canvas_png.grain = render::PngGrain::Literals;
  m_drawing_png.grain = render::PngGrain::Literals;
}

drawingsheet::~drawingsheet() = default;

void drawingsheet::on_create() {
  sdp = app.touch() ? 1 : 0;
  depth = core::depth::kSketchSheet;
  sprite = room_cover();
  // A lost counter goes on from the first sketch number whose line drawing is free.
  const core::CounterRead counter = core::read_counter(app.storage_path(kSketchCounterFile));
  // A file behind this run's count is one whose last write failed: its sketch is finished.
  if (counter.state == core::CounterRead::State::Read) st.mylines = std::max(counter.value, st.mylines);
  if (counter.state == core::CounterRead::State::Lost) {
    st.mylines = 0;
    while (st.mylines < core::kCounterLimit && fs_taken(line_drawing_path(st.mylines))) st.mylines += 1;
  }
  if (!app.touch()) init_drawscreen(app);
  provide_starting_picture(app);
}

void drawingsheet::on_destroy() {
  // A commit's files are on the disk, and told, before the sheet goes.
  finish_commit();
  st.curse = 0;
  if (!app.touch()) clear_screen(st);
}

void drawingsheet::describe(engine::FieldList& out) {
  out.add("canpen", canpen);
  out.add("pensizeadjust", pensizeadjust);
  out.add("firln", firln);
  out.add("setup", setup);
  out.add("sdp", sdp);
  out.add("trkmse", trkmse);
  out.add("mx", mx);
  out.add("my", my);
  out.add("scdrawx", scdrawx);
  out.add("scdrawy", scdrawy);
  out.add("dim_x", dim_x);
  out.add("dim_y", dim_y);
  out.add("dim_width", dim_width);
  out.add("dim_height", dim_height);
}

// ---- Every frame ----

std::optional<PointF> drawingsheet::pen_point() const {
  const engine::Component* picker = engine().find(instance::kCurserObj);
  if (!picker) return std::nullopt;
  return PointF{picker->x + 1, picker->y + 1};
}

PointF drawingsheet::to_screen(double x, double y) const {
  const platform::Point w = app.services.window ? app.services.window->position() : platform::Point{};
  const double s = yscale != 0 ? yscale : 1;
  return {w.x + x, y / (4 * s) + w.y + 400};
}

void drawingsheet::on_step() {
  const engine::Input& in = engine().input();
  const bool below_bar = in.pointer_y() > core::kTopBarHeight;
  const bool clicked = in.button_pressed(MouseButton::Left);
  const std::optional<PointF> pen = pen_point();
  if (st.curse == 2) {
    // Waiting: the start follows the picker.
    if (st.penset == 0 && st.lineset == 0) {
      if (pen) st.startpenx = pen->x, st.startpeny = pen->y;
      if (st.candraw == 1 && sdp == 1) draw_marker();
    }
    // The first click places the start.
    if (st.penset == 0 && st.lineset == 0 && below_bar && clicked && canpen == 1) {
      if (sdp == 1 && !app.touch()) clear_screen(st);
      if (pen) st.startpenx = pen->x, st.startpeny = pen->y;
      st.penset = 1, st.lineset = 1;
      canpen = 0;
      set_timer(kClickTimer, 5);
      sdp = 0;
    }
    // The rubber band follows the picker.
    if (st.lineset == 1 && below_bar && pen) st.endpenxt = pen->x, st.endpenyt = pen->y;
    // The second click places the end; the line is committed next frame.
    if (st.penset == 1 && st.lineset == 1 && below_bar && clicked && canpen == 1 && pen) {
      st.endpenx = pen->x, st.endpeny = pen->y;
      canpen = 0;
      set_timer(kCommitTimer, 1);
      if (st.candraw == 0) {
        st.lock = 1;
      } else {
        st.lock2 = 1;
        scdrawx = st.endpenx, scdrawy = st.endpeny;
        draw_line_on_screen();
      }
    }
  }
  // The width of the coordinate text, for the overlay's box.
  using core::format_number;
  auto pair = [](double x, double y) { return "(" + format_number(x) + "," + format_number(y) + ")"; };
  std::string text;
  if (st.candraw == 0) {
    PointF end{st.endpenx, st.endpeny};
    if (st.lineset == 1) end = pen ? *pen : PointF{st.endpenxt, st.endpenyt};
    text = pair(st.startpenx, st.startpeny) + pair(end.x, end.y);
  } else {
    const PointF a = to_screen(st.startpenx, st.startpeny);
    const engine::Component* picker = engine().find(instance::kCurserObj);
    const PointF b =
        st.lineset == 1 && picker ? to_screen(picker->x, picker->y) : to_screen(scdrawx, scdrawy);
    text = pair(a.x, a.y) + pair(b.x, b.y);
  }
  st.lenstr = engine().renderer().text_width(text);
}

// ---- On-screen sketching ----

void drawingsheet::draw_marker() {
  const engine::Input& in = engine().input();
  const double px = in.pointer_x(), py = in.pointer_y();
  set_pen(st, kMarkerWidth, st.colorforms);
  const PointF a = to_screen(px - 3, py + 3), b = to_screen(px, py);
  draw_line_screen(st, a.x, a.y, b.x, b.y);
  if (trkmse == 1) {
    mx = px, my = py;
    trkmse = 0;
    set_timer(kMarkerTimer, 5);
  }
}

void drawingsheet::draw_line_on_screen() {
  set_pen(st, st.wideload, st.colorforms);
  const PointF a = to_screen(st.startpenx, st.startpeny), b = to_screen(scdrawx, scdrawy);
  draw_line_screen(st, a.x, a.y, b.x, b.y);
  // The frame's left, bottom and right sides around the sketch box below the window.
  const platform::Point w = app.services.window ? app.services.window->position() : platform::Point{};
  const double l = w.x, t = w.y;
  set_pen(st, kMarkerWidth, kFrameBlue);
  draw_line_screen(st, l - 5, t + 192, l - 5, t + st.adjy);
  draw_line_screen(st, l, t + st.adjy + 5, l + st.adjw, t + st.adjy + 5);
  draw_line_screen(st, l + st.adjw + 5, t + 192, l + st.adjw + 5, t + st.adjy);
}

// ---- Timers ----

void drawingsheet::on_timer(int n) {
  switch (n) {
    case kPenSizeTimer:
      pensizeadjust = 1;
      break;
    case kClickTimer:
      canpen = 1;
      break;
    case kCommitTimer:
      commit();
      break;
    case kWrittenTimer:
      finish_commit();
      break;
    case kMarkerTimer: {
      const engine::Input& in = engine().input();
      if (in.pointer_x() != mx || in.pointer_y() != my) clear_screen(st);
      trkmse = 1;
      break;
    }
    default:
      break;
  }
}

// ---- The commit ----

std::string drawingsheet::line_drawing_path(double n) const {
  const std::string name = "Line_draw" + counter_text(n) + ".png";
  if (app.touch()) return app.resolve(platform::join_path(st.folder1, name));
  return app.storage_path(name);
}

void drawingsheet::pen_waits() {
  st.lock = 0;
  st.penset = 0, st.lineset = 0;
  canpen = 1;
}

void drawingsheet::fail_commit(const std::string& words, Logged logged) {
  if (logged == Logged::No) std::cerr << "pictavine: " << words << "\n";
  core::show_notice(app, words);
  sur1.reset(), sur2.reset();
  pen_waits();
}

std::optional<render::IntRect> drawingsheet::canvas_rect(const engine::Component& fore,
                                                         const engine::Component& back,
                                                         std::string& why) const {
  // The canvas reaches the farther right and lower edge of the two pictures.
  const double far_x = std::max(fore.x + fore.sprite_width(), back.x + back.sprite_width());
  const double far_y = std::max(fore.y + fore.sprite_height(), back.y + back.sprite_height());
  if (!(far_x >= 1 && far_y >= 1)) {
    why = "Line not saved: both pictures lie left of or above the room";
    return std::nullopt;
  }
  if (!render::fits_picture_limits(static_cast<std::uint64_t>(std::min(std::ceil(far_x), 1e12)),
                                   static_cast<std::uint64_t>(std::min(std::ceil(far_y), 1e12)))) {
    why = "Line not saved: the canvas would be larger than a picture may be";
    return std::nullopt;
  }
  return render::IntRect{0, 0, static_cast<int>(std::ceil(far_x)), static_cast<int>(std::ceil(far_y))};
}

std::optional<render::IntRect> drawingsheet::save_region(const engine::Component& fore,
                                                         const engine::Component& back,
                                                         const render::IntRect& canvas, std::string& why) {
  // The region that the line drawing keeps, remembered for the sketch's next lines.
  auto region_of = [&](const engine::Component& c) {
    dim_x = c.x - c.xorigin(), dim_y = c.y - c.yorigin();
    dim_width = c.sprite_width(), dim_height = c.sprite_height();
  };
  if (st.savechoice == savechoice::kCanvas) dim_x = 0, dim_y = 0, dim_width = canvas.w, dim_height = canvas.h;
  if (st.savechoice == savechoice::kBackArea) region_of(back);
  if (st.savechoice == savechoice::kForeArea) region_of(fore);
  // Cut to the canvas.
  const double rx0 = std::max(std::floor(dim_x), 0.0), ry0 = std::max(std::floor(dim_y), 0.0);
  const double rx1 = std::min(std::floor(dim_x) + std::floor(dim_width), double(canvas.w));
  const double ry1 = std::min(std::floor(dim_y) + std::floor(dim_height), double(canvas.h));
  if (!(rx1 > rx0 && ry1 > ry0)) {
    why = "Line not saved: the save region lies outside the canvas";
    return std::nullopt;
  }
  return render::IntRect{static_cast<int>(rx0), static_cast<int>(ry0), static_cast<int>(rx1 - rx0),
                         static_cast<int>(ry1 - ry0)};
}

void drawingsheet::draw_pen_line() {
  engine().renderer().draw_thick_line(st.startpenx, st.startpeny, st.endpenx, st.endpeny, st.wideload,
                                      static_cast<render::Colour>(st.colorforms));
}

void drawingsheet::compose_canvas(const engine::Component& fore, const engine::Component& back,
                                  const render::IntRect& canvas, const std::string& canvas_path) {
  engine::Engine& e = engine();
  render::Renderer& r = e.renderer();
  render::PictureHandle earlier;
  if (firln != 1) {
    // The canvas file as the last commit wrote it holds exactly pic5's pixels.
    if (!(st.pic5 && m_canvas_stamp && stamp_of(canvas_path) == m_canvas_stamp)) {
      st.pic5.reset();
      st.pic5 = read_picture(canvas_path);
    }
    earlier = st.pic5;
  }
  // An opaque canvas of the same size covers the background whole: drawn
  // over it, it comes out as a copy of itself.
  if (earlier && earlier->bitmap().rect() == canvas && earlier->frame_count() == 1 && earlier->xorigin == 0 &&
      earlier->yorigin == 0 && all_opaque(earlier->bitmap())) {
    sur1 = std::make_shared<render::Bitmap>(earlier->bitmap());
    r.push_target(sur1);
    draw_pen_line();
    r.pop_target();
    return;
  }
  // The background colour, then the layers (the background over the
  // foreground) or what the sketch's earlier lines made of them.
  sur1 = render::Renderer::make_surface(canvas.w, canvas.h);
  r.push_target(sur1);
  r.clear(e.background(), 1);
  if (earlier) {
    r.draw_picture(*earlier, 0, 0, 0, 1, 1, 0, 1);
  } else {
    // The first line, or a canvas file that went away: from the layers, as plain pictures.
    for (const engine::Component* l : {&fore, &back})
      if (l->sprite)
        r.draw_picture(*l->sprite, render::wrap_frame(l->image_index, l->sprite->frame_count()), l->x, l->y,
                       1, 1, 0, 1);
    setup = 1, firln = 0;
  }
  draw_pen_line();
  r.pop_target();
}

void drawingsheet::compose_drawing(const render::IntRect& canvas, const render::IntRect& region,
                                   const std::string& drawing_path) {
  render::Renderer& r = engine().renderer();
  // The sketch's file so far (or the starting picture) and the new line.
  st.pic4.reset();
  if (m_drawing && drawing_path == m_drawing_path && m_drawing_stamp &&
      stamp_of(drawing_path) == m_drawing_stamp)
    st.pic4 = m_drawing;
  else
    st.pic4 = read_picture(drawing_path);
  if (!st.pic4) st.pic4 = read_picture(app.storage_path(kStartingPictureFile));
  if (!st.pic4) st.pic4 = art::sketch_start_picture();
  // Drawn over nothing, a picture that fills the canvas is a copy of itself.
  const bool fills = region == canvas && st.pic4->frame_count() == 1 && st.pic4->bitmap().rect() == canvas &&
                     st.pic4->xorigin == 0 && st.pic4->yorigin == 0;
  sur2 = fills ? std::make_shared<render::Bitmap>(st.pic4->bitmap())
               : render::Renderer::make_surface(canvas.w, canvas.h);
  r.push_target(sur2);
  if (!fills) r.draw_picture(*st.pic4, 0, region.x, region.y, 1, 1, 0, 1);
  draw_pen_line();
  r.pop_target();
}

void drawingsheet::commit() {
  if (st.candraw != 0) return;
  finish_commit();
  engine::Engine& e = engine();
  const engine::Component* fore = e.find(instance::kPicture1);
  const engine::Component* back = e.find(instance::kBasePicture);
  // Without both layers nothing is drawn: the pen stays placed and the interface hidden until End.
  if (!fore || !back) return;
  std::string why;
  const std::optional<render::IntRect> canvas = canvas_rect(*fore, *back, why);
  if (!canvas) return fail_commit(why);
  const std::optional<render::IntRect> region = save_region(*fore, *back, *canvas, why);
  if (!region) return fail_commit(why);

  render::Renderer& r = e.renderer();
  render::Shader* const shader_before = r.shader();
  r.reset_shader();
  auto pending = std::make_unique<PendingWrite>();
  pending->canvas_path = app.storage_path("bkg.png");
  compose_canvas(*fore, *back, *canvas, pending->canvas_path);
  // From here on sur1's pixels stay as they are: the encoder keeps them to compare the next canvas with.
  pending->canvas = sur1;
  pending->canvas_png = render::encode_png(sur1, sur1->rect(), m_canvas_png);
  // The files go to the disk (much of a write's time is its flush) while
  // the line drawing is made and the frames go on. Where writes stay on the
  // frame (the browser) or no thread can be made, they are written at the
  // end of this commit.
  if (platform::kWritesOffTheFrame) {
    try {
      pending->writer = std::thread([p = pending.get()] { p->write(); });
    } catch (const std::system_error&) {
    }
  }
  pending->drawing_path = line_drawing_path(st.mylines);
  compose_drawing(*canvas, *region, pending->drawing_path);
  r.set_shader(shader_before);
  // The saved region of the line drawing, as its file will hold it and as the next line reads it back.
  pending->drawn = *region == sur2->rect()
                       ? std::make_shared<render::Picture>(std::shared_ptr<const render::Bitmap>(sur2), 1)
                       : render::picture_from_rect(*sur2, *region);
  pending->drawing_png.set_value(
      render::encode_png(pending->drawn->pixels(), pending->drawn->bitmap().rect(), m_drawing_png));
  if (!pending->writer.joinable()) pending->write();
  // The outcome is taken two frames on (the writes are done by then, so no
  // frame waits for them), in every run alike, so a recording replays as it was made.
  m_pending = std::move(pending);
  set_timer(kWrittenTimer, kWrittenFrames);
}

void drawingsheet::finish_commit() {
  if (!m_pending) return;
  const std::unique_ptr<PendingWrite> p = std::move(m_pending);
  p->wait();
  // A canvas not saved leaves both files as they were.
  if (!p->canvas_write.saved) return fail_commit(p->canvas_write.words, Logged::Yes);
  // The canvas file holds exactly sur1's opaque pixels: they are pic5 without a
  // decode, shared with the canvas file's encoder, which compares the next canvas with them.
  st.pic5 = std::make_shared<render::Picture>(std::shared_ptr<const render::Bitmap>(p->canvas), 1);
  m_canvas_stamp = stamp_of(p->canvas_path);
  if (!p->drawing_write.saved) {
    m_drawing.reset();
    return fail_commit(p->drawing_write.words, Logged::Yes);
  }
  m_drawing = p->drawn;
  m_drawing_path = p->drawing_path, m_drawing_stamp = stamp_of(p->drawing_path);

  // The canvas is the sheet's picture from now on.
  show(p->shown);
  m_shows_canvas = true;
  sur1.reset(), sur2.reset();
  core::show_notice(app, p->drawing_write.words);
  pen_waits();
}

std::optional<drawingsheet::FileStamp> drawingsheet::stamp_of(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return FileStamp{size, static_cast<long long>(written.time_since_epoch().count())};
}

// ---- Input ----

void drawingsheet::on_key_held(int code) {
  if (code != keys::kUp && code != keys::kDown) return;
  if (!(pensizeadjust == 1 && st.curse == 2 && st.effect == effect::kSketch && st.sclon == 0)) return;
  // A tap steps once: a held key steps again only after the repeat delay.
  if (!m_held.allows(*this, code)) return;
  // At the thinnest pen Down is no step, so it takes no pause either.
  if (code == keys::kDown && st.wideload <= 1) return;
  st.wideload += code == keys::kUp ? 1 : -1;
  pensizeadjust = 0;
  set_timer(kPenSizeTimer, 5);
  m_held.acted(*this, code);
}

void drawingsheet::on_key_pressed(int code) {
  if (code != keys::kEnd) return;
  finish_commit();
  st.penset = 0, st.lock = 0, st.lock2 = 0;
  count_sketch(app, app.touch() ? CountFile::Keep : CountFile::Write);
  if (st.candraw == 1) clear_screen(st);
  st.droidraw = 0;
  sur1.reset(), sur2.reset();
  // The colour picker goes, and the normal pointer comes back.
  engine().destroy_all(instance::kFiller);
  engine().destroy_all(instance::kCurserObj);
  if (app.services.window) {
    app.services.window->set_cursor(platform::CursorShape::Crosshair);
    app.services.window->set_cursor_picture(art::normal_pointer_picture());
  }
  engine().destroy(this);
}

void drawingsheet::on_pointer_pressed(MouseButton b) {
  if (b == MouseButton::Right && !app.touch()) sdp = 1;
}

// ---- Drawing ----

void drawingsheet::on_draw() {
  // The canvas stands for the layers, so it hides with them.
  if (m_shows_canvas && st.lock2 == 0) draw_self();
}

}  // namespace tools
