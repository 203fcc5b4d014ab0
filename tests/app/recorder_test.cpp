// Recorded runs: the script a recording writes, and a recorded piece of work
// replayed in a fresh program to the same frames, the same state and the same
// saved file.

#include "app/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/rooms.h"
#include "app/script.h"
#include "app/state_access.h"
#include "history/undo.h"
#include "platform/headless/screen_recorder.h"
#include "platform/keys.h"
#include "platform/picture_files.h"
#include "render/image_io.h"
#include "test_app.h"

using app::Recorder;
using platform::InputEvent;
using Kind = platform::InputEvent::Kind;
namespace fs = std::filesystem;

TEST(Recorder, WordsReadBackAsWritten) {
  struct Case {
    std::string text;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {"/tmp/a.png", "/tmp/a.png"},
      {"/tmp/my pictures/a.png", "\"/tmp/my pictures/a.png\""},
      {"#5", "\"#5\""},
      {"", "\"\""},
      {"12", "12"},
      {"say\"hi", "say\"hi"},     // a quote inside a bare word is a letter
      {"\"hi", std::nullopt},     // a word cannot start with one
      {"a \"b\"", std::nullopt},  // nor hold one with blanks
      {"two\nlines", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::script_word(c.text), c.word) << c.text;
    if (!c.word) continue;
    std::vector<app::Word> words;
    ASSERT_TRUE(app::split_words("type " + *c.word, words)) << c.text;
    ASSERT_EQ(words.size(), 2u) << c.text;
    EXPECT_EQ(words[1].text, c.text);
  }
}

// Taps of several fingers replay as they came; a count no script may tap is left out, so the
// recording still runs. A press taken back by a second finger replays as one.
TEST(Recorder, FingerTapsAreWrittenWhenAScriptMayTapThem) {
  std::ostringstream out;
  Recorder rec(out);
  rec.end_frame();
  for (int fingers : {2, 3, 1, 11}) rec.note_event(InputEvent{Kind::Tap, fingers, 0, 0, {}});
  rec.note_event(InputEvent{Kind::CancelPress, 0, 0, 0, {}});
  rec.end_frame();
  rec.finish();
  const std::string text = out.str();
  EXPECT_NE(text.find("\ntap 2\ntap 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntakeback\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("tap 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("tap 11\n"), std::string::npos) << text;
  testing_app::TestApp t(true, {1024, 600});
  std::ostringstream log;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, log);
  t.start();
  EXPECT_EQ(runner.run_text(text, t.workdir), 0) << log.str() << text;
}

TEST(Recorder, WritesEachFramesInputBeforeTheFrameThatSeesIt) {
  std::ostringstream out;
  Recorder rec(out);
  auto ev = [](Kind k, int code, int x, int y, std::string text = "") {
    return InputEvent{k, code, x, y, text};
  };
  for (int i = 0; i < 3; ++i) rec.end_frame();
  // Several moves between frames: only the last one counts.
  rec.note_event(ev(Kind::PointerMove, 0, 5, 5));
  rec.note_event(ev(Kind::PointerMove, 0, 10, 20));
  rec.end_frame();
  // A press where the pointer already is needs no move; a release elsewhere does.
  rec.note_event(ev(Kind::ButtonDown, 0, 10, 20));
  rec.note_answer("open", "/tmp/p q.png");
  rec.end_frame();
  rec.end_frame();
  rec.note_event(ev(Kind::ButtonUp, 0, 12, 20));
  rec.note_event(ev(Kind::KeyDown, '7', 0, 0));
  rec.note_event(ev(Kind::Text, 0, 0, 0, "7"));
  rec.note_event(ev(Kind::KeyUp, '7', 0, 0));
  rec.note_event(ev(Kind::ButtonDown, 1, 12, 20));
  rec.note_event(ev(Kind::Quit, 0, 0, 0));
  rec.end_frame();
  rec.note_answer("save", "");
  rec.note_event(ev(Kind::Drop, 0, 0, 0, "/tmp/d.png"));
  rec.end_frame();
  rec.end_frame();
  rec.end_frame();
  rec.finish();
  EXPECT_EQ(out.str(),
            "frames 3\n"
            "mouse 10 20\n"
            "frames 1\n"
            "press left\n"
            "answer open \"/tmp/p q.png\"\n"
            "frames 2\n"
            "mouse 12 20\n"
            "release left\n"
            "keydown 55\n"
            "type 7\n"
            "keyup 55\n"
            "press right\n"
            "frames 1\n"
            "answer save cancel\n"
            "drop /tmp/d.png\n"
            "frames 3\n");
}

TEST(Recorder, TheFileAppearsWholeOrNotAtAll) {
  std::string dir = testing_app::temp_folder("record");
  const std::string path = dir + "/work.script";
  std::ofstream(path) << "frames 1\n";
  {
    app::RecordFile file(path);
    ASSERT_TRUE(file.ok(nullptr));
    file.stream() << "frames 2\n";
    // Not committed (the program stopped early): the earlier recording stays.
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "frames 1\n");
  {
    app::RecordFile file(path);
    file.stream() << "frames 3\n";
    EXPECT_TRUE(file.commit(nullptr));
  }
  std::ifstream again(path);
  std::string now((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(now, "frames 3\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
  // A folder that does not exist cannot take one.
  app::RecordFile nowhere(dir + "/no/such/folder/x.script");
  std::string why;
  EXPECT_FALSE(nowhere.ok(&why));
  EXPECT_NE(why.find("cannot write"), std::string::npos);
  fs::remove_all(dir);
}

namespace {

// A program whose input and dialog answers are recorded as a window run records them.
struct LiveRun {
  std::string workdir;
  platform::headless::HeadlessWindow window{{core::kRoomWidth, core::kRoomHeight}};
  platform::headless::SimSystem system;
  platform::headless::ScriptedDialogs answers{system};
  std::ostringstream text;
  Recorder recorder{text};
  app::RecordingDialogs dialogs{answers, recorder};
  core::App app;
  std::vector<render::Bitmap> shown;

  explicit LiveRun(const std::string& dir)
      : workdir(dir),
        system(0, {1280, 800}, dir),
        app(platform::Services{&window, &dialogs, &system, platform::headless::recording_screen_library()},
            dir) {
    app::register_program(app);
    app.engine.set_async_source([this] { return system.take_async(); });
    app.engine.start("startroom");
  }
  void queue(InputEvent e) {
    app.engine.input().queue(e);
    recorder.note_event(e);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      app.engine.run_frame();
      recorder.end_frame();
      shown.push_back(app.engine.renderer().screen());
    }
  }
  void move(int x, int y, int n = 1) {
    queue({Kind::PointerMove, 0, x, y, {}});
    frames(n);
  }
  void button(bool down, int x, int y, int n = 1) {
    queue({down ? Kind::ButtonDown : Kind::ButtonUp, 0, x, y, {}});
    frames(n);
  }
  // A click held for a few frames, as a person clicks.
  void click(int x, int y) {
    move(x, y, 2);
    button(true, x, y, 6);
    button(false, x, y, 8);
  }
  // Blur switched on from the menu, then Up held for a while.
  void blur_held_up() {
    click(334, 16);
    click(244, 16);
    queue({Kind::KeyDown, keys::kUp, 0, 0, {}});
    frames(40);
    queue({Kind::KeyUp, keys::kUp, 0, 0, {}});
    frames(5);
  }
};

// A fresh program in a recording's folder, there until the test has read what it saved.
struct Replay {
  testing_app::TestApp program;
  explicit Replay(const std::string& dir) : program(false, {1280, 800}, dir) { program.start(); }
  // Runs `recorded` to its end and expects the live run's frames one by one and its state.
  void expect_same_as(const std::string& recorded, const std::vector<render::Bitmap>& live_frames,
                      const std::string& live_dump) {
    std::vector<render::Bitmap> frames;
    std::ostringstream out;
    app::ScriptRunner runner(program.app, program.dialogs, program.system, out);
    runner.set_after_frame([&] { frames.push_back(program.app.engine.renderer().screen()); });
    ASSERT_EQ(runner.run_text(recorded, program.workdir), 0) << out.str() << "\n" << recorded;
    ASSERT_EQ(frames.size(), live_frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      ASSERT_TRUE(frames[i] == live_frames[i]) << "frame " << i << " differs";
    EXPECT_EQ(app::dump_json(program.app), live_dump);
  }
};

}  // namespace

TEST(Recorder, RecordedWorkReplaysToTheSameFramesAndTheSameFile) {
  std::string dir = testing_app::temp_folder("replay");
  const std::string photo = dir + "/photo.png", saved = dir + "/work.png";
  render::Bitmap pic(240, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x)
      pic.set(x, y,
              {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x ^ y),
               255});
  ASSERT_TRUE(platform::write_png_file(photo, pic, pic.rect()));

  std::string recorded, live_dump, saved_bytes;
  std::vector<render::Bitmap> live_frames;
  {
    LiveRun live(dir);
    live.frames(30);
    live.answers.queue(platform::headless::ScriptedDialogs::Kind::Open, {false, {photo}});
    live.click(16, 16);  // load the background
    live.click(72, 48);  // its single-picture button: the dialog answers photo.png
    // A drag over a few seconds, several moves between some frames.
    live.move(500, 380, 3);
    live.button(true, 500, 380, 4);
    for (int i = 1; i <= 20; ++i) {
      live.queue({Kind::PointerMove, 0, 500 + i * 3 - 1, 380 + i, {}});
      live.move(500 + i * 3, 380 + i * 2, 3);
    }
    live.button(false, 560, 420, 5);
    // Blur on, Up held for a while; a digit typed with its key down for several frames.
    live.blur_held_up();
    live.queue({Kind::KeyDown, '4', 0, 0, {}});
    live.queue({Kind::Text, 0, 0, 0, "4"});
    live.frames(6);
    live.queue({Kind::KeyUp, '4', 0, 0, {}});
    live.frames(3);
    // A tap that goes down and up between two frames.
    live.queue({Kind::ButtonDown, 0, 900, 600, {}});
    live.queue({Kind::ButtonUp, 0, 900, 600, {}});
    live.frames(4);
    // Save both layers: the dialog answers work.png.
    live.click(160, 16);
    live.answers.queue(platform::headless::ScriptedDialogs::Kind::Save, {false, {saved}});
    live.click(40, 49);
    live.frames(30);
    live.recorder.finish();
    recorded = live.text.str();
    live_dump = app::dump_json(live.app);
    live_frames = std::move(live.shown);
    std::ifstream in(saved, std::ios::binary);
    saved_bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(saved_bytes.empty()) << "the live run saved nothing";
  EXPECT_NE(recorded.find("answer open " + photo), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("answer save " + saved), std::string::npos) << recorded;
  fs::remove(saved);

  // The replay: a fresh program in the same folder, the recording as its script.
  Replay replay(dir);
  ASSERT_NO_FATAL_FAILURE(replay.expect_same_as(recorded, live_frames, live_dump));
  std::ifstream in(saved, std::ios::binary);
  std::string replayed((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(replayed, saved_bytes) << "the replay saved another file";
}

TEST(Recorder, ScriptsReplayHeldTypingAndDropsAsTheWindowSawThem) {
  testing_app::TestApp t;
  t.start_work_room();
  render::Bitmap pic(64, 48);
  pic.fill(0x0000FF);
  ASSERT_TRUE(platform::write_png_file(t.workdir + "/dropped.png", pic, pic.rect()));
  std::ostringstream out;
  app::ScriptRunner runner(t.app, t.dialogs, t.system, out);
  // The key that types stays down as long as the window saw it down; the
  // text arrives once; a dropped file's path is read from the script's folder.
  ASSERT_EQ(runner.run_text("keydown 52\ntype 4\nframes 3\ndrop dropped.png\nframes 1\n", t.workdir), 0)
      << out.str();
  EXPECT_TRUE(t.app.engine.input().key_held('4'));
  EXPECT_EQ(t.app.engine.input().typed_text(), "4");
  EXPECT_EQ(t.st().pic2, t.workdir + "/dropped.png");
  // With no key held, typing still taps the characters' keys.
  ASSERT_EQ(runner.run_text("keyup 52\ntype 5\nframes 1\n", t.workdir), 0) << out.str();
  EXPECT_TRUE(t.app.engine.input().key_pressed('5'));
  ASSERT_EQ(runner.run_text("frames 2\n", t.workdir), 0);
  EXPECT_FALSE(t.app.engine.input().key_held('5'));
}

TEST(Recorder, UndoAndRedoReplayToTheSameFrames) {
  std::string dir = testing_app::temp_folder("replay-undo");
  std::string recorded, live_dump;
  std::vector<render::Bitmap> live_frames;
  // Ctrl held, the letter tapped over a few frames, as a person presses them.
  auto chord = [](LiveRun& live, int letter) {
    live.queue({Kind::KeyDown, keys::kCtrl, 0, 0, {}});
    live.frames(3);
    live.queue({Kind::KeyDown, letter, 0, 0, {}});
    live.frames(6);
    live.queue({Kind::KeyUp, letter, 0, 0, {}});
    live.frames(2);
    live.queue({Kind::KeyUp, keys::kCtrl, 0, 0, {}});
    live.frames(10);
  };
  {
    LiveRun live(dir);
    live.frames(30);
    live.move(512, 376, 3);
    live.button(true, 512, 376, 4);
    for (int i = 1; i <= 10; ++i) live.move(512 + i * 4, 376 + i * 2, 3);
    live.button(false, 552, 396, 5);
    live.blur_held_up();
    chord(live, 'Z');
    chord(live, 'Z');
    chord(live, 'Y');
    live.frames(30);
    live.recorder.finish();
    recorded = live.text.str();
    live_dump = app::dump_json(live.app);
    live_frames = std::move(live.shown);
    EXPECT_EQ(live.app.engine.find("base_picture")->x, 552);
    // Drag and blur switch done, the blur's step undone and left to redo.
    auto* h = live.app.engine.find_as<history::Undo>("history");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->steps, 2);
    EXPECT_EQ(h->redo_steps, 1);
  }
  EXPECT_NE(recorded.find("keydown 17"), std::string::npos) << recorded;
  Replay(dir).expect_same_as(recorded, live_frames, live_dump);
}
