/*
 * Turns the README's Markdown into roff by narrowing steps: the text is cut into sections at its
 * "## " headings, a section's body into typed blocks, and each block is written out with its
 * inline marks converted. manual_page goes through all of them and checks that the sections it
 * needs are there before it writes anything; option_lines stops at the blocks and returns plain
 * text. No state is kept between calls. Text is escaped first and guarded by roff_text last, so
 * the guard's own backslash is not escaped again.
 */
#include "manpage.h"

#include <sstream>

namespace manpage {

namespace {

// ---- The README's parts ----------------------------------------------------

using Lines = std::vector<std::string>;

struct Section {
  std::string title;
  Lines body;
};

// The carriage return is dropped so a README with CRLF line ends splits alike; left in, an empty
// line would not count as blank and paragraphs would run together.
Lines split_lines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// The text before the first "## " heading (title line dropped), then each section.
std::vector<Section> sections(const std::string& readme) {
  // Starting with an untitled section keeps out.back() valid for text before any heading, and
  // gives manual_page an all.front() even for an empty README.
  std::vector<Section> out{{"", {}}};
  for (const std::string& line : split_lines(readme)) {
    // A deeper heading such as "### More" matches neither test and stays in the body as ordinary
    // text.
    if (line.starts_with("## "))
      out.push_back({line.substr(3), {}});
    else if (!line.starts_with("# "))
      out.back().body.push_back(line);
  }
  return out;
}

// Matches the start of the title, so "Keys" also finds "Keys and mouse"; the first in README order
// wins. The pointer goes into `all`, which must outlive it unchanged.
const Section* find_section(const std::vector<Section>& all, const std::string& title) {
  for (const Section& s : all)
    if (s.title.starts_with(title)) return &s;
  return nullptr;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }
std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}
// Counts spaces only. A line without any other character has no position to return, so callers
// rule out blank lines first.
int indent(const std::string& s) { return static_cast<int>(s.find_first_not_of(' ')); }

// ---- Blocks ----------------------------------------------------------------

struct Block {
  // The kind decides what `lines` holds: a paragraph's trimmed lines, exactly one joined line for
  // a list item, code without its four leading spaces, or a table's raw rows with the header
  // first.
  enum class Kind { Paragraph, Bullet, Numbered, Code, Table } kind;
  Lines lines;         // the block's lines; list items joined into one
  std::string number;  // a numbered item's "1."
};

// "12. Save" gives "12."; a bare "12." is refused, as a space must follow the dot. `number` is
// left untouched on failure.
bool numbered_start(const std::string& s, std::string* number) {
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == 0 || i + 1 >= s.size() || s[i] != '.' || s[i + 1] != ' ') return false;
  if (number) *number = s.substr(0, i + 1);
  return true;
}

bool starts_block(const std::string& s) {
  return s.starts_with("- ") || s.starts_with("|") || s.starts_with("    ") || numbered_start(s, nullptr);
}

// Each branch must consume at least one line, or the loop would never end. List items, tables and
// paragraphs stop before the line that ends them, which the next turn then classifies.
std::vector<Block> blocks(const Lines& body) {
  std::vector<Block> out;
  std::size_t i = 0;
  while (i < body.size()) {
    const std::string& line = body[i];
    if (blank(line) || line.starts_with("![")) {
      ++i;
      continue;
    }
    std::string number;
    if (line.starts_with("    ")) {
      // Blank lines inside the code are kept so a listing with gaps stays one block; those at its
      // end only separate it from what follows and are taken off again.
      Block b{Block::Kind::Code, {}, ""};
      while (i < body.size() && (body[i].starts_with("    ") || blank(body[i]))) b.lines.push_back(body[i++]);
      while (!b.lines.empty() && blank(b.lines.back())) b.lines.pop_back();
      // A blank line kept inside the block may be shorter than four characters, where substr(4)
      // could throw.
      for (std::string& l : b.lines) l = l.size() > 4 ? l.substr(4) : "";
      out.push_back(b);
    } else if (line.starts_with("- ") || numbered_start(line, &number)) {
      const bool bullet = line.starts_with("- ");
      std::string item = bullet ? line.substr(2) : trimmed(line.substr(number.size()));
      ++i;
      // Continuation lines are indented under the item.
      while (i < body.size() && !blank(body[i]) && indent(body[i]) >= 2) item += " " + trimmed(body[i++]);
      out.push_back({bullet ? Block::Kind::Bullet : Block::Kind::Numbered, {item}, number});
    } else if (line.starts_with("|")) {
      Block b{Block::Kind::Table, {}, ""};
      while (i < body.size() && body[i].starts_with("|")) b.lines.push_back(body[i++]);
      out.push_back(b);
    } else {
      Block b{Block::Kind::Paragraph, {}, ""};
      // A list, table or code line ends the paragraph even without a blank line between them.
      while (i < body.size() && !blank(body[i]) && !(starts_block(body[i]) && !b.lines.empty()))
        b.lines.push_back(trimmed(body[i++]));
      out.push_back(b);
    }
  }
  return out;
}

// ---- Inline text -----------------------------------------------------------

// A backslash as roff prints it; in code also every minus, so options copy and paste.
std::string escaped(const std::string& s, bool code) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-' && code)
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// One line of Markdown text as roff text (no line breaks in the result).
std::string inline_text(const std::string& s) {
  // A mark without its closing partner falls through to the end of the loop and is printed as it
  // stands. What is inside a matched mark is only escaped, not parsed again, so a star within
  // backticks stays a star.
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '`') {
      const std::size_t end = s.find('`', i + 1);
      if (end != std::string::npos) {
        out += "\\fB" + escaped(s.substr(i + 1, end - i - 1), true) + "\\fR";
        i = end + 1;
        continue;
      }
    } else if (c == '*' && i + 1 < s.size() && s[i + 1] != ' ' && s[i + 1] != '*') {
      const std::size_t end = s.find('*', i + 1);
      // A star next to a space on its inner side is no emphasis: "2 * 3" keeps its star.
      if (end != std::string::npos && s[end - 1] != ' ') {
        out += "\\fI" + escaped(s.substr(i + 1, end - i - 1), false) + "\\fR";
        i = end + 1;
        continue;
      }
    } else if (c == '[') {
      const std::size_t close = s.find("](", i);
      // A missing "](" is passed on as npos, so the one test below covers both halves.
      // "[roff](page)" becomes "roff <page>".
      const std::size_t end = close == std::string::npos ? close : s.find(')', close);
      if (end != std::string::npos) {
        out += escaped(s.substr(i + 1, close - i - 1), false) + " <" +
               escaped(s.substr(close + 2, end - close - 2), false) + ">";
        i = end + 1;
        continue;
      }
    }
    out += escaped(std::string(1, c), false);
    ++i;
  }
  return out;
}

// The cells of a table row; "\|" is a bar inside a cell.
Lines cells(const std::string& row) {
  // Starts after the row's leading bar, and a cell is added when its closing bar is met: "| a\|b |
  // x |" gives "a|b" and "x".
  Lines out;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      out.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return out;
}

bool separator_row(const std::string& row) { return row.find_first_not_of("|-: ") == std::string::npos; }

// For text only: a request such as ".PP" must go straight to `out`, since the guard here would
// make it print as text.
void line(std::ostringstream& out, const std::string& text) { out << roff_text(text) << "\n"; }

// A list item that names something first ("`--scale N`: ...") becomes a tagged paragraph.
void list_item(std::ostringstream& out, const std::string& item) {
  if (item.starts_with("`")) {
    const std::size_t end = item.find("`: ");
    if (end != std::string::npos) {
      out << ".TP\n";
      // Keeps the closing backtick, so the tag comes out bold; the text after it starts past the
      // three characters "`: ".
      line(out, inline_text(item.substr(0, end + 1)));
      line(out, inline_text(item.substr(end + 3)));
      return;
    }
  }
  out << ".IP \\(bu 2\n";
  line(out, inline_text(item));
}

void write_blocks(std::ostringstream& out, const std::vector<Block>& bs) {
  for (const Block& b : bs) {
    switch (b.kind) {
      case Block::Kind::Paragraph: {
        std::string joined;
        for (const std::string& l : b.lines) joined += (joined.empty() ? "" : " ") + l;
        out << ".PP\n";
        line(out, inline_text(joined));
        break;
      }
      case Block::Kind::Bullet:
        list_item(out, b.lines.front());
        break;
      case Block::Kind::Numbered:
        out << ".IP " << b.number << " 4\n";
        line(out, inline_text(b.lines.front()));
        break;
      case Block::Kind::Code:
        out << ".PP\n.RS 4\n.nf\n";
        // Code skips inline_text, so backticks and stars in it print literally.
        for (const std::string& l : b.lines) line(out, escaped(l, true));
        out << ".fi\n.RE\n";
        break;
      case Block::Kind::Table:
        // Row 0 is the header and is left out. Each other row becomes a tagged paragraph: "| F1 |
        // Help | page |" gives the tag "F1" and the text "Help page".
        for (std::size_t r = 1; r < b.lines.size(); ++r) {
          if (separator_row(b.lines[r])) continue;
          const Lines c = cells(b.lines[r]);
          if (c.empty()) continue;
          out << ".TP\n";
          line(out, inline_text(c[0]));
          std::string rest;
          for (std::size_t k = 1; k < c.size(); ++k) rest += (k > 1 ? " " : "") + c[k];
          line(out, inline_text(rest));
        }
        break;
    }
  }
}

}  // namespace

// The "\&" prints nothing but takes the first place on the line. Backslashes are not touched here;
// escaped() must have dealt with them before.
std::string roff_text(const std::string& text) {
  // A line that starts with a dot or a quote would be read as a request.
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) return "\\&" + text;
  return text;
}

std::string manual_page(const std::string& readme, const PageInfo& info, std::string* why) {
  const std::vector<Section> all = sections(readme);
  const std::vector<Block> front = blocks(all.front().body);
  const Section* tour = find_section(all, "Quick tour");
  const Section* keys = find_section(all, "Keys");
  const Section* command_line = find_section(all, "Command line");
  const Section* scripts = find_section(all, "Scripts");
  // Two front blocks are needed: the first is the summary for NAME, the second opens DESCRIPTION.
  if (front.size() < 2 || front[0].kind != Block::Kind::Paragraph || !tour || !keys || !command_line ||
      !scripts) {
    if (why) *why = "the README lacks its summary, quick tour, keys, command line or scripts";
    return "";
  }
  std::vector<Block> options = blocks(command_line->body);
  if (options.empty() || options.front().kind != Block::Kind::Code) {
    if (why) *why = "the command-line section does not start with its synopsis";
    return "";
  }
  std::ostringstream out;
  out << ".TH PICTAVINE 1 \"" << info.date << "\" \"pictavine " << info.version << "\" \"User Commands\"\n";
  // The summary sentence, as a page's name line writes it: no capital, no full stop.
  std::string summary = front[0].lines.front();
  for (std::size_t k = 1; k < front[0].lines.size(); ++k) summary += " " + front[0].lines[k];
  // "A small tool." becomes "a small tool"; only an ASCII capital is lowered.
  if (!summary.empty() && summary.back() == '.') summary.pop_back();
  if (!summary.empty() && summary.front() >= 'A' && summary.front() <= 'Z') summary.front() += 'a' - 'A';
  out << ".SH NAME\npictavine \\- " << inline_text(summary) << "\n";
  out << ".SH SYNOPSIS\n.nf\n";
  for (const std::string& l : options.front().lines) line(out, escaped(l, true));
  out << ".fi\n";
  // The synopsis is already written, so it goes before the rest is printed as OPTIONS.
  options.erase(options.begin());
  out << ".SH DESCRIPTION\n";
  write_blocks(out, {front[1]});
  write_blocks(out, blocks(tour->body));
  out << ".SH OPTIONS\n";
  write_blocks(out, options);
  out << ".SH KEYS\n";
  write_blocks(out, blocks(keys->body));
  out << ".SH SCRIPTS\n";
  write_blocks(out, blocks(scripts->body));
  out << ".SH BUGS\nReport bugs at\n" << roff_text(escaped(info.bugs, false)) << "\n";
  out << ".SH SEE ALSO\nThe manual in the program: menu item 9, or F1.\nThe homepage:\n"
      << roff_text(escaped(info.homepage, false)) << "\n";
  return out.str();
}

// A README without the section gives an empty list, not an error. Bullets that do not open with a
// backticked name followed by "`: " are passed over.
std::vector<std::pair<std::string, std::string>> option_lines(const std::string& readme) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::vector<Section> all = sections(readme);
  const Section* command_line = find_section(all, "Command line");
  if (!command_line) return out;
  auto plain = [](std::string s) {
    std::erase(s, '`');
    return s;
  };
  for (const Block& b : blocks(command_line->body)) {
    if (b.kind != Block::Kind::Bullet || !b.lines.front().starts_with("`")) continue;
    const std::string& item = b.lines.front();
    const std::size_t end = item.find("`: ");
    if (end == std::string::npos) continue;
    std::string what = item.substr(end + 3);
    // "`--scale N`: Scales by `N`. More." gives "--scale N" and "Scales by N". A lone sentence has
    // no ". " to cut at, so its full stop is removed separately.
    if (std::size_t stop = what.find(". "); stop != std::string::npos) what.resize(stop);
    if (!what.empty() && what.back() == '.') what.pop_back();
    out.emplace_back(plain(item.substr(0, end + 1)), plain(what));
  }
  return out;
}

}  // namespace manpage
