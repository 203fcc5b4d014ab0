/*
 * Builds a program around a simulated window, system and dialogs, all sharing one folder. A test
 * constructs TestApp, starts a room, queues input and calls frames() to move the program on. The
 * folder is deleted with the object.
 */
#pragma once
// A whole program on the headless backend, for tests that tick frames and read fields.

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/rooms.h"
#include "core/app.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"

namespace testing_app {

// A fresh, empty folder under the system's temporary folder.
inline std::string temp_folder(const std::string& tag) {
  // Seeded once per process, so repeated calls with one tag get different names.
  static std::mt19937_64 rng{std::random_device{}()};
  auto p = std::filesystem::temp_directory_path() / ("pictavine-" + tag + "-" + std::to_string(rng()));
  std::filesystem::create_directories(p);
  return p.string();
}

struct TestApp {
  std::string workdir;
  // The app holds pointers to these members, so they are declared first and outlive it.
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;

  // A given dir is used as it stands, so a second run finds earlier files, but it too is removed
  // at the end.
  explicit TestApp(bool touch = false, platform::Size display = {1280, 800}, std::string dir = "")
      : workdir(dir.empty() ? temp_folder("app") : dir),
        system(touch ? 4 : 0, display, workdir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            workdir) {
    app::register_program(app);
    app.engine.set_async_source([this] { return system.take_async(); });
  }
  ~TestApp() {
    std::error_code ec;
    std::filesystem::remove_all(workdir, ec);
  }
  void start() { app.engine.start("startroom"); }
  // Starts and runs until the work room is there.
  void start_work_room() {
    start();
    // Gives up silently after 30 frames.
    for (int i = 0; i < 30 && app.engine.room() != "alpharm1"; ++i) frames(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) app.engine.run_frame();
  }
  void mouse(int x, int y) {
    app.engine.input().queue({platform::InputEvent::Kind::PointerMove, 0, x, y, {}});
  }
  // Uses the queued pointer position, so mouse() followed by button() needs no frame between them.
  void button(bool down) {
    auto& in = app.engine.input();
    in.queue({down ? platform::InputEvent::Kind::ButtonDown : platform::InputEvent::Kind::ButtonUp,
              0,
              in.queued_pointer_x(),
              in.queued_pointer_y(),
              {}});
  }
  engine::Component* find(const std::string& n) { return app.engine.find(n); }
  core::AppState& st() { return app.st; }
};

}  // namespace testing_app
