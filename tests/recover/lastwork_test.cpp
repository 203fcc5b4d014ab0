// The work survives the program's end: runs one after another in one working
// folder, each a scripted run as `pictavine --headless --script` makes it. The
// first works and ends with Backspace (or is killed); the next starts as any
// start does, offers the last work, and Ctrl+Z brings it back pixel for pixel.

#include "recover/lastwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/rooms.h"
#include "app/script.h"
#include "history/undo.h"
#include "platform/headless/headless.h"
#include "platform/headless/screen_recorder.h"
#include "platform/paths.h"
#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "test_app.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // the killed run: a process of its own
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "platform/desktop/process.h"
#endif

namespace fs = std::filesystem;

namespace {

// Two pictures of our own: a red-over-blue block and a green-to-blue square.
void write_pictures(const std::string& dir) {
  render::Bitmap tall(120, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      tall.at(x, y) = render::premultiply(render::rgba_from_colour(y < 40 ? 0x0000FF : 0xFF0000));
  ASSERT_TRUE(platform::write_png_file(platform::join_path(dir, "tall.png"), tall, tall.rect()));
  render::Bitmap square(60, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      square.at(x, y) = render::premultiply(render::rgba_from_colour(0x00C800 | (x * 4) << 16));
  ASSERT_TRUE(platform::write_png_file(platform::join_path(dir, "square.png"), square, square.rect()));
}

// One run of the program in `dir`, as the command line's scripted run makes it;
// the run's end (its Backspace, or the script's) comes when it goes.
struct ProgramRun {
  std::string dir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs dialogs{system};
  core::App app;
  std::ostringstream out;
  app::ScriptRunner runner{app, dialogs, system, out};

  explicit ProgramRun(const std::string& folder, bool touch = false, std::vector<std::string> pictures = {})
      : dir(folder),
        system(touch ? 4 : 0, {1024, 600}, folder),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            folder) {
    app::register_program(app);
    app.start_pictures = std::move(pictures);
    app.engine.set_async_source([this] { return system.take_async(); });
    app.engine.start("startroom");
  }
  void run(const std::string& text) { ASSERT_EQ(runner.run_text(text, dir), 0) << out.str() << "\n" << text; }
  render::Bitmap frame() { return app.engine.renderer().screen(); }
  recover::LastWork* lastwork() { return app.engine.find_as<recover::LastWork>("lastwork"); }
};

struct Folder {
  std::string dir = testing_app::temp_folder("lastwork");
  Folder() { write_pictures(dir); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(platform::path_of(dir), ec);
  }
  std::string path(const std::string& name) const { return platform::join_path(dir, name); }
  std::string record() const {
    std::ifstream in(platform::path_of(path(recover::kRecordFile)), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool has_record() const { return fs::exists(platform::path_of(path(recover::kRecordFile))); }
};

int differing(const render::Bitmap& a, const render::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

// A drag at a person's pace: pressed, moved in steps, released.
std::string drag(int x0, int y0, int x1, int y1) {
  std::string s = "mouse " + std::to_string(x0) + " " + std::to_string(y0) + "\npress left\nframes 3\n";
  for (int i = 1; i <= 8; ++i)
    s += "mouse " + std::to_string(x0 + (x1 - x0) * i / 8) + " " + std::to_string(y0 + (y1 - y0) * i / 8) +
         "\nframes 2\n";
  return s + "frames 5\nrelease left\nframes 5\n";
}

#define RIGHT "click @menuselect 140 16\nframes 6\n"
#define LEFT "click @menuselect 16 16\nframes 6\n"
#define MIDDLE "click @menuselect 60 16\nframes 11\n"
constexpr const char* kUndo = "keydown 17\nkey 90\nkeyup 17\n";
// Long enough for any notice to be gone.
constexpr const char* kQuiet = "frames 130\n";
// The pointer off the top bar, whose tooltips follow where it rests, not the work.
constexpr const char* kPointerAway = "mouse 1000 700\nframes 2\n";
// The work room, with the offer's time over.
constexpr const char* kPastTheOffer = "frames 340\n";
constexpr const char* kOffer = "Ctrl+Z brings back your last work";

// Two pictures loaded and moved, the foreground blurred and turned, the
// background colourised and saved, then stretched at its top edge with the
// baker's strip warped, and the work saved.
std::string full_work() {
  return std::string("frames 30\n") +
         "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n" +
         drag(512, 376, 470, 330) +
         "click @loader2 16 16\nframes 5\nanswer open square.png\nclick @camera 24 16\nframes 8\n" +
         drag(640, 420, 700, 460) +
         RIGHT MIDDLE
         "keydown 38\nframes 60\nkeyup 38\nframes 5\n"  // blur
         RIGHT RIGHT RIGHT MIDDLE
         "keydown 37\nframes 70\nkeyup 37\nframes 5\n"                       // turn
         "click @editpic1 16 16\nframes 6\n" RIGHT RIGHT RIGHT RIGHT MIDDLE  // the colorizer
         "expect exists colbnw\nkeydown 38\nframes 1\nkeyup 38\nframes 5\nkey 13\nframes 60\n"
         "expect file Colorized_A1.png\n" LEFT LEFT LEFT LEFT LEFT LEFT MIDDLE MIDDLE MIDDLE MIDDLE
         "expect stretchy = 3\nkeydown 40\nframes 40\nkeyup 40\nframes 5\n"
         "keydown 37\nframes 60\nkeyup 37\nframes 5\nexpect exists splitrap\n"
         "keydown 38\nframes 50\nkeyup 38\nframes 5\nexpect exists splitrap\n"
         "click @choosesaves 16 16\nframes 5\nanswer save work.png\nclick @camera 24 16\nframes 30\n"
         "expect file work.png\n" +
         kPointerAway + kQuiet;
}

// The program ends as Backspace ends it.
constexpr const char* kBackspace = "key 8\nframes 3\nexpect ended\n";

// The frame of a start with no record, once the offer's time would be over.
render::Bitmap start_frame() {
  Folder empty;
  ProgramRun r(empty.dir);
  r.run("lastwork\n" + std::string(kPastTheOffer));
  return r.frame();
}

TEST(LastWork, TheLastWorkComesBackPixelForPixelAsOneStep) {
  Folder f;
  render::Bitmap last;
  {
    ProgramRun first(f.dir);
    first.run("lastwork\n" + full_work());
    last = first.frame();
    first.run(kBackspace);
  }
  ASSERT_TRUE(f.has_record());
  ProgramRun next(f.dir);
  // The start is as any start, with the offer over it for about five seconds.
  next.run(std::string("lastwork\nframes 30\nexpect notice \"") + kOffer +
           "\"\nexpect lastwork.offered = 1\n" +
           "expect effect = 0\nexpect base_picture.sprite_width = 600\nframes 290\nexpect notice \"" +
           kOffer + "\"\nframes 20\nexpect missing notice\n");
  EXPECT_EQ(differing(next.frame(), start_frame()), 0);
  next.run(std::string(kPointerAway) + kUndo +
           "expect lastwork.offered = 0\nexpect history.steps = 1\nexpect history.undo_name = \"last work\"\n"
           "expect missing notice\nexpect effect = 2\nexpect exists splitrap\n");
  EXPECT_EQ(differing(next.frame(), last), 0);
  // The bring-back is one step: undone, the start's work is back (the menu's item stays).
  next.run(std::string(kUndo) +
           "expect notice \"Undone: last work\"\nexpect missing splitrap\nexpect bluron2 = 0\n"
           "expect base_picture.x = 512\nexpect base_picture.sprite_width = 600\n"
           "expect picture1.x = 640\nexpect picture1.angle = 0\nexpect picture1.sprite_width = 200\n");
}

TEST(LastWork, AGonePictureIsNamedAndTheRestComesBack) {
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run(
        "lastwork\nframes 30\n"
        "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n" +
        drag(512, 376, 470, 330) +
        "click @loader2 16 16\nframes 5\nanswer open square.png\nclick @camera 24 16\nframes 8\n" +
        drag(640, 420, 700, 460) + kBackspace);
  }
  fs::remove(platform::path_of(f.path("square.png")));
  ProgramRun next(f.dir);
  next.run(std::string("lastwork\nframes 30\nexpect notice \"") + kOffer +
           "; square.png is gone\"\nexpect lastwork.gone = \"square.png is gone\"\n" + kUndo +
           "expect notice \"square.png is gone\"\n"
           // The background as it was; the foreground where it was, with the start's picture.
           "expect base_picture.x = 470\nexpect base_picture.sprite_width = 120\n"
           "expect picture1.x = 700\nexpect picture1.y = 460\nexpect picture1.sprite_width = 200\n"
           "expect history.undo_name = \"last work\"\n");
}

struct OtherStep {
  const char* label;
  const char* action;  // after the offer is shown
  bool drops;          // a step of the work: the offer goes
};

const OtherStep kOtherSteps[] = {
    {"drag", "mouse 512 376\npress left\nframes 3\nmouse 530 390\nframes 5\nrelease left\nframes 3\n", true},
    {"blur_switch", RIGHT MIDDLE, true},
    {"drop", "drop square.png\nframes 3\n", true},
    {"menu_step", RIGHT RIGHT, false},
    {"edited_layer", "click @editpic2 16 16\nframes 6\n", false},
    {"redo_with_nothing_to_redo", "keydown 17\nkey 89\nkeyup 17\nframes 3\n", false},
};

class LastWorkOffer : public ::testing::TestWithParam<OtherStep> {};

TEST_P(LastWorkOffer, OnlyASteptOfTheWorkDropsIt) {
  const OtherStep& c = GetParam();
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run(
        "lastwork\nframes 30\n"
        "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n" +
        drag(512, 376, 470, 330) + kBackspace);
  }
  const std::string record = f.record();
  ProgramRun next(f.dir);
  next.run(std::string("lastwork\nframes 30\n") + c.action);
  if (c.drops) {
    next.run("expect lastwork.offered = 0\nexpect history.steps = 1\n" + std::string(kUndo) +
             "expect base_picture.sprite_width = 600\nexpect history.steps = 0\n");
    // The record is this run's work from the step on.
    EXPECT_NE(f.record(), record);
  } else {
    next.run(
        "expect lastwork.offered = 1\n" + std::string(kUndo) +
        "expect base_picture.x = 470\nexpect base_picture.sprite_width = 120\nexpect history.steps = 1\n");
  }
}

INSTANTIATE_TEST_SUITE_P(LastWork, LastWorkOffer, ::testing::ValuesIn(kOtherSteps),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LastWork, HeadlessRunsLeaveTheRecordAlone) {
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run("frames 30\n" + drag(512, 376, 470, 330) + "expect history.steps = 1\n" + kBackspace);
  }
  EXPECT_FALSE(f.has_record());
  {
    ProgramRun first(f.dir);
    first.run("lastwork\nframes 30\n" + drag(512, 376, 470, 330) + kBackspace);
  }
  const std::string record = f.record();
  ASSERT_FALSE(record.empty());
  ProgramRun next(f.dir);
  // No offer, and Ctrl+Z has nothing to undo; the steps leave the record as it was.
  next.run(std::string("frames 30\nexpect missing notice\nexpect lastwork.offered = 0\n") + kUndo +
           "expect notice \"Nothing to undo\"\n" + drag(512, 376, 600, 400) + "expect history.steps = 1\n");
  EXPECT_EQ(f.record(), record);
}

TEST(LastWork, AScriptAsksForTheRecordFromItsLineOn) {
  Folder f;
  ProgramRun r(f.dir);
  r.run("frames 30\n" + drag(512, 376, 470, 330) + "expect history.steps = 1\n");
  EXPECT_FALSE(f.has_record());
  r.run("lastwork\n" + drag(470, 330, 500, 350) + "expect history.steps = 2\n");
  ASSERT_TRUE(f.has_record());
  EXPECT_NE(f.record().find("\nbackground 500 350 "), std::string::npos) << f.record();
}

TEST(LastWork, WorkUndoneToTheStartIsNoOffer) {
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run("lastwork\nframes 30\n" + drag(512, 376, 470, 330) + kUndo + "expect history.steps = 0\n" +
              kBackspace);
  }
  ASSERT_TRUE(f.has_record());
  ProgramRun next(f.dir);
  next.run("lastwork\nframes 30\nexpect lastwork.offered = 0\nexpect missing notice\n");
}

TEST(LastWork, AStartWithPicturesBeginsNewWork) {
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run("lastwork\nframes 30\n" + drag(512, 376, 470, 330) + kBackspace);
  }
  ProgramRun next(f.dir, false, {f.path("square.png")});
  next.run("lastwork\nframes 30\nexpect lastwork.offered = 0\nexpect base_picture.sprite_width = 60\n");
  EXPECT_NE(f.record().find("square.png"), std::string::npos) << f.record();
}

TEST(LastWork, ARecordedRunWritesButOffersNothing) {
  Folder f;
  {
    ProgramRun first(f.dir);
    first.run("lastwork\nframes 30\n" + drag(512, 376, 470, 330) + kBackspace);
  }
  const std::string record = f.record();
  ProgramRun next(f.dir);
  next.app.keep_work = core::KeepWork::Write;
  next.run("frames 30\nexpect lastwork.offered = 0\n" + drag(512, 376, 600, 420));
  EXPECT_NE(f.record(), record);
}

TEST(LastWork, TheTouchVariantTakesATwoFingerTap) {
  Folder f;
  {
    ProgramRun first(f.dir, true);
    first.run("lastwork\nframes 30\n" + drag(512, 376, 470, 330) + "expect base_picture.x = 470\n" +
              kBackspace);
  }
  ProgramRun next(f.dir, true);
  next.run(
      "lastwork\nframes 30\nexpect notice \"Tap with two fingers to bring back your last work\"\n"
      "tap 2\nframes 2\nexpect base_picture.x = 470\nexpect history.undo_name = \"last work\"\n"
      "tap 2\nframes 2\nexpect base_picture.x = 512\n");
}

TEST(LastWork, ARecordThatCannotBeWrittenSaysSoOnce) {
  Folder f;
  // A folder in the record's place cannot be replaced by a file.
  fs::create_directory(platform::path_of(f.path(recover::kRecordFile)));
  ProgramRun r(f.dir);
  r.run("lastwork\nframes 30\nexpect lastwork.offered = 0\n" + drag(512, 376, 470, 330) +
        "frames 1\nexpect notice \"Could not save lastwork.txt: is a folder\"\n" + kQuiet +
        drag(470, 330, 500, 350) + "frames 1\nexpect missing notice\nexpect history.steps = 2\n");
  EXPECT_TRUE(fs::is_directory(platform::path_of(f.path(recover::kRecordFile))));
}

TEST(LastWork, ADamagedRecordIsLeftAsItWas) {
  Folder f;
  const std::string damaged = "pictavine-last-work 1\npicture 1 file 99999:x";
  std::ofstream(platform::path_of(f.path(recover::kRecordFile)), std::ios::binary) << damaged;
  ProgramRun r(f.dir);
  r.run(std::string("lastwork\nframes 30\nexpect lastwork.offered = 0\n") + kUndo +
        "expect notice \"Nothing to undo\"\n");
  EXPECT_EQ(f.record(), damaged);
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The program killed with SIGKILL right after a step: its record holds that step.
TEST(LastWork, AKilledRunLeavesItsLastStep) {
  Folder f;
  const std::string script = f.path("work.script");
  std::ofstream(script)
      << "lastwork\nframes 30\n"
         "click @loader 16 16\nframes 5\nanswer open tall.png\nclick @camera 24 16\nframes 8\n"
      << drag(512, 376, 470, 330) << RIGHT MIDDLE << kPointerAway
      << "keydown 38\nframes 60\nkeyup 38\nframes 1\n"
      << "shot last.png\nframes 2000000000\n";
  pid_t pid = 0;
  ASSERT_EQ(
      platform::desktop::spawn({PICTAVINE_BINARY, "--headless", "--script", script, "--workdir", f.dir}, pid),
      0);
  // The shot is taken a frame after the step: the program goes at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(f.path("last.png")) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself";
  std::optional<render::Bitmap> last = platform::load_image_file(f.path("last.png"));
  ASSERT_TRUE(last);

  ProgramRun next(f.dir);
  next.run(std::string("lastwork\nframes 30\nexpect lastwork.offered = 1\n") + kPointerAway + kUndo +
           "expect bluron = 1\nexpect base_picture.x = 470\nexpect effect = 1\n");
  EXPECT_EQ(differing(next.frame(), *last), 0);
  // No temporaries of the writes stay beside the record.
  for (const auto& e : fs::directory_iterator(f.dir))
    EXPECT_FALSE(e.path().filename().string().starts_with(".pictavine-")) << e.path();
}
#endif

}  // namespace
