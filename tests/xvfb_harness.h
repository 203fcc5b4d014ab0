#pragma once
// Running a real X server for tests: Xvfb on a display number it picks
// itself, programs run to their end, and screenshots of the whole screen.

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/process.h"
#include "render/bitmap.h"

namespace xvfb_harness {

namespace fs = std::filesystem;
namespace desktop = platform::desktop;

inline bool in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  return false;
}

struct Ran {
  int exit_code = -1;
  std::string output;
};

// Runs a program to its end (killing it after `limit`) and returns what it printed.
inline Ran run(const std::vector<std::string>& argv, std::chrono::seconds limit = std::chrono::seconds(20)) {
  Ran ran;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return ran;
  pid_t pid = 0;
  int err = desktop::spawn(argv, pid, {{fds[1], STDOUT_FILENO}});
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return ran;
  }
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buf[65536];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      ran.output.append(buf, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ran.exit_code = WEXITSTATUS(status);
  return ran;
}

// An X server of our own on a display number it picks itself, so parallel
// runs never collide. Killed when the test ends, whatever happened.
class Xvfb {
 public:
  // `screen` is the screen's WIDTHxHEIGHTxDEPTH.
  explicit Xvfb(const std::string& screen = "1280x1024x24") {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // -displayfd: Xvfb writes the display number to fd 3 once it accepts connections.
    int err = desktop::spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, m_pid,
                             {{fds[1], 3}});
    close(fds[1]);
    if (err != 0) {
      m_pid = -1;
      close(fds[0]);
      return;
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (text.find('\n') == std::string::npos) return;
    int number = std::atoi(text.c_str());
    fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 500 && !fs::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fs::exists(socket)) {
      m_display = ":";
      m_display += std::to_string(number);  // (a chained + trips a false GCC 12 -Wrestrict)
    }
  }
  ~Xvfb() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }
  // ":N", or "" when the server did not come up.
  const std::string& display() const { return m_display; }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// A screenshot of the whole screen, as straight R, G, B bytes.
struct Screen {
  int w = 0, h = 0;
  std::string rgb;
  render::Rgba at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
            static_cast<std::uint8_t>(rgb[i + 2]), 255};
  }
};

inline std::optional<Screen> screenshot() {
  Ran r = run({"import", "-window", "root", "-depth", "8", "ppm:-"});
  if (r.exit_code != 0) return std::nullopt;
  // Binary PPM: "P6", width, height, maxval, one whitespace byte, then pixels.
  std::istringstream in(r.output);
  std::string magic;
  int maxval = 0;
  Screen s;
  in >> magic >> s.w >> s.h >> maxval;
  if (magic != "P6" || maxval != 255 || s.w <= 0 || s.h <= 0) return std::nullopt;
  std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
  s.rgb = r.output.substr(start);
  if (s.rgb.size() < static_cast<std::size_t>(s.w) * s.h * 3) return std::nullopt;
  return s;
}

// A drag at human pace in a window: down at (x0, y0), through the midpoint, up at (x1, y1).
inline Ran drag(const std::string& wid, int x0, int y0, int x1, int y1) {
  auto n = [](int v) { return std::to_string(v); };
  return run({"xdotool",
              "mousemove",
              "--window",
              wid,
              n(x0),
              n(y0),
              "sleep",
              "0.2",
              "mousedown",
              "1",
              "sleep",
              "0.2",
              "mousemove",
              "--window",
              wid,
              n((x0 + x1) / 2),
              n((y0 + y1) / 2),
              "sleep",
              "0.2",
              "mousemove",
              "--window",
              wid,
              n(x1),
              n(y1),
              "sleep",
              "0.3",
              "mouseup",
              "1",
              "sleep",
              "0.3"});
}

// The top-left corner of a window on the screen, from xdotool's geometry.
inline bool window_origin(const std::string& wid, int& x, int& y) {
  Ran g = run({"xdotool", "getwindowgeometry", "--shell", wid});
  auto value = [&](const char* key) {
    auto at = g.output.find(key);
    return at == std::string::npos ? -1
                                   : std::atoi(g.output.c_str() + at + std::char_traits<char>::length(key));
  };
  x = value("X=");
  y = value("Y=");
  return g.exit_code == 0 && x >= 0 && y >= 0;
}

// The id of the first window of that name once it appears ("" after the limit).
inline std::string wait_for_window(const std::string& name) {
  Ran found = run({"xdotool", "search", "--sync", "--name", name}, std::chrono::seconds(20));
  std::string wid;
  for (char c : found.output) {
    if (c == '\n') break;
    wid.push_back(c);
  }
  return wid;
}

// Ends a program: it has `patience_ms` to end by itself, then it is killed.
// Returns true when it ended by itself.
inline bool reap(pid_t pid, int patience_ms) {
  int status = 0;
  for (int waited = 0; waited < patience_ms; waited += 50) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// The size of a window on the screen, from xdotool's geometry.
inline bool window_size(const std::string& wid, int& w, int& h) {
  Ran g = run({"xdotool", "getwindowgeometry", "--shell", wid});
  auto value = [&](const char* key) {
    auto at = g.output.find(key);
    return at == std::string::npos ? -1
                                   : std::atoi(g.output.c_str() + at + std::char_traits<char>::length(key));
  };
  w = value("WIDTH=");
  h = value("HEIGHT=");
  return g.exit_code == 0 && w > 0 && h > 0;
}

// The start of every window test: an X server of its own (arguments: its
// screen, e.g. "2560x1600x24") as DISPLAY, and the tools that drive and read
// it; the test is skipped when one is missing.
#define NEEDS_X(...)                                                  \
  for (const char* tool : {"Xvfb", "xdotool", "import"})              \
    if (!in_path(tool)) GTEST_SKIP() << tool << " is not installed";  \
  Xvfb server{__VA_ARGS__};                                           \
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start"; \
  ScopedEnv display_env("DISPLAY", server.display())

// The program in its window on the test's display.
struct ProgramWindow {
  pid_t pid = -1;
  std::string wid;
  int x = 0, y = 0, w = 0, h = 0;  // the window's place and size on the screen
};

// The window's pixels on the screen, row by row as RGB; empty without a screenshot.
inline std::string window_pixels(const ProgramWindow& p) {
  auto shot = screenshot();
  if (!shot) return "";
  std::string out;
  for (int y = p.y; y < p.y + p.h && y < shot->h; ++y)
    out.append(shot->rgb, (static_cast<std::size_t>(y) * shot->w + p.x) * 3,
               static_cast<std::size_t>(p.w) * 3);
  return out;
}

// Starts the program with `argv` and waits until its window shows the work
// room: the start room draws nothing but the room's grey, the work room its
// dark top bar along the frame's top, and the frames after it settle (two
// screenshots a tenth of a second apart agree). It waits for that, not for a
// time, up to 20 seconds; nullopt (and *why) when the window never gets there.
inline std::optional<ProgramWindow> start_program(const std::vector<std::string>& argv, std::string* why) {
  ProgramWindow p;
  auto fail = [&](const std::string& what) -> std::optional<ProgramWindow> {
    if (why) *why = what;
    if (p.pid > 0) reap(p.pid, 0);
    return std::nullopt;
  };
  if (desktop::spawn(argv, p.pid) != 0) return fail("the program did not start");
  p.wid = wait_for_window("Pictavine");
  if (p.wid.empty()) return fail("no window appeared");
  auto top_bar_shown = [&p](const Screen& s) {
    // Along the window's top row of pixels but two: some of the bar's dark
    // blue-grey (the letterbox of a fitted frame is black, the start room grey).
    const int y = p.y + 3;
    if (y < 0 || y >= s.h) return false;
    for (int x = std::max(p.x, 0); x < std::min(p.x + p.w, s.w); ++x) {
      const render::Rgba c = s.at(x, y);
      if (c.r < 0x80 && c.g < 0x80 && c.b < 0x80 && (c.r | c.g | c.b) != 0) return true;
    }
    return false;
  };
  std::optional<Screen> last;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The window manager-less server may still move or size the window at first.
    if (!window_origin(p.wid, p.x, p.y) || !window_size(p.wid, p.w, p.h)) continue;
    std::optional<Screen> now = screenshot();
    if (!now || !top_bar_shown(*now)) {
      last.reset();
      continue;
    }
    if (last && last->rgb == now->rgb) return p;
    last = std::move(now);
  }
  return fail("the window never showed the work room");
}

// Mesa unloads its GL driver when SDL closes the display, and with it the only
// pointers to a few of the driver's own allocations; LeakSanitizer then blames
// an unknown module that no suppression can name. Keeping the driver loaded
// leaves those allocations reachable. The window loads the driver only for a
// moment, when it asks at its second frame whether a graphics card draws, so
// the processor's driver is also loaded here, for good, beforehand: the window
// then gets this very library. (Costs nothing outside sanitizer builds.)
inline void keep_gl_driver_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"}) {
    const std::string driver = std::string(dir) + "/swrast_dri.so";
    if (dlopen(driver.c_str(), RTLD_NOW | RTLD_NODELETE)) break;
  }
}

}  // namespace xvfb_harness
