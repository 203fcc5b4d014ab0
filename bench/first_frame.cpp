// How long the program takes from its start to its first frame on the screen:
// starts it, finds its window on the X display and reads the window's pixels
// back until they are no longer the empty window's black. Run under Xvfb
// started with -br (a black root window, so nothing shows through the new
// window before the program draws) by bench/compare.sh.
//
//   pictavine_first_frame RUNS PROGRAM [ARGS...]
//
// Prints one JSON object: {"first_frame_ms": median, "runs_ms": [...]}.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The first window below `w` named `name`, or 0.
Window find_named(Display* d, Window w, const char* name) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    const bool same = std::strcmp(got, name) == 0;
    XFree(got);
    if (same) return w;
  }
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = find_named(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

// Whether any pixel of a sparse grid over the window is not black.
bool shows_something(Display* d, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 1 || a.height < 1)
    return false;
  XImage* im = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                         AllPlanes, ZPixmap);
  if (!im) return false;
  bool any = false;
  for (int y = 0; y < a.height && !any; y += 7)
    for (int x = 0; x < a.width && !any; x += 7) any = (XGetPixel(im, x, y) & 0xffffff) != 0;
  XDestroyImage(im);
  return any;
}

// One start: milliseconds to the first frame shown, or a negative number.
double one_run(Display* d, char** argv) {
  pid_t pid = 0;
  const Clock::time_point t0 = Clock::now();
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
  double ms = -1;
  while (std::chrono::duration<double>(Clock::now() - t0).count() < 20) {
    // Found afresh each time: SDL may make the window anew while it starts.
    const Window w = find_named(d, DefaultRootWindow(d), "Pictavine");
    if (w && shows_something(d, w)) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Let the display forget the window before the next start.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return ms;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pictavine_first_frame RUNS PROGRAM [ARGS...]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "pictavine_first_frame: no X display\n");
    return 1;
  }
  // The window may go away between finding it and reading it.
  XSetErrorHandler(ignore_errors);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double ms = one_run(d, argv + 2);
    if (ms < 0) {
      std::fprintf(stderr, "pictavine_first_frame: no frame within 20 s\n");
      return 1;
    }
    times.push_back(ms);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  std::string list;
  for (double t : times) list += (list.empty() ? "" : ", ") + std::to_string(t);
  std::printf("{\"first_frame_ms\": %.1f, \"runs_ms\": [%s]}\n", median, list.c_str());
  XCloseDisplay(d);
  return 0;
}
