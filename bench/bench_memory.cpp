/*
 * Measures the process's memory while the real program runs on the headless backend, and writes
 * the two pictures those runs import. Both reports build an app, wait for the room to settle, then
 * drive it with script text as a user would and print one line of JSON. Their scripts open one.png
 * and two.png, so write_import_files has to have filled the same folder first. A script that fails
 * ends the report with 1 and no JSON.
 */
#include "bench_memory.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/rooms.h"
#include "app/script.h"
#include "bench_picture.h"
#include "core/app.h"
#include "layers/layer.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/picture_files.h"
#include "render/image_io.h"

namespace bench {

namespace {

// A field of /proc/self/status in MB ("VmRSS": now, "VmHWM": the peak so far).
double status_mb(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  // The colon makes the match cover the whole field name, so a longer name with the same beginning
  // is passed over.
  const std::string key = std::string(field) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) {
      std::istringstream in(line.substr(key.size()));
      double kb = 0;
      in >> kb;
      // The kernel gives kB: a line reading 512000 kB returns 500.
      return kb / 1024;
    }
  // Reached when the file can't be opened or has no such field; -1 can't be mistaken for a real
  // size.
  return -1;
}

}  // namespace

bool write_import_files(const std::string& dir) {
  const render::Bitmap& p = photo();
  // Two files, so that nothing could be shared between the layers.
  render::Bitmap other = p;
  // Inverts the colour of one pixel per row and keeps its top byte: row 5 changes at x = 5, and
  // the modulo keeps x inside a picture taller than it is wide.
  for (int y = 0; y < other.height(); ++y) other.row(y)[y % other.width()] ^= 0x00ffffffu;
  return platform::write_png_file(dir + "/one.png", p, p.rect()) &&
         platform::write_png_file(dir + "/two.png", other, other.rect());
}

int memory_report(const std::string& dir) {
  // The window, system and dialogs are declared before the app, which holds pointers to them, so
  // they are destroyed after it.
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system(0, {1280, 800}, dir);
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app(
      platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()}, dir);
  app::register_program(app);
  app.engine.set_async_source([&] { return system.take_async(); });
  std::ostringstream log;
  app::ScriptRunner runner(app, dialogs, system, log);
  app.engine.start("startroom");
  if (runner.run_text("frames 30\n", dir) != 0) return 1;
  // The baseline, taken once the room is running but before a picture is loaded.
  const double started = status_mb("VmRSS");
  // The load bar's single-picture button, pressed for a few frames as a person would.
  const char* load =
      "mouse @loader 16 16\npress left\nframes 6\nrelease left\nframes 6\n"
      "answer open one.png\nmouse @camera 72 16\npress left\nframes 6\nrelease left\nframes 10\n"
      "mouse @loader2 16 16\npress left\nframes 6\nrelease left\nframes 6\n"
      "answer open two.png\nmouse @camera 72 16\npress left\nframes 6\nrelease left\nframes 10\n"
      "expect base_picture.sprite_width = 4000\nexpect picture1.sprite_width = 4000\n";
  if (runner.run_text(load, dir) != 0) {
    std::fprintf(stderr, "%s", log.str().c_str());
    return 1;
  }
  // The foreground turned and dragged a while, so the renderer keeps it as drawn.
  auto* fore = app.engine.find_as<layers::Layer>("picture1");
  fore->angle = 30;
  auto drag = [&] {
    for (int i = 0; i < 40; ++i) {
      // Twenty steps of +3 and twenty of -3 cancel out, so the second drag covers the same 60
      // pixels as the first.
      fore->x += i < 20 ? 3 : -3;
      app.engine.run_frame();
    }
  };
  drag();
  const double loaded = status_mb("VmRSS");
  app.st.bluron = app.st.bluron2 = 1;
  for (const char* name : {"base_picture", "picture1"}) app.engine.find_as<layers::Layer>(name)->vBlur = 100;
  // Gives the filters frames to run at the new strength before the drag and the reading.
  if (runner.run_text("frames 5\n", dir) != 0) return 1;
  drag();
  const double blurred = status_mb("VmRSS");
  // The peak belongs to the whole process, so work done before this call, such as writing the
  // import files, counts in it.
  std::printf(
      "{\"started_mb\": %.1f, \"loaded_mb\": %.1f, \"blurred_mb\": %.1f, \"peak_mb\": %.1f, \"kept_draws\": "
      "%llu}\n",
      started, loaded, blurred, status_mb("VmHWM"),
      static_cast<unsigned long long>(app.engine.renderer().kept_layer_draws()));
  return 0;
}

int history_report(const std::string& dir, WithHistory history) {
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system(0, {1280, 800}, dir);
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app(
      platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()}, dir);
  app::register_program(app);
  app.engine.set_async_source([&] { return system.take_async(); });
  std::ostringstream log;
  app::ScriptRunner runner(app, dialogs, system, log);
  app.engine.start("startroom");
  if (runner.run_text("frames 30\n", dir) != 0) return 1;
  // Removed before the first scripted step, so the run without it does the same work with nothing
  // recorded by that object.
  if (history == WithHistory::No) app.engine.destroy_all("history");
  auto load = [](bool background, const char* file) {
    return std::string("mouse @") + (background ? "loader" : "loader2") +
           " 16 16\npress left\nframes 6\nrelease left\nframes 6\nanswer open " + file +
           "\nmouse @camera 72 16\npress left\nframes 6\nrelease left\nframes 10\n";
  };
  std::string steps =
      load(true, "one.png") + load(false, "two.png") +
      "click @editpic1 16 16\nframes 6\nclick @menuselect 140 16\nframes 6\nexpect effect = 1\n";
  // Each drag starts where the last one ended: round 0 goes from x 300 to 304, round 1 from 304 to
  // 308, and round 49 ends at 500.
  for (int i = 0; i < 50; ++i) {
    const std::string x = std::to_string(300 + i * 4), x2 = std::to_string(304 + i * 4);
    // A drag, a switch of blur, a tap of Up while blur is on, a load.
    steps +=
        "mouse " + x + " 300\npress left\nframes 2\nmouse " + x2 + " 302\nframes 2\nrelease left\nframes 2\n";
    steps += "click @menuselect 60 16\nframes 6\n";
    steps += "key 38\nframes 3\n";
    // Repeats every four rounds: two.png to the background, two.png to the foreground, then
    // one.png to each in the same order.
    steps += load(i % 2 == 0, i % 4 < 2 ? "two.png" : "one.png");
  }
  if (runner.run_text(steps, dir) != 0) {
    std::fprintf(stderr, "%s", log.str().c_str());
    return 1;
  }
  // Stays 0 when the history object was destroyed above.
  double kept = 0;
  if (auto* h = app.engine.find("history")) {
    engine::FieldList fields;
    h->describe(fields);
    if (const engine::FieldRef* f = fields.find("steps")) kept = *f->number;
  }
  std::printf("{\"resident_mb\": %.1f, \"peak_mb\": %.1f, \"steps_kept\": %.0f}\n", status_mb("VmRSS"),
              status_mb("VmHWM"), kept);
  return 0;
}

}  // namespace bench
