// The command line read as GNU tools read theirs: --name VALUE and
// --name=VALUE alike, options among the pictures, --each's own list, and
// --help naming every option of the table.

#include "app/options.h"

#include <gtest/gtest.h>

#include "core/app.h"

namespace {

// Builds an argv as main would get it. args is taken by value because argv needs writable char
// pointers into strings that live through the call. Those strings are gone on return, so the
// Options must hold copies of what it keeps.
std::optional<app::Options> parse(std::vector<std::string> args, std::string* error) {
  std::vector<char*> argv;
  std::string name = "pictavine";
  argv.push_back(name.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The closing null is in argv but not in the count, hence the minus one.
  return app::parse_options(static_cast<int>(argv.size()) - 1, argv.data(), error);
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(Options, ValuesComeAfterABlankOrAnEqualsSign) {
  struct Case {
    Strings args;
    int scale;
    std::string workdir, script;
    Strings pictures;
  };
  // A value is split off at the first equals sign only, so --script=a=b.script gives a=b.script.
  // An empty value after the sign is accepted for --workdir, and after a bare -- even --scale=2 is
  // a picture. Scale stays 0 when it is not given.
  const Case cases[] = {
      {{"--scale=2", "--workdir=/tmp/w"}, 2, "/tmp/w", "", {}},
      {{"--scale", "3", "--workdir", "dir with blanks"}, 3, "dir with blanks", "", {}},
      {{"back.png", "--script=a=b.script", "fore.png"}, 0, "", "a=b.script", {"back.png", "fore.png"}},
      // A long name may be cut short while it stays the only one it can be.
      {{"--scr", "s.script", "--work=w"}, 0, "w", "s.script", {}},
      {{"--workdir=", "--", "--scale=2"}, 0, "", "", {"--scale=2"}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, &error);
    ASSERT_TRUE(o) << c.args[0] << ": " << error;
    EXPECT_EQ(o->scale, c.scale) << c.args[0];
    EXPECT_EQ(o->workdir, c.workdir) << c.args[0];
    EXPECT_EQ(o->script, c.script) << c.args[0];
    EXPECT_EQ(o->pictures, c.pictures) << c.args[0];
  }
}

TEST(Options, WrongCommandLinesSayWhatIsWrong) {
  struct Case {
    Strings args;
    std::string error;
  };
  // A switch that takes no value is refused together with the value, as --headless=yes shows, and
  // a lone dash is no picture. An empty --scale= counts as a bad number, not as a missing value.
  // In the last case --out ends the list of --each before it has a picture.
  const Case cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus=1"},
      {{"-x"}, "unknown option -x"},
      {{"-"}, "unknown option -"},
      {{"--headless=yes"}, "unknown option --headless=yes"},
      {{"--script"}, "--script needs a value"},
      {{"back.png", "--workdir"}, "--workdir needs a value"},
      {{"--scale=0"}, "--scale takes a whole number from 1 to 8"},
      {{"--scale=2x"}, "--scale takes a whole number from 1 to 8"},
      {{"--scale="}, "--scale takes a whole number from 1 to 8"},
      {{"--platform=ios"}, "--platform takes desktop or android"},
      {{"--display=1280"}, "--display takes WIDTHxHEIGHT, e.g. 1280x800"},
      {{"--jobs=65"}, "--jobs takes a whole number from 1 to 64"},
      {{"--each", "--out", "o"}, "--each needs at least one picture"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, &error)) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

TEST(Options, EachTakesThePicturesUpToTheNextOption) {
  struct Case {
    Strings args;
    Strings each, pictures;
  };
  // The form with the equals sign gives the first picture of the list, and the names after it
  // still join. A bare -- does not end the list: it only lets -dash.jpg in as a name.
  const Case cases[] = {
      {{"--each", "a.jpg", "b.jpg", "--out", "o"}, {"a.jpg", "b.jpg"}, {}},
      // A picture after another option is the foreground of every run.
      {{"--each", "a.jpg", "--script", "s", "logo.png"}, {"a.jpg"}, {"logo.png"}},
      {{"--each=a.jpg", "b.jpg", "--jobs=2"}, {"a.jpg", "b.jpg"}, {}},
      {{"logo.png", "--each", "a.jpg", "--", "-dash.jpg"}, {"a.jpg", "-dash.jpg"}, {"logo.png"}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, &error);
    // The second argument labels the case, since the first is --each in most of them.
    ASSERT_TRUE(o) << c.args[1] << ": " << error;
    EXPECT_EQ(o->each, c.each) << c.args[1];
    EXPECT_EQ(o->pictures, c.pictures) << c.args[1];
  }
  std::string error;
  auto o = parse({"--each", "a.jpg", "--out=o", "--jobs", "4", "--overwrite"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->out, "o");
  EXPECT_EQ(o->jobs, 4);
  EXPECT_TRUE(o->overwrite);
}

TEST(Options, HelpHasALineForEveryOptionAndTheHomepage) {
  const std::string help = app::help_text();
  std::string error;
  for (const app::OptionHelp& row : app::option_table()) {
    const std::string name = std::string("--") + row.name;
    // The leading newline and two blanks tie the match to the start of a help row, so a name
    // mentioned inside another row's text does not count. row.value is null for an option that
    // takes none.
    const auto at = help.find("\n  " + name + (row.value ? std::string(" ") + row.value : ""));
    ASSERT_NE(at, std::string::npos) << name;
    // The search starts at the row just found, so a description that stands only above its option
    // fails.
    EXPECT_NE(help.find(row.help, at), std::string::npos) << name;
    // And the parser knows every name the help shows.
    std::vector<std::string> args{name};
    if (row.value) args.push_back(std::string(row.name) == "each" ? "a.jpg" : "1");
    auto o = parse(args, &error);
    EXPECT_TRUE(o || error.find("unknown option") == std::string::npos) << name << ": " << error;
  }
  EXPECT_NE(help.find("Homepage: " + core::Settings{}.homepage), std::string::npos);
  // Help and version come back as flags in a successful parse, with no picture or other option
  // needed.
  EXPECT_TRUE(parse({"-h"}, &error)->help);
  EXPECT_TRUE(parse({"--version"}, &error)->version);
}
