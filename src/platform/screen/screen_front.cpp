// The screen-drawing library's thirteen entry points, the same on every
// system: their lock, the checks of their arguments, the pen and the queue
// they share, and the rule that nothing is drawn (0) until pvscreen_init()
// has connected. The driver of the system (screen_driver.h) connects and
// draws on a thread of the library's own; no call here waits for it except
// pvscreen_init() (for the connection, briefly) and pvscreen_get_pixel() (it
// needs the answer). Nothing is thrown out of the library.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/regular_file.h"
#include "platform/screen/screen_commands.h"
#include "platform/screen/screen_draw.h"
#include "platform/screen/screen_driver.h"

namespace {

using pvscreen::kDriver;
using pvscreen_common::Bitmap;
using pvscreen_common::Command;
using pvscreen_common::Pen;
using pvscreen_common::to_colour;
using pvscreen_common::to_int;

constexpr auto kAnswerWait = std::chrono::milliseconds(500);

// The library's one state; made on first use and never destroyed, since its
// thread may still wait on it while the program exits.
struct State {
  std::mutex lock;
  std::condition_variable work;     // requests arrived
  std::condition_variable answers;  // the thread connected, or read a pixel
  std::vector<Command> queue;
  bool started = false;  // a thread is connecting or drawing
  int init_result = PVSCREEN_NO_DISPLAY;
  bool init_known = false;
  Pen pen;
  int bitmaps = 0;  // numbers handed out
  long long reads_asked = 0, reads_done = 0;
  double last_read = -1;
};

State& state() {
  static State* s = new State;
  return *s;
}

// Drawing works: pvscreen_init() connected and the connection holds. The lock is held.
bool ready(const State& s) { return s.init_known && s.init_result == PVSCREEN_READY; }

// Queues a request with the current pen (the lock held); false when nothing can be drawn.
bool queue(State& s, Command c) {
  if (!ready(s)) return false;
  s.queue.push_back(std::move(c));
  s.work.notify_one();
  if (kDriver.wake) kDriver.wake();
  return true;
}

Command request(Command::Kind kind, const State& s) {
  Command c;
  c.kind = kind;
  c.pen = s.pen;
  return c;
}

double post_shape(Command::Kind kind, double x1, double y1, double x2, double y2) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  Command c = request(kind, s);
  c.v[0] = to_int(x1), c.v[1] = to_int(y1), c.v[2] = to_int(x2), c.v[3] = to_int(y2);
  return queue(s, std::move(c)) ? 1 : 0;
}

// The driver's thread returned: when it had connected, the connection was
// lost, and drawing is off until a later pvscreen_init() connects again.
void served() {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!ready(s)) return;  // connecting failed, and connected() said so
  s.init_known = false, s.started = false;
  s.queue.clear();
  s.reads_done = s.reads_asked;
  s.last_read = -1;
  s.answers.notify_all();
}

// An uncompressed 24 or 32 bit BMP file named in UTF-8, or nullptr. Only a
// regular file of bounded size is read: a folder, a device or a pipe is
// refused at once.
std::shared_ptr<Bitmap> read_bmp(const char* file) {
  const std::filesystem::path path(std::u8string(reinterpret_cast<const char8_t*>(file)));
  auto bytes = platform::read_regular_file(path, pvscreen_common::kLargestBitmapFile);
  return bytes ? pvscreen_common::read_bmp(*bytes) : nullptr;
}

}  // namespace

// ---- What the driver's thread calls ----

namespace pvscreen {

void connected(int result) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.init_result = result;
  s.init_known = true;
  s.started = result == PVSCREEN_READY;
  s.answers.notify_all();
}

std::vector<Command> take_work(std::chrono::milliseconds wait) {
  State& s = state();
  std::vector<Command> batch;
  std::unique_lock<std::mutex> g(s.lock);
  if (wait.count() > 0) s.work.wait_for(g, wait, [&] { return !s.queue.empty(); });
  batch.swap(s.queue);
  return batch;
}

void answer_read(double colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.last_read = colour;
  ++s.reads_done;
  s.answers.notify_all();
}

}  // namespace pvscreen

// ---- The entry points ----

extern "C" {

double pvscreen_init(void) {
  try {
    State& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    if (ready(s)) return PVSCREEN_READY;
    if (kDriver.refuse_session)
      if (const int refused = kDriver.refuse_session(); refused != PVSCREEN_READY) return refused;
    // A display that was not there may be there now: each call tries again,
    // unless a try is still under way.
    if (!s.started) {
      s.started = true;
      s.init_known = false;
      std::thread([] {
        kDriver.serve();
        served();
      }).detach();
    }
    // A display that does not answer in time counts as none, for now.
    s.answers.wait_for(g, kDriver.connect_wait, [&] { return s.init_known; });
    return s.init_known ? s.init_result : PVSCREEN_NO_DISPLAY;
  } catch (...) {
    return PVSCREEN_NO_DISPLAY;
  }
}

double pvscreen_draw_pixel(double x, double y, double colour) {
  try {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    Command c = request(Command::Kind::Pixel, s);
    c.v[0] = to_int(x), c.v[1] = to_int(y);
    c.pen.colour = to_colour(colour);
    return queue(s, std::move(c)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

double pvscreen_get_pixel(double x, double y) {
  try {
    State& s = state();
    std::unique_lock<std::mutex> g(s.lock);
    Command c = request(Command::Kind::ReadPixel, s);
    c.v[0] = to_int(x), c.v[1] = to_int(y);
    if (!queue(s, std::move(c))) return -1;
    const long long ticket = ++s.reads_asked;
    if (!s.answers.wait_for(g, kAnswerWait, [&] { return s.reads_done >= ticket; })) return -1;
    return s.last_read;
  } catch (...) {
    return -1;
  }
}

double pvscreen_set_back_transparent(double transparent) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.pen.back_transparent = transparent != 0;
  return 1;
}

double pvscreen_draw_text(double x, double y, const char* text, double colour) {
  try {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    Command c = request(Command::Kind::Text, s);
    c.v[0] = to_int(x), c.v[1] = to_int(y);
    c.text = text ? text : "";
    c.pen.colour = to_colour(colour);
    return queue(s, std::move(c)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

double pvscreen_set_pen(double width, double colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.pen.width = std::isfinite(width) ? static_cast<int>(std::clamp(std::round(width), 1.0, 4096.0)) : 1;
  s.pen.colour = to_colour(colour);
  return 1;
}

double pvscreen_set_brush(double colour) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  s.pen.brush = std::isfinite(colour) && colour >= 0 ? static_cast<std::int64_t>(to_colour(colour)) : -1;
  return 1;
}

double pvscreen_draw_rect(double x1, double y1, double x2, double y2) {
  try {
    return post_shape(Command::Kind::Rect, x1, y1, x2, y2);
  } catch (...) {
    return 0;
  }
}

double pvscreen_draw_ellipse(double x1, double y1, double x2, double y2) {
  try {
    return post_shape(Command::Kind::Ellipse, x1, y1, x2, y2);
  } catch (...) {
    return 0;
  }
}

double pvscreen_draw_line(double x1, double y1, double x2, double y2) {
  try {
    return post_shape(Command::Kind::Line, x1, y1, x2, y2);
  } catch (...) {
    return 0;
  }
}

double pvscreen_load_bitmap(const char* file) {
  try {
    if (!file) return 0;
    State& s = state();
    {
      std::lock_guard<std::mutex> g(s.lock);
      if (!ready(s)) return 0;
    }
    // Read without the lock: the drawing thread goes on meanwhile.
    std::shared_ptr<Bitmap> b = read_bmp(file);
    if (!b) return 0;
    std::lock_guard<std::mutex> g(s.lock);
    Command c = request(Command::Kind::MakeBitmap, s);
    c.pixels = std::move(b);
    if (!queue(s, std::move(c))) return 0;
    return ++s.bitmaps;
  } catch (...) {
    return 0;
  }
}

double pvscreen_draw_bitmap(double bitmap, double x, double y) {
  try {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (!std::isfinite(bitmap) || bitmap < 1 || bitmap > s.bitmaps) return 0;
    Command c = request(Command::Kind::Bitmap, s);
    c.bitmap = static_cast<int>(bitmap);
    c.v[0] = to_int(x), c.v[1] = to_int(y);
    return queue(s, std::move(c)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

double pvscreen_clear(void) {
  try {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return queue(s, request(Command::Kind::Clear, s)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
