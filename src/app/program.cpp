#include "app/program.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/batch.h"
#include "app/desktop_backend.h"
#include "app/recorder.h"
#include "app/rooms.h"
#include "app/script.h"
#include "art/icon.h"
#include "core/app.h"
#include "core/instances.h"
#include "core/notice.h"
#include "platform/atomic_file.h"
#include "platform/data_dir.h"
#include "platform/frame_pacer.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "platform/touch/touch_services.h"

#ifndef NAME_MAX
#define NAME_MAX 255  // Windows: UTF-16 units in one name, as NTFS allows
#endif

namespace app {

// The window opens at the work room's size (the touch variant: the display's).
constexpr platform::Size kRoomSize{core::kRoomWidth, core::kRoomHeight};
// The window's own icon: window managers scale it to what they show.
constexpr int kWindowIconSize = 64;

#ifndef _WIN32
// XDG_PICTURES_DIR from the environment or the user-dirs file, else ~/Pictures.
static std::string pictures_folder() {
  const char* env = std::getenv("XDG_PICTURES_DIR");
  if (env && *env) return env;
  const char* home_env = std::getenv("HOME");
  std::string home = home_env && *home_env ? home_env : ".";
  const char* cfg_env = std::getenv("XDG_CONFIG_HOME");
  std::string cfg = cfg_env && *cfg_env ? cfg_env : home + "/.config";
  std::ifstream dirs(cfg + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty()) return v;
  }
  return home + "/Pictures";
}

std::string default_workdir() { return platform::join_path(pictures_folder(), "Pictavine"); }
#else
std::string default_workdir() {
  std::string folder = platform::win32::default_working_folder();
  return folder.empty() ? "Pictavine" : folder;
}
#endif

static bool prepare_workdir(const std::string& given, std::string& workdir, std::ostream& err);

namespace {

// The services of one run: simulated ones for headless and scripted runs.
struct Backend {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::headless::SimSystem> sim;
  std::unique_ptr<platform::headless::ScriptedDialogs> scripted;
};

// The room pixels that a frame shows.
platform::Size view_of(const core::App& app) { return {app.engine.room_width(), app.engine.room_height()}; }

int run_script(core::App& app, Backend& b, const std::string& file, const std::string* text,
               std::ostream& out) {
  ScriptRunner runner(app, *b.scripted, *b.sim, out);
  if (b.window && !b.window->headless())
    runner.set_after_frame([&] { b.window->present(app.engine.renderer().screen(), view_of(app)); });
  int rc = text ? runner.run_text(*text, app.workdir) : runner.run_file(file);
  return rc;
}

// One run of a batch: the script over the first picture, its saves staged in
// the working folder for the batch to take. Says why on the last line when the
// picture is not done.
int run_batch_script(core::App& app, Backend& b, batch::RunDialogs& dialogs, const std::string& file,
                     const std::vector<std::string>& pictures, std::ostream& out, std::ostream& err) {
  ScriptRunner runner(app, *b.scripted, *b.sim, out);
  bool looked = false;
  std::string refused;
  runner.set_after_frame([&] {
    // Once the work room has taken the pictures: without them the run would save other work.
    if (looked || app.engine.room() != instance::kWorkRoom || !app.start_pictures.empty()) return;
    looked = true;
    const bool background = app.st.pic2 == pictures[0];
    if (background && (pictures.size() < 2 || app.st.pic1 == pictures[1])) return;
    auto* n = app.engine.find_as<core::Notice>(instance::kNotice);
    refused = n && !n->text.empty() ? n->text : "Could not open " + pictures[background ? 1 : 0];
    app.engine.end_program();
  });
  const int rc = runner.run_file(file);
  out.flush();
  if (!refused.empty()) {
    err << "batch: " << refused << "\n";
    return 1;
  }
  if (rc != 0) return rc;
  if (dialogs.saves() == 0) {
    err << "batch: the script saved no picture\n";
    return 1;
  }
  for (int s = 1; s <= dialogs.saves(); ++s) {
    std::error_code ec;
    if (std::filesystem::exists(platform::path_of(batch::staged_save(app.workdir, s)), ec)) continue;
    auto* n = app.engine.find_as<core::Notice>(instance::kNotice);
    err << "batch: " << (n && !n->text.empty() ? n->text : "save " + std::to_string(s) + " was not written")
        << "\n";
    return 1;
  }
  return 0;
}

// One run of a batch in `rundir`: a program started afresh, as a separate headless
// run of the script over `pictures` would be, its saves staged for the batch.
int run_batch_one(const Options& opts, const std::string& rundir, const std::vector<std::string>& pictures,
                  std::ostream& log) {
  std::string workdir;
  if (!prepare_workdir(rundir, workdir, log)) return 1;
  Backend b;
  b.window = std::make_unique<platform::headless::HeadlessWindow>(kRoomSize);
  b.sim = std::make_unique<platform::headless::SimSystem>(0, opts.display, workdir);
  b.scripted = std::make_unique<platform::headless::ScriptedDialogs>(*b.sim);
  batch::RunDialogs dialogs(*b.scripted, pictures[0], workdir);
  platform::Services services{b.window.get(), &dialogs, b.sim.get(),
                              platform::headless::recording_screen_library()};
  core::App app(services, workdir);
  app::register_program(app);
  app.start_pictures = pictures;
  app.engine.set_async_source([&] { return b.sim->take_async(); });
  dialogs.attach(app);
  app.engine.start(instance::kStartRoom);
  return run_batch_script(app, b, dialogs, opts.script, pictures, log, log);
}

// The interactive program in its window, at 60 frames a second.
int run_window(std::unique_ptr<platform::Window> window, const Options& opts, const std::string& workdir,
               const std::vector<std::string>& pictures, Recording* rec, std::ostream& err) {
  platform::Window& win = *window;
  desktop_backend::Dialogs native(workdir, [&win] { desktop_backend::pump(win); });
  std::optional<RecordingDialogs> recorded;
  if (rec) recorded.emplace(native, rec->recorder);
  platform::Dialogs& dialogs = recorded ? static_cast<platform::Dialogs&>(*recorded) : native;
  desktop_backend::System desktop({core::kDisplayWidth, core::kDisplayHeight}, workdir);
  // The touch variant's services, in this window.
  platform::touch::TouchServices touch(opts.display, workdir, dialogs, desktop);
  platform::System& system = opts.touch ? static_cast<platform::System&>(touch) : desktop;
  platform::Dialogs& asked = opts.touch ? static_cast<platform::Dialogs&>(touch) : dialogs;
  core::App app(platform::Services{&win, &asked, &system, platform::installed_screen_library()}, workdir);
  app::register_program(app);
  app.start_pictures = pictures;
  // The window keeps the last work; a recording's replay could not bring it
  // back as it was, so a recorded run only writes it.
  if (desktop_backend::kKeepsWork) app.keep_work = rec ? core::KeepWork::Write : core::KeepWork::Offer;
  touch.set_toast_sink([&app](const std::string& text) { core::show_notice(app, text); });
  app.engine.set_async_source([&system] { return system.take_async(); });
  app.engine.start(instance::kStartRoom);
  desktop_backend::FramePacer pacer(60);
  std::vector<platform::InputEvent> events;
  bool modal_shown = false;  // the window last showed the modal over the frame
  while (!app.engine.ended()) {
    events.clear();
    win.poll(events);
    if (opts.touch) touch.filter(events);
    for (const auto& e : events) {
      app.engine.input().queue(e);
      if (rec) rec->recorder.note_event(e);
    }
    app.engine.run_frame();
    if (rec) rec->recorder.end_frame();
    const bool asking = opts.touch && touch.modal().is_open();
    if (asking != modal_shown) win.set_text_input(asking);
    if (asking) {
      // Drawn over a copy, so the modal never lands in the frame a save reads.
      render::Bitmap shown = app.engine.renderer().screen();
      touch.modal().draw(shown, view_of(app));
      win.present(shown, view_of(app));
      modal_shown = true;
    } else if (!app.engine.renderer().frame_reused() || modal_shown) {
      modal_shown = false;
      // A frame left as it was is on screen already; the window shows it again
      // by itself when uncovered. Uploading it anyway kept an idle window busy.
      win.present(app.engine.renderer().screen(), view_of(app));
    }
    desktop.reap();
    pacer.wait();
  }
  std::string why;
  if (rec) rec->recorder.finish();
  if (rec && !rec->file.commit(&why)) {
    err << "pictavine: the recording was not saved: " << why << "\n";
    return 1;
  }
  if (rec && rec->file.size() > kMaxScriptBytes)
    err << "pictavine: the recording holds " << rec->file.size() << " bytes, more than a script may ("
        << kMaxScriptBytes << "): it was saved, but a replay refuses it\n";
  return 0;
}

// The pictures of the command line as absolute paths, two at most.
std::vector<std::string> start_pictures(const Options& opts, std::ostream& err) {
  std::vector<std::string> out;
  for (const std::string& p : opts.pictures) {
    if (out.size() == 2) {
      err << "pictavine: two pictures at most (background, foreground); " << p << " is left out\n";
      continue;
    }
    out.push_back(platform::absolute_text(p));
  }
  return out;
}

// The first lines of a recording: the command that replays it, every path absolute.
std::string replay_note(const Options& opts, const std::string& workdir,
                        const std::vector<std::string>& pictures) {
  const std::string folder = platform::program_folder();
#ifdef _WIN32
  const char* program = "pictavine.exe";
#else
  const char* program = "pictavine";
#endif
  std::vector<std::string> args = {folder.empty() ? program : platform::join_path(folder, program),
                                   "--headless", "--script", platform::absolute_text(opts.record)};
  if (!opts.workdir.empty()) args.insert(args.end(), {"--workdir", workdir});
  // A picture named like an option would be read as one.
  if (!pictures.empty()) args.push_back("--");
  args.insert(args.end(), pictures.begin(), pictures.end());
  return recording_header(args);
}

}  // namespace

// Makes the working folder (absolute, so that paths built from it are never
// resolved inside it a second time) and checks it can be used.
static bool prepare_workdir(const std::string& given, std::string& workdir, std::ostream& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path absolute = fs::absolute(platform::path_of(given), ec);
  // Checked before creating anything: a path the system refuses part-way down
  // would leave the folders above the refusal behind.
  bool too_long = absolute.native().size() >= PATH_MAX;
  for (const fs::path& part : absolute) too_long = too_long || part.native().size() > NAME_MAX;
  if (!ec && too_long) ec = std::make_error_code(std::errc::filename_too_long);
  if (!ec) fs::create_directories(absolute, ec);
  if (!ec && !fs::is_directory(absolute, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    // A path too long to use would fill the screen; its start is enough to recognise it.
    std::string shown = given.size() > 200 ? given.substr(0, 200) + "..." : given;
    err << "pictavine: cannot use the working folder " << shown << ": " << ec.message() << "\n";
    return false;
  }
  // "." parts and a trailing slash go; ".." stays, since a link before it
  // makes it mean something other than the text suggests.
  fs::path tidy;
  for (const fs::path& part : absolute)
    if (part != "." && !part.empty()) tidy /= part;
  workdir = platform::text_of(tidy);
  return true;
}

int run_program(const Options& opts, std::ostream& out, std::ostream& err) {
  if (opts.help) {
    out << help_text();
    return 0;
  }
  if (opts.version) {
    out << "pictavine " << PICTAVINE_VERSION << "\n";
    return 0;
  }
  if (!opts.each.empty()) return batch::run_batch(opts, err);
  if (!opts.out.empty() || (opts.jobs > 0 && opts.batch_run.empty()) || opts.overwrite) {
    err << "pictavine: --out, --jobs and --overwrite go with --each\n";
    return 2;
  }
  if (!opts.batch_run.empty()) {
    if (!opts.headless || opts.script.empty() || opts.pictures.size() > 1 || opts.touch) {
      err << "pictavine: --batch-run is the runs of --each: headless, with a script and a foreground at "
             "most\n";
      return 2;
    }
    return batch::serve_runs(
        opts, [&opts](const std::string& picture, const std::string& rundir, std::ostream& log) {
          std::vector<std::string> pictures{picture};
          if (!opts.pictures.empty()) pictures.push_back(platform::absolute_text(opts.pictures[0]));
          return run_batch_one(opts, rundir, pictures, log);
        });
  }
  std::string workdir;
  if (!prepare_workdir(opts.workdir.empty() ? default_workdir() : opts.workdir, workdir, err)) return 1;
  // Temporaries of a save that was killed half-way, here and where the dialogs saved last.
  platform::remove_stale_temporaries(workdir);
  if (std::string last = desktop_backend::last_dialog_folder(workdir); !last.empty())
    platform::remove_stale_temporaries(last);
  // And of a recording killed half-way, beside the recording a start records or replays.
  for (const std::string* file : {&opts.record, &opts.script})
    if (!file->empty())
      platform::remove_stale_temporaries(
          platform::text_of(platform::path_of(platform::absolute_text(*file)).parent_path()));

  const std::vector<std::string> pictures = start_pictures(opts, err);
  std::unique_ptr<Recording> rec;
  if (!opts.record.empty()) {
    std::string why;
    if (opts.headless || !opts.script.empty() || opts.touch) {
      err << "pictavine: --record writes down work in the desktop window; it takes no --headless, --script "
             "or --platform android\n";
      return 2;
    }
    rec = std::make_unique<Recording>(opts.record);
    if (!rec->file.ok(&why)) {
      err << "pictavine: " << why << "\n";
      return 1;
    }
    rec->file.stream() << replay_note(opts, workdir, pictures);
  }

  Backend b;
  if (!opts.headless) {
    // The touch variant fills the device's display; the desktop's window fits the screen.
    const double scale = opts.scale > 0 ? opts.scale : opts.touch ? 1 : desktop_backend::kScaleByScreen;
    b.window = desktop_backend::open_window("Pictavine", opts.touch ? opts.display : kRoomSize, scale);
    if (b.window) desktop_backend::set_window_icon(*b.window, art::icon_bitmap(kWindowIconSize));
    if (!b.window && rec) {
      err << "pictavine: no display found; there is no window to record\n";
      return 1;
    }
    if (!b.window) {
      out << "pictavine: no display found; running the demo headless instead\n";
    } else if (opts.script.empty()) {
      return run_window(std::move(b.window), opts, workdir, pictures, rec.get(), err);
    }
  }
  if (!b.window) b.window = std::make_unique<platform::headless::HeadlessWindow>(kRoomSize);
  b.sim = std::make_unique<platform::headless::SimSystem>(opts.touch ? 4 : 0, opts.display, workdir);
  b.scripted = std::make_unique<platform::headless::ScriptedDialogs>(*b.sim);
  // A script run in a real window draws on the real screen; headless, on the stand-in.
  platform::Services services{b.window.get(), b.scripted.get(), b.sim.get(),
                              b.window->headless() ? platform::headless::recording_screen_library()
                                                   : platform::installed_screen_library()};

  core::App app(services, workdir);
  app::register_program(app);
  app.start_pictures = pictures;
  app.engine.set_async_source([&] { return b.sim->take_async(); });
  app.engine.start(instance::kStartRoom);

  if (!opts.script.empty()) return run_script(app, b, opts.script, nullptr, out);

  // Headless without a script: the bundled demo.
  const std::string demo_file = platform::data_file("demo.script");
  std::ifstream demo(platform::path_of(demo_file));
  if (!demo) {
    err << "pictavine: cannot read the demo script " << demo_file << "\n";
    return 1;
  }
  std::stringstream text;
  text << demo.rdbuf();
  std::string t = text.str();
  int rc = run_script(app, b, "", &t, out);
  if (rc == 0)
    out << "pictavine: demo picture written to " << platform::join_path(workdir, "demo.png") << "\n";
  return rc;
}

}  // namespace app
