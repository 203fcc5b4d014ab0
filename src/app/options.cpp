#include "app/options.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <cstring>

#include "core/app.h"

namespace app {

namespace {

constexpr OptionHelp kTable[] = {
    {"headless", nullptr, "no window; frames run as fast as possible"},
    {"script", "FILE", "run FILE's commands and exit (0 all held, 1 one failed, 2 malformed)"},
    {"platform", "desktop|android", "the desktop program (default) or the touch variant"},
    {"display", "WxH", "the device display the touch variant reports (default 1280x800)"},
    {"workdir", "DIR", "the working folder (default: Pictavine in the pictures folder)"},
    {"scale", "N", "open the window at N times the room (1 to 8)"},
    {"record", "FILE", "write the work done in the window as a script that replays it"},
    {"each", "PICTURE...", "run --script once per picture (as the background), saving into --out"},
    {"out", "DIR", "the folder where the runs of --each save, named after their pictures"},
    {"jobs", "N", "runs of --each at once (1 to 64; default: one per processor)"},
    {"overwrite", nullptr, "let the runs of --each replace files already in --out"},
    {"batch-run", "LIST", "runs of --each, one per picture that LIST names (what --each starts)"},
    {"help", nullptr, "print this help and exit"},
    {"version", nullptr, "print the version and exit"},
};

constexpr int kFirstCode = 256;  // getopt's codes for the table's rows, above every character

// "WIDTHxHEIGHT", both whole numbers from 1 that fit an int; nothing else.
std::optional<platform::Size> parse_display(const std::string& v) {
  auto x = v.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto whole = [](const char* first, const char* last) -> std::optional<int> {
    int n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    if (ec != std::errc() || end != last || first == last || n <= 0) return std::nullopt;
    return n;
  };
  auto w = whole(v.data(), v.data() + x);
  auto h = whole(v.data() + x + 1, v.data() + v.size());
  if (!w || !h) return std::nullopt;
  return platform::Size{*w, *h};
}

// A whole number from lo to hi, written as nothing but digits.
std::optional<int> whole_in(const std::string& v, int lo, int hi) {
  int n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty() || n < lo || n > hi) return std::nullopt;
  return n;
}

}  // namespace

std::span<const OptionHelp> option_table() { return kTable; }

std::string usage() {
  return "usage: pictavine [--headless] [--script FILE] [--platform desktop|android] [--display WxH]\n"
         "                 [--workdir DIR] [--scale N] [--record FILE] [--help] [--version]\n"
         "                 [BACKGROUND [FOREGROUND]]\n"
         "       pictavine --each PICTURE... --script FILE --out DIR [--jobs N] [--overwrite]\n"
         "                 [--workdir DIR] [FOREGROUND]\n";
}

std::string help_text() {
  std::string text = usage() + "\nMerge two pictures, change them with effects, save the work as PNG.\n\n";
  for (const OptionHelp& o : kTable) {
    std::string left = std::string("  --") + o.name + (o.value ? std::string(" ") + o.value : "");
    if (left.size() < 26)
      left.resize(26, ' ');
    else
      left += "\n" + std::string(26, ' ');
    text += left + o.help + "\n";
  }
  text += std::string("  ") + kOperands + "\n" + std::string(26, ' ') +
          "pictures loaded into the layers as the work room starts\n";
  text += "\nHomepage: " + core::Settings{}.homepage + "\n";
  return text;
}

std::optional<Options> parse_options(int argc, char** given, std::string* error) {
  // getopt reads up to a closing null, which a caller's array may lack.
  std::vector<char*> words(given, given + argc);
  words.push_back(nullptr);
  char** argv = words.data();
  constexpr std::size_t kRows = std::size(kTable);
  std::array<option, kRows + 1> longs{};
  for (std::size_t k = 0; k < kRows; ++k) {
    const bool each = std::strcmp(kTable[k].name, "each") == 0;
    // --each's pictures follow it as words of their own; --each=PICTURE names the first.
    longs[k] = {kTable[k].name,
                each              ? optional_argument
                : kTable[k].value ? required_argument
                                  : no_argument,
                nullptr, kFirstCode + static_cast<int>(k)};
  }
  longs[kRows] = {nullptr, 0, nullptr, 0};

  Options o;
  bool each_given = false;
  bool each_open = false;  // words that are no option go to --each until the next option
  auto operand = [&](const char* word) { (each_open ? o.each : o.pictures).push_back(word); };
  auto refuse = [&](std::string why) {
    *error = std::move(why);
    return std::nullopt;
  };
  // "-" first: words that are no option come back in order, so --each knows its own;
  // ":" next: getopt prints nothing, the messages are ours.
  optind = 0;  // a fresh scan (the parser may run more than once in a process)
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "-:h", longs.data(), nullptr);
    if (c == -1) break;
    const std::string word = optind - 1 < argc && optind > 0 ? argv[optind - 1] : "";
    if (c == 1) {
      // A name starting with a dash can only come after "--"; "" names nothing.
      if (optarg[0] == '\0' || std::strcmp(optarg, "-") == 0)
        return refuse(std::string("unknown option ") + optarg);
      operand(optarg);
      continue;
    }
    if (c == '?') {
      if (optopt > 0 && optopt < 128 && !word.starts_with("--"))
        return refuse(std::string("unknown option -") + static_cast<char>(optopt));
      return refuse("unknown option " + word);
    }
    // (mingw-w64's getopt says ':' too for a switch given a value: that value is no missing one.)
    if (c == ':' && word.starts_with("--") && word.find('=') != std::string::npos)
      return refuse("unknown option " + word);
    if (c == ':') {
      std::string name = word.substr(0, word.find('='));
      if (optopt > 0 && optopt < 128 && !word.starts_with("--"))
        name = std::string("-") + static_cast<char>(optopt);
      return refuse(name + " needs a value");
    }
    each_open = false;
    if (c == 'h') {
      o.help = true;
      continue;
    }
    const std::string name = kTable[c - kFirstCode].name;
    const std::string v = optarg ? optarg : "";
    if (name == "headless") {
      o.headless = true;
    } else if (name == "script") {
      o.script = v;
    } else if (name == "platform") {
      if (v != "desktop" && v != "android") return refuse("--platform takes desktop or android");
      o.touch = v == "android";
    } else if (name == "display") {
      auto size = parse_display(v);
      if (!size) return refuse("--display takes WIDTHxHEIGHT, e.g. 1280x800");
      o.display = *size;
    } else if (name == "workdir") {
      o.workdir = v;
    } else if (name == "scale") {
      auto n = whole_in(v, 1, 8);
      if (!n) return refuse("--scale takes a whole number from 1 to 8");
      o.scale = *n;
    } else if (name == "record") {
      o.record = v;
    } else if (name == "each") {
      if (optarg) o.each.push_back(v);
      each_given = each_open = true;
    } else if (name == "out") {
      o.out = v;
    } else if (name == "jobs") {
      auto n = whole_in(v, 1, 64);
      if (!n) return refuse("--jobs takes a whole number from 1 to 64");
      o.jobs = *n;
    } else if (name == "overwrite") {
      o.overwrite = true;
    } else if (name == "batch-run") {
      o.batch_run = v;
    } else if (name == "help") {
      o.help = true;
    } else if (name == "version") {
      o.version = true;
    }
  }
  // After "--" every word is a picture, even one that starts with a dash. (Some
  // getopt_long, musl's among them, stop at a lone "-" instead of returning it.)
  if (optind < argc && std::strcmp(argv[optind], "-") == 0 && std::strcmp(argv[optind - 1], "--") != 0)
    return refuse("unknown option -");
  for (int i = optind; i < argc; ++i) operand(argv[i]);
  if (each_given && o.each.empty()) return refuse("--each needs at least one picture");
  return o;
}

}  // namespace app
