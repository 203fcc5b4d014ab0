/*
 * Checks the generator that turns a README into a roff manual page. Most tests feed it a small
 * README held in a string and look for the exact roff of each block, for an error when a section
 * is missing, and for the short option list. The last test reads the project's real README from
 * disk and looks for each option the test lists.
 */
#include "manpage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using manpage::manual_page;
using manpage::option_lines;

namespace {

const manpage::PageInfo kInfo{"1.2.3", "24 Dec 2026", "https://example.org/p",
                              "https://example.org/p/issues"};

// The smallest README the page is made from: each section it reads, each kind of block.
const std::string kReadme = R"(# Pictavine

Merge two pictures, change them with effects.

A *background* and a foreground.

![a screenshot](x.png)

## Quick tour

- Load back: opens the bar
1. first
2. second

## Keys

- Backspace: ends the program at once

## Command line

    pictavine [--headless] [--scale N]

- `--headless`: no window. Frames run
  as fast as possible.
- `--scale N`: the window opens at N times the room.

Paths like `C:\Pictures` and a line
.starting with a dot.

## Scripts

| command | does |
|---|---|
| `press left\|right` | a button goes down |

## Other

Not on the page.
)";

// A file that cannot be opened gives an empty string, not an error.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(ManPage, EachBlockOfTheReadmeBecomesItsRoff) {
  std::string why;
  const std::string page = manual_page(kReadme, kInfo, &why);
  ASSERT_FALSE(page.empty()) << why;
  // Each piece is searched for on its own, so their order is not checked. Hyphens in commands
  // become "\-" and a backslash becomes "\e". Wrapped lines are joined, which puts ".starting" in
  // the middle of a line, where roff does not take it for a request.
  const char* expected[] = {
      ".TH PICTAVINE 1 \"24 Dec 2026\" \"pictavine 1.2.3\" \"User Commands\"\n",
      ".SH NAME\npictavine \\- merge two pictures, change them with effects\n",
      ".SH SYNOPSIS\n.nf\npictavine [\\-\\-headless] [\\-\\-scale N]\n.fi\n",
      ".SH DESCRIPTION\n.PP\nA \\fIbackground\\fR and a foreground.\n",
      ".IP \\(bu 2\nLoad back: opens the bar\n",
      ".IP 1. 4\nfirst\n.IP 2. 4\nsecond\n",
      ".SH OPTIONS\n.TP\n\\fB\\-\\-headless\\fR\nno window. Frames run as fast as possible.\n",
      ".TP\n\\fB\\-\\-scale N\\fR\nthe window opens at N times the room.\n",
      "Paths like \\fBC:\\ePictures\\fR and a line .starting with a dot.\n",
      ".SH KEYS\n.IP \\(bu 2\nBackspace: ends the program at once\n",
      ".SH SCRIPTS\n.TP\n\\fBpress left|right\\fR\na button goes down\n",
      ".SH BUGS\nReport bugs at\nhttps://example.org/p/issues\n",
  };
  for (const char* part : expected) EXPECT_NE(page.find(part), std::string::npos) << part << "\nin\n" << page;
  EXPECT_EQ(page.find("x.png"), std::string::npos) << "pictures are left out";
  EXPECT_EQ(page.find("Not on the page"), std::string::npos);
  // The search is case-sensitive, so "User Commands" in the title line does not match.
  EXPECT_EQ(page.find("command"), std::string::npos) << "a table's header row is left out";
  // No line may start a request by accident.
  std::istringstream lines(page);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty() && (l[0] == '.' || l[0] == '\'')) {
      // ".SH NAME" has its blank at 3, which gives the two letters "SH". A request without a
      // blank, such as ".PP", yields the rest of the line.
      const std::string request = l.substr(1, l.find(' ') - 1);
      EXPECT_TRUE(request == "TH" || request == "SH" || request == "PP" || request == "TP" ||
                  request == "IP" || request == "nf" || request == "fi" || request == "RS" || request == "RE")
          << l;
    }
}

TEST(ManPage, AMissingSectionIsAnErrorNotAThinPage) {
  std::string readme = kReadme;
  // Cuts from one heading up to the next, so only the keys section is gone and the error can have
  // no other cause.
  readme.erase(readme.find("## Keys"), readme.find("## Command line") - readme.find("## Keys"));
  std::string why;
  EXPECT_EQ(manual_page(readme, kInfo, &why), "");
  EXPECT_NE(why.find("keys"), std::string::npos) << why;
}

TEST(ManPage, OptionLinesGiveEachOptionsFirstSentence) {
  using Lines = std::vector<std::pair<std::string, std::string>>;
  // The first text stops at its full stop, so "Frames run" is left out; the second loses only its
  // closing stop.
  EXPECT_EQ(option_lines(kReadme),
            (Lines{{"--headless", "no window"}, {"--scale N", "the window opens at N times the room"}}));
}

// The real README makes a page that names every option the program has.
TEST(ManPage, TheReadmeMakesAPageWithEveryOption) {
  const std::string readme = read(std::string(PICTAVINE_TEST_DIR) + "/../README.md");
  std::string why;
  const std::string page = manual_page(readme, kInfo, &why);
  ASSERT_FALSE(page.empty()) << why;
  std::vector<std::string> names;
  // Drops the argument: "--scale N" becomes "--scale".
  for (const auto& [option, what] : option_lines(readme)) names.push_back(option.substr(0, option.find(' ')));
  for (const char* option : {"--headless", "--script", "--platform", "--display", "--workdir", "--scale",
                             "--record", "--help", "--version"}) {
    std::string roff;
    // The page holds hyphens in escaped form, so the name is escaped the same way. No closing
    // "\fR" is searched for, because an argument may follow the name.
    for (char c : std::string(option)) roff += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(page.find("\\fB" + roff), std::string::npos) << option;
  }
  EXPECT_GE(names.size(), 8u);
}
