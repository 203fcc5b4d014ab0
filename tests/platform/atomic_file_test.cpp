#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture_files.h"
#include "platform/text_file.h"
#include "render/image_io.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "pictavine-atomic-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string read_text(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool write(const std::string& path, const std::string& text, std::string* error = nullptr) {
  return platform::write_file_atomically(path, text.data(), text.size(), error);
}

#ifndef __EMSCRIPTEN__  // node's build starts no processes
// The id of a process that has ended (and been collected).
pid_t ended_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}
#endif

std::string temporary_of(long pid, const char* suffix = "Ab3xYz") {
  return ".pictavine-" + std::to_string(pid) + "." + suffix;
}

}  // namespace

TEST(AtomicFile, ReplacesWholeKeepsModeAndWritesThroughLinks) {
  TempDir dir;
  ASSERT_TRUE(write(dir / "a.txt", "first"));
  EXPECT_EQ(fs::status(dir / "a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ::chmod((dir / "a.txt").c_str(), 0600);
  ASSERT_TRUE(write(dir / "a.txt", "second"));
  EXPECT_EQ(read_text(dir / "a.txt"), "second");
  EXPECT_EQ(fs::status(dir / "a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Saving over a link changes the file it names; the link stays a link.
  fs::create_symlink(dir / "a.txt", dir / "link.txt");
  ASSERT_TRUE(write(dir / "link.txt", "third"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_text(dir / "a.txt"), "third");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.txt", "link.txt"}));
}

// A name near the file system's limit (255 bytes) fits, since the temporary
// name does not grow with it; text files and pictures go the same way.
TEST(AtomicFile, NamesNearTheLimitAreWritten) {
  TempDir dir;
  const std::string stem(248, 'n');  // with .txt, 252 bytes
  std::string error;
  EXPECT_TRUE(platform::write_number(dir / (stem + ".txt"), 7));
  EXPECT_EQ(platform::read_first_number(dir / (stem + ".txt")), 7);
  render::Bitmap b(3, 2);
  b.fill(0x336699);
  const std::string png = dir / (std::string(250, 'p') + ".png");
  ASSERT_TRUE(platform::write_png_file(png, b, b.rect(), &error)) << error;
  EXPECT_TRUE(platform::load_image_file(png));
  EXPECT_EQ(dir.names().size(), 2u);
}

// Renaming over a folder, a pipe or a device would replace it with a file:
// each is refused and left as it was, with nothing left beside it.
TEST(AtomicFile, RefusesToReplaceWhatIsNoRegularFile) {
  TempDir dir;
  fs::create_directory(dir / "folder.png");
  fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  std::vector<std::string> targets = {"folder.png", "dangling.png"};
#ifndef __EMSCRIPTEN__  // node's file system makes a plain file for a FIFO or a device node
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink(dir / "pipe.png", dir / "to-pipe.png");
  targets.insert(targets.end(), {"pipe.png", "to-pipe.png"});
  // A device node of our own (the same device as /dev/null), where we may make one.
  if (::mknod((dir / "device.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    targets.push_back("device.png");
#endif
  const std::vector<std::string> before = dir.names();
  for (const std::string& t : targets) {
    std::string error;
    EXPECT_FALSE(write(dir / t, "data", &error)) << t;
    EXPECT_FALSE(error.empty()) << t;
    EXPECT_FALSE(platform::write_line(dir / t, "data")) << t;
  }
  EXPECT_EQ(dir.names(), before);
  EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
  EXPECT_TRUE(fs::is_empty(dir / "folder.png"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
#ifndef __EMSCRIPTEN__
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.png"));
  if (fs::exists(dir / "device.png")) {
    EXPECT_TRUE(fs::is_character_file(dir / "device.png"));
  }
#endif
}

TEST(AtomicFile, RecognisesOnlyItsOwnTemporaryNames) {
  long pid = 0;
  EXPECT_TRUE(platform::is_temporary_name(".pictavine-4242.aB3xY9", &pid));
  EXPECT_EQ(pid, 4242);
  for (const char* other : {".pictavine-4242.aB3xY", ".pictavine-4242.aB3xY9z", ".pictavine-.aB3xY9",
                            ".pictavine-42x2.aB3xY9", ".pictavine-4242.aB3-Y9", "pictavine-4242.aB3xY9",
                            ".pictavine-12345678901.aB3xY9", ".photo.png.aB3xY9", "holiday.png"})
    EXPECT_FALSE(platform::is_temporary_name(other)) << other;
}

// What a writer killed half-way left (here a process id no system hands out,
// far above Linux's largest) never blocks or replaces a later write of the
// same file, and goes at the next start while that write's own temporary stays.
TEST(AtomicFile, AKilledWritersTemporaryNeitherBlocksNorReplacesALaterWriteAndGoes) {
  TempDir dir;
  const std::string target = dir / "work.png", leftover = temporary_of(999999999);
  ASSERT_TRUE(write(target, "earlier"));
  std::ofstream(dir / leftover) << "half";
#ifdef __EMSCRIPTEN__
  // And one named as builds before named them all, by Emscripten's getpid(), 42.
  std::ofstream(dir / temporary_of(::getpid())) << "half";
#endif
  platform::AtomicFile f;
  ASSERT_TRUE(f.open(target));
  EXPECT_TRUE(f.write("later", 5));
  std::string ours;
  for (const std::string& n : dir.names())
    if (n != leftover && n != temporary_of(::getpid()) && n != "work.png") ours = n;
  long pid = 0;
  ASSERT_TRUE(platform::is_temporary_name(ours, &pid)) << ours;
#ifdef __EMSCRIPTEN__
  // Named by node's own process, not by Emscripten's getpid(), which is 42 in every run.
  EXPECT_EQ(pid, EM_ASM_INT({ return process.pid; }));
  EXPECT_EQ(platform::remove_stale_temporaries(dir.path.string()), 2);
#else
  EXPECT_EQ(pid, ::getpid());
  EXPECT_EQ(platform::remove_stale_temporaries(dir.path.string()), 1);
#endif
  EXPECT_EQ(dir.names(), (std::vector<std::string>{ours, "work.png"}));
  std::string error;
  ASSERT_TRUE(f.commit(&error)) << error;
  EXPECT_EQ(read_text(target), "later");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"work.png"});
}

#ifndef __EMSCRIPTEN__
// What a killed save leaves is removed; anything that might be someone
// else's, or a save still under way, stays.
TEST(AtomicFile, StaleTemporariesAreRemovedAndNothingElse) {
  TempDir dir;
  const pid_t gone = ended_process();
  const std::string stale = temporary_of(gone), stale2 = temporary_of(gone, "Q9w8E7");
  const std::string ours = temporary_of(::getpid());  // this process is writing it
  const std::string alive = temporary_of(1);          // init never ends
  const std::string link = temporary_of(gone, "L1nk00"), folder = temporary_of(gone, "D1r000");
  for (const std::string& n :
       std::vector<std::string>{stale, stale2, ours, alive, "photo.png", ".pictavine-1.short", ".hidden"})
    std::ofstream(dir / n) << "x";
  fs::create_symlink(dir / "photo.png", dir / link);
  fs::create_directory(dir / folder);

  EXPECT_EQ(platform::remove_stale_temporaries(dir.path.string()), 2);
  std::vector<std::string> want = {".hidden", ".pictavine-1.short", alive, ours, link, folder, "photo.png"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.names(), want);
  EXPECT_EQ(platform::remove_stale_temporaries((dir.path / "missing").string()), 0);
}
#endif

// A file written in pieces (a recording, frame by frame) appears whole at the
// commit and not before; abandoned or killed, it leaves the earlier file whole,
// and what a killed writer left is removed at the next start.
TEST(AtomicFile, WrittenInPiecesAppearsWholeOrNotAtAll) {
  TempDir dir;
  const std::string target = dir / "work.script";
  ASSERT_TRUE(write(target, "earlier\n"));
  {
    platform::AtomicFile f;
    ASSERT_TRUE(f.open(target));
    EXPECT_TRUE(f.write("frames 1\n", 9));
    EXPECT_EQ(dir.names().size(), 2u);  // the target and its temporary
    EXPECT_EQ(read_text(target), "earlier\n");
    // Not committed: removed with the object.
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"work.script"});
  EXPECT_EQ(read_text(target), "earlier\n");

  platform::AtomicFile f;
  ASSERT_TRUE(f.open(target));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.write("frames 2\n", 9));
  std::string error;
  ASSERT_TRUE(f.commit(&error)) << error;
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(read_text(target), "frames 2\nframes 2\nframes 2\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"work.script"});

  // A folder that cannot take the temporary says so at the start, not at the end.
  EXPECT_FALSE(f.open(dir / "no/such/folder/x.script", &error));
  EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
  EXPECT_FALSE(f.write("x", 1));
  EXPECT_FALSE(f.commit());

#ifndef __EMSCRIPTEN__
  // A writer killed half-way: the earlier file stays, its temporary goes at the next start.
  pid_t pid = ::fork();
  if (pid == 0) {
    platform::AtomicFile killed;
    if (!killed.open(target) || !killed.write("half", 4)) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(read_text(target), "frames 2\nframes 2\nframes 2\n");
  EXPECT_EQ(platform::remove_stale_temporaries(dir.path.string()), 1);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"work.script"});
#endif
}
