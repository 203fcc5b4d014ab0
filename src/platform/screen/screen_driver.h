#pragma once
// Between the screen-drawing library's front (screen_front.cpp: the thirteen
// entry points, their lock, their checks and the state they share) and the
// driver of one system (x11_screen.cpp, win32_screen.cpp), which only connects
// and draws. The front queues what callers ask for; the driver's thread takes
// the queue in batches and draws it.

#include <chrono>
#include <vector>

#include "platform/screen/screen_commands.h"

namespace pvscreen {

// What a system's driver fills in.
struct Driver {
  // How long pvscreen_init() waits for a connection before it answers "no display" for now.
  std::chrono::milliseconds connect_wait;
  // A PVSCREEN_* result that refuses this session before any try (a Wayland
  // session on X11), or PVSCREEN_READY to go on; nullptr: never refused.
  int (*refuse_session)();
  // Runs on the library's own thread: connects, tells the result through
  // connected(), then draws what take_work() hands it until the connection is
  // lost (it then returns; a later pvscreen_init() starts another).
  void (*serve)();
  // Wakes the drawing thread for new work when it waits on something of its
  // own (Windows: its message queue); nullptr when take_work()'s wait suffices.
  void (*wake)();
};

// The driver of the system the library is built for.
extern const Driver kDriver;

// ---- What the front offers the driver's thread ----

// The connection's result, one of the PVSCREEN_* values.
void connected(int result);
// The requests queued since the last call, after waiting at most `wait` for one.
std::vector<pvscreen_common::Command> take_work(std::chrono::milliseconds wait);
// The answer to the oldest ReadPixel request still unanswered.
void answer_read(double colour);

}  // namespace pvscreen
