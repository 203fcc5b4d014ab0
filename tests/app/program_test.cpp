// The command line as users meet it: the real program, started in a folder of
// the test's choosing, with its exit code and what it printed.

#include "app/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "test_app.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int rc = -1;
  std::string out, err;
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the program in `cwd`; its output goes to files beside nothing it reads.
Outcome run_in(const std::string& cwd, std::vector<std::string> args) {
  const std::string logs = testing_app::temp_folder("logs");
  std::string bin = PICTAVINE_BINARY;
  std::vector<char*> argv{bin.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, (logs + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, (logs + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome r;
  pid_t pid = 0;
  if (posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = read_text(logs + "/out");
  r.err = read_text(logs + "/err");
  fs::remove_all(logs);
  return r;
}

// A temporary name as a save killed half-way leaves it: its writer is gone.
std::string stale_temporary() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return ".pictavine-" + std::to_string(pid) + ".k1LLed";
}

}  // namespace

// With --workdir relative, paths built from the working folder were resolved
// inside it a second time, so the counters were never found. Both forms must
// read and write the same files.
TEST(Program, RelativeWorkdirUsesTheSameFilesAsItsAbsoluteForm) {
  const std::string dir = testing_app::temp_folder("workdir");
  const std::string work = dir + "/work";
  fs::create_directories(work);
  std::ofstream(work + "/BnWA.txt") << "7\n";
  std::ofstream(work + "/BnWB.txt") << "3\n";
  std::ofstream(dir + "/check.script") << "frames 30\nexpect inc1 = 7\nexpect inc2 = 3\n"
                                       << "expect savebnwa = \"" << work << "/BnWA.txt\"\n";
  for (const std::string& given : {std::string("work"), std::string("./work/"), work}) {
    SCOPED_TRACE(given);
    const std::string left = stale_temporary();
    std::ofstream(work + "/" + left) << "half a picture";
    Outcome r = run_in(dir, {"--headless", "--workdir", given, "--script", dir + "/check.script"});
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(work + "/" + left)) << "the killed save's temporary is removed at start";
    // The bundled demo writes its picture into the working folder and names it.
    fs::remove(work + "/demo.png");
    r = run_in(dir, {"--headless", "--workdir", given});
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(work + "/demo.png"));
    EXPECT_NE(r.out.find("written to " + work + "/demo.png"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(work + "/work"));
  }
  EXPECT_EQ(read_text(work + "/BnWA.txt"), "7\n");
  fs::remove_all(dir);
}

// A working folder the system cannot use ends the program with a message and
// exit code 1, without an uncaught exception and without making any folder.
TEST(Program, UnusableWorkdirIsRefusedWithAMessage) {
  const std::string dir = testing_app::temp_folder("long");
  std::string deep = dir;
  while (deep.size() < 5000) deep += "/" + std::string(99, 'd');
  std::ofstream(dir + "/file") << "x";
  for (const std::string& given : {deep, dir + "/" + std::string(300, 'n'), dir + "/file"}) {
    Outcome r = run_in(dir, {"--headless", "--workdir", given});
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(r.err.find("pictavine: cannot use the working folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 400u) << "a long path is cut short in the message";
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"file"});
  fs::remove_all(dir);
}

TEST(Program, DisplaySizesMustBeWholePositiveInts) {
  auto parse = [](std::string value, std::string* error) {
    std::string prog = "pictavine", opt = "--display";
    char* argv[] = {prog.data(), opt.data(), value.data(), nullptr};
    return app::parse_options(3, argv, error);
  };
  for (const char* bad : {"99999999999x5", "5x99999999999", "2147483648x1", "0x5", "5x0", "-5x5", "5x", "x5",
                          "5x5x5", "5", " 5x5", "5 x5", "+5x5", "5x5 ", "1.5x2", ""}) {
    std::string error;
    EXPECT_FALSE(parse(bad, &error)) << bad;
    EXPECT_NE(error.find("--display takes WIDTHxHEIGHT"), std::string::npos) << bad;
  }
  std::string error;
  auto o = parse("2147483647x1", &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->display.w, 2147483647);
  EXPECT_EQ(o->display.h, 1);
  o = parse("800x480", &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->display.w, 800);
  EXPECT_EQ(o->display.h, 480);
}
