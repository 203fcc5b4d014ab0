// Batch runs as users start them: the real program with --each, its outputs
// against separate headless runs, its refusals, its progress line in a
// terminal, and Ctrl+C in the middle of a batch.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/picture_files.h"
#include "test_app.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Blur on at a middle strength, both layers saved through the save dialog.
constexpr const char* kBlurAndSave =
    "frames 30\n"
    "click @menuselect 150 16\n"
    "frames 5\n"
    "click @menuselect 60 16\n"
    "frames 5\n"
    "key 38 40\n"
    "click @choosesaves 16 16\n"
    "frames 5\n"
    "answer save work.png\n"
    "click @camera 40 16\n"
    "frames 3\n";

struct Outcome {
  int rc = -1;
  std::string err;
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<char*> argv_of(std::string& bin, std::vector<std::string>& args) {
  std::vector<char*> argv{bin.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Starts the program with its standard error in `err_path` (or on `err_fd`).
pid_t start(std::vector<std::string> args, const std::string& err_path, int err_fd = -1) {
  std::string bin = PICTAVINE_BINARY;
  auto argv = argv_of(bin, args);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (err_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Outcome run(const std::string& dir, std::vector<std::string> args) {
  const std::string err = dir + "/stderr.txt";
  Outcome o;
  o.rc = finish(start(std::move(args), err));
  o.err = read_text(err);
  return o;
}

// A picture of its own for every seed: stripes and a gradient, so a shift,
// a swap or another picture's pixels show.
void write_picture(const std::string& path, int w, int h, int seed) {
  render::Bitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.set(
          x, y,
          {static_cast<std::uint8_t>((x * 255 / w + seed * 60) % 256), static_cast<std::uint8_t>(y * 255 / h),
           static_cast<std::uint8_t>(((x + seed * 7) / 16 + y / 16) % 2 ? 230 : 30), 255});
  ASSERT_TRUE(platform::write_png_file(path, b, b.rect()));
}

void expect_same_pixels(const std::string& a, const std::string& b) {
  auto pa = platform::load_image_file(a), pb = platform::load_image_file(b);
  ASSERT_TRUE(pa) << a;
  ASSERT_TRUE(pb) << b;
  ASSERT_EQ(pa->width(), pb->width()) << a;
  ASSERT_EQ(pa->height(), pb->height()) << a;
  int differ = 0;
  for (int y = 0; y < pa->height(); ++y)
    for (int x = 0; x < pa->width(); ++x) differ += !(pa->get(x, y) == pb->get(x, y));
  EXPECT_EQ(differ, 0) << a << " and " << b << " differ";
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Folder {
  std::string dir = testing_app::temp_folder("batch");
  ~Folder() { fs::remove_all(dir); }
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
};

}  // namespace

TEST(BatchRun, EachPictureGivesTheFileASeparateRunGivesAndABrokenOneIsReported) {
  Folder f;
  std::ofstream(f / "work.script") << kBlurAndSave;
  struct Picture {
    std::string name;
    int w, h;
  };
  const Picture pictures[] = {{"wide.png", 420, 180}, {"tall.png", 150, 400}, {"small.png", 64, 48}};
  std::vector<std::string> args{"--each"};
  for (int k = 0; k < 3; ++k) {
    write_picture(f / pictures[k].name, pictures[k].w, pictures[k].h, k);
    args.push_back(f / pictures[k].name);
  }
  std::ofstream(f / "broken.png") << "\x89PNG\r\n\x1a\n not really";
  args.insert(args.begin() + 2, f / "broken.png");
  args.insert(args.end(), {"--script", f / "work.script", "--workdir", f / "runs"});

  for (const Picture& p : pictures) {
    const std::string alone = f / ("alone-" + p.name);
    fs::create_directories(alone);
    std::ofstream(alone + "/work.script") << kBlurAndSave;
    const Outcome one =
        run(f.dir, {"--headless", "--workdir", alone, "--script", alone + "/work.script", f / p.name});
    ASSERT_EQ(one.rc, 0) << one.err;
  }
  // A copy of the program for every picture, then one copy running all of them
  // in turn, the broken one among them: each run starts as afresh as a run alone.
  for (const std::string jobs : {"4", "1"}) {
    SCOPED_TRACE("--jobs " + jobs);
    const std::string out = f / ("out" + jobs);
    std::vector<std::string> batch_args = args;
    batch_args.insert(batch_args.end(), {"--out", out, "--jobs", jobs});
    const Outcome batch = run(f.dir, batch_args);
    EXPECT_EQ(batch.rc, 1) << batch.err;
    EXPECT_NE(batch.err.find("failed " + (f / "broken.png") + ": Could not open broken.png"),
              std::string::npos)
        << batch.err;
    EXPECT_NE(batch.err.find("3 of 4 pictures done, 1 failed"), std::string::npos) << batch.err;
    EXPECT_EQ(files_in(out), (std::vector<std::string>{"small.png", "tall.png", "wide.png"}));
    // No run's working folder is left behind.
    EXPECT_TRUE(files_in(f / "runs").empty());
    for (const Picture& p : pictures)
      expect_same_pixels(out + "/" + p.name, f / ("alone-" + p.name) + "/work.png");
  }
}

// The copies the batch started, by their process ids.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) out.push_back(child);
  }
  return out;
}

// A copy that dies in the middle of a run (as one would when a decoder crashes)
// takes only that run's picture with it: the pictures it had still to run go to another.
TEST(BatchRun, ACopyThatDiesFailsOnlyThePictureItWasRunning) {
  Folder f;
  std::string slow = kBlurAndSave;
  slow.replace(slow.find("key 38 40"), 9, "key 38 200\nkey 40 200");
  std::ofstream(f / "slow.script") << slow;
  std::vector<std::string> args{"--script", f / "slow.script", "--out", f / "out", "--jobs", "1", "--each"};
  constexpr int kPictures = 8;
  for (int k = 0; k < kPictures; ++k) {
    write_picture(f / ("p" + std::to_string(k) + ".png"), 500, 400, k);
    args.push_back(f / ("p" + std::to_string(k) + ".png"));
  }
  const pid_t pid = start(args, f / "stderr.txt");
  ASSERT_GT(pid, 0);
  // One copy runs them in turn: once the first is done, it is in a later one.
  for (int i = 0; i < 3000 && read_text(f / "stderr.txt").find("done ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<pid_t> copies = children_of(pid);
  ASSERT_EQ(copies.size(), 1u) << read_text(f / "stderr.txt");
  kill(copies[0], SIGKILL);
  EXPECT_EQ(finish(pid), 1);
  const std::string err = read_text(f / "stderr.txt");
  const std::size_t at = err.find("pictavine: failed ");
  ASSERT_NE(at, std::string::npos) << err;
  const std::string line = err.substr(at, err.find('\n', at) - at);
  EXPECT_NE(line.find(": ended by signal 9"), std::string::npos) << err;
  EXPECT_NE(err.find(std::to_string(kPictures - 1) + " of " + std::to_string(kPictures) +
                     " pictures done, 1 failed"),
            std::string::npos)
      << err;
  // Every other picture has its output, the one that failed none.
  const auto outputs = files_in(f / "out");
  EXPECT_EQ(outputs.size(), static_cast<std::size_t>(kPictures - 1)) << err;
  for (const std::string& name : outputs) EXPECT_EQ(line.find("/" + name + ":"), std::string::npos) << err;
}

TEST(BatchRun, OutputsAreNamedAfterTheirPictureAndNeverReplaceAFileUnlessAsked) {
  Folder f;
  // Two saves in one run: the second gets "-2".
  std::ofstream(f / "twice.script") << kBlurAndSave << "frames 150\n"
                                    << "click @choosesaves 16 16\nframes 5\nanswer save again.png\n"
                                       "click @camera 40 16\nframes 3\n";
  write_picture(f / "a.png", 200, 120, 1);
  fs::create_directories(f / "sub");
  write_picture(f / "sub/b.png", 90, 160, 2);
  const std::vector<std::string> common{"--script", f / "twice.script", "--out", f / "out"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    return args;
  };
  Outcome first = run(f.dir, with({"--jobs", "2", "--each", f / "a.png", f / "sub/b.png"}));
  ASSERT_EQ(first.rc, 0) << first.err;
  const int b_width = platform::load_image_file(f / "out/b.png")->width();
  EXPECT_EQ(files_in(f / "out"), (std::vector<std::string>{"a-2.png", "a.png", "b-2.png", "b.png"}));

  // A file already there stays as it was, and the picture counts as not done.
  ASSERT_TRUE(platform::write_file_atomically(f / "out/a.png", "mine", 4));
  Outcome again = run(f.dir, with({"--each", f / "a.png"}));
  EXPECT_EQ(again.rc, 1) << again.err;
  EXPECT_NE(again.err.find("out/a.png exists already (--overwrite replaces it)"), std::string::npos)
      << again.err;
  EXPECT_EQ(read_text(f / "out/a.png"), "mine");
  Outcome replaced = run(f.dir, with({"--overwrite", "--each=" + (f / "a.png")}));
  EXPECT_EQ(replaced.rc, 0) << replaced.err;
  EXPECT_TRUE(platform::load_image_file(f / "out/a.png"));

  // Two pictures of one name in one batch: the one done later may not replace the other's output.
  write_picture(f / "b.png", 50, 50, 3);
  Outcome same = run(f.dir, with({"--overwrite", "--jobs", "1", "--each", f / "sub/b.png", f / "b.png"}));
  EXPECT_EQ(same.rc, 1) << same.err;
  EXPECT_NE(same.err.find("is the output of another picture of the same name"), std::string::npos)
      << same.err;
  EXPECT_EQ(platform::load_image_file(f / "out/b.png")->width(), b_width);
}

TEST(BatchRun, TheBackgroundALoadBarOpensIsTheRunsPicture) {
  Folder f;
  // As a recording has it: the load bar opens another picture, which each run replaces by its own;
  // the foreground named on the command line is the same for every run.
  write_picture(f / "recorded.png", 300, 200, 0);
  write_picture(f / "mine.png", 160, 100, 4);
  write_picture(f / "logo.png", 40, 30, 5);
  std::ofstream(f / "load.script") << "frames 30\n"
                                      "click @loader 16 16\n"
                                      "answer open recorded.png\n"
                                      "click @camera 72 16\n"
                                      "frames 5\n"
                                      "click @choosesaves 16 16\nframes 5\nanswer save work.png\n"
                                      "click @camera 40 16\nframes 3\n";
  Outcome batch = run(
      f.dir, {"--each", f / "mine.png", "--script", f / "load.script", "--out", f / "out", f / "logo.png"});
  ASSERT_EQ(batch.rc, 0) << batch.err;
  const Outcome recorded = run(f.dir, {"--headless", "--workdir", f / "w", "--script", f / "load.script",
                                       f / "recorded.png", f / "logo.png"});
  ASSERT_EQ(recorded.rc, 0) << recorded.err;
  const int recorded_width = platform::load_image_file(f / "work.png")->width();
  // The same work with mine.png wherever recorded.png was.
  std::string text = read_text(f / "load.script");
  text.replace(text.find("recorded.png"), 12, "mine.png");
  std::ofstream(f / "mine.script") << text;
  ASSERT_EQ(run(f.dir, {"--headless", "--workdir", f / "w2", "--script", f / "mine.script", f / "mine.png",
                        f / "logo.png"})
                .rc,
            0);
  expect_same_pixels(f / "out/mine.png", f / "work.png");
  EXPECT_NE(platform::load_image_file(f / "out/mine.png")->width(), recorded_width);
}

TEST(BatchRun, WrongBatchesAreRefusedBeforeAnyRun) {
  Folder f;
  write_picture(f / "a.png", 20, 20, 0);
  std::ofstream(f / "bad.script") << "frames 30\nwobble 3\n";
  std::ofstream(f / "quiet.script") << "frames 40\n";
  std::ofstream(f / "wrong.script") << "frames 30\nexpect effect = 5\n";
  struct Case {
    std::vector<std::string> args;
    int rc;
    std::string says;
  };
  const Case cases[] = {
      {{"--each", f / "a.png", "--out", f / "out"}, 2, "--each needs --script"},
      {{"--each", f / "a.png", "--script", f / "quiet.script"}, 2, "--each needs --out"},
      {{"--each", "--script", f / "quiet.script", "--out", f / "out"},
       2,
       "--each needs at least one picture"},
      {{"--out", f / "out", "--headless"}, 2, "go with --each"},
      {{"--each", f / "a.png", "--script", f / "none.script", "--out", f / "out"},
       2,
       "cannot read the script"},
      {{"--each", f / "a.png", "--script", f / "bad.script", "--out", f / "out"},
       2,
       "the script is malformed"},
      {{"--each", f / "a.png", "--script", f / "quiet.script", "--out", f / "out"},
       1,
       "the script saved no picture"},
      {{"--each", f / "a.png", "--script", f / "quiet.script", "--out", f / "a.png"},
       1,
       "cannot use the folder"},
      // A run whose expectation fails is not done, with the script's own words.
      {{"--each", f / "a.png", "--script", f / "wrong.script", "--out", f / "out"},
       1,
       "failed " + (f / "a.png") + ": script line 2: failed: effect = 5 (seen: 0)"},
      // A foreground that does not load would leave every output without it.
      {{"--each", f / "a.png", "--script", f / "quiet.script", "--out", f / "out", f / "logo.png"},
       1,
       "failed " + (f / "a.png") + ": Could not open logo.png"},
      {{"--each", f / "a.png", "--jobs", "0", "--script", f / "quiet.script", "--out", f / "out"},
       2,
       "--jobs takes a whole number"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(f.dir, c.args);
    EXPECT_EQ(o.rc, c.rc) << c.says << "\n" << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(f / "out") && !files_in(f / "out").empty());
}

TEST(BatchRun, ATerminalSeesAProgressLineAndTheSummary) {
  Folder f;
  std::ofstream(f / "work.script") << kBlurAndSave;
  std::vector<std::string> args{"--script", f / "work.script", "--out", f / "out", "--jobs", "2", "--each"};
  for (int k = 0; k < 4; ++k) {
    write_picture(f / ("p" + std::to_string(k) + ".png"), 100 + 30 * k, 80, k);
    args.push_back(f / ("p" + std::to_string(k) + ".png"));
  }
  std::ofstream(f / "broken.png") << "no picture";
  args.push_back(f / "broken.png");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = start(args, "", slave);
  close(slave);
  std::string seen;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
    seen.append(buf, n);  // EIO once the program is gone
  close(master);
  EXPECT_EQ(finish(pid), 1) << seen;
  // The line is redrawn in place; a failure is a line of its own above it.
  EXPECT_NE(seen.find("\rpictavine: 1/5 done, 0 failed, "), std::string::npos) << seen;
  EXPECT_NE(seen.find("\rpictavine: 4/5 done, 1 failed, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" pictures/s, "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" left"), std::string::npos) << seen;
  // A failure's line first blanks the progress line out.
  EXPECT_NE(seen.find("   \rpictavine: failed " + (f / "broken.png")), std::string::npos) << seen;
  EXPECT_NE(seen.find("pictavine: 4 of 5 pictures done, 1 failed"), std::string::npos) << seen;
  // Done pictures get no line of their own in a terminal.
  EXPECT_EQ(seen.find("done " + (f / "p0.png")), std::string::npos) << seen;
}

// Ctrl+C once: no new runs, the running ones finish. Twice: they are stopped too.
// Either way every file in DIR is a whole picture and no working folder stays.
TEST(BatchRun, CtrlCLeavesOnlyWholeFilesInTheOutputFolder) {
  for (int presses : {1, 2}) {
    Folder f;
    // Runs long enough that the batch is still busy when the signal comes: the blur
    // strength goes down and up again, every step a new blur of the whole picture.
    std::string slow = kBlurAndSave;
    slow.replace(slow.find("key 38 40"), 9, "key 38 200\nkey 40 200");
    std::ofstream(f / "slow.script") << slow;
    std::vector<std::string> args{"--script", f / "slow.script", "--out", f / "out", "--workdir",
                                  f / "runs", "--jobs",          "2",     "--each"};
    for (int k = 0; k < 10; ++k) {
      write_picture(f / ("p" + std::to_string(k) + ".png"), 500, 400, k);
      args.push_back(f / ("p" + std::to_string(k) + ".png"));
    }
    const pid_t pid = start(args, f / "stderr.txt");
    ASSERT_GT(pid, 0);
    // Once the first picture is done, two more runs are under way.
    for (int i = 0; i < 3000 && read_text(f / "stderr.txt").find("done ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int k = 0; k < presses; ++k) {
      kill(pid, SIGINT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(finish(pid), 130);
    const std::string err = read_text(f / "stderr.txt");
    EXPECT_NE(err.find("stopping: no new runs"), std::string::npos) << err;
    EXPECT_NE(err.find("(interrupted)"), std::string::npos) << err;
    const auto outputs = files_in(f / "out");
    EXPECT_GE(outputs.size(), 1u) << err;
    EXPECT_LT(outputs.size(), 10u) << err;
    for (const std::string& name : outputs) {
      EXPECT_FALSE(platform::is_temporary_name(name)) << name;
      auto img = platform::load_image_file(f / ("out/" + name));
      EXPECT_TRUE(img) << name << " is not a whole picture";
    }
    EXPECT_TRUE(files_in(f / "runs").empty());
  }
}
