/*
 * Turns a work and its view into the record's text and back. record_text writes the body first,
 * because PictureTable numbers each picture as a line first names it, and then puts the header and
 * the picture lines in front. read_record goes through the same order with a Reader whose failure
 * flag, once set, stays set, so most checks can wait until a group of fields is read. Pictures
 * come back as empty objects shared by the slots that name them, each paired with its source.
 */
#include "recover/record.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "art/art.h"
#include "recover/sources.h"

namespace recover {

namespace {

using history::LayerWork;
using history::PictureState;
using history::Work;
using Kind = PictureSource::Kind;

constexpr std::string_view kHeader = "pictavine-last-work";
// read_record accepts this number alone. A change to the order or number of fields needs a new
// one, or an older record would be read with its fields shifted.
constexpr int kVersion = 1;
// Bounds on what a record may hold, so a damaged one cannot make the reader
// take much memory: a work holds a dozen pictures, a path a few hundred bytes.
constexpr int kMostPictures = 64;
constexpr std::size_t kLongestText = 32768;
constexpr int kMostFrames = 1 << 20;

// Used in both directions, by kind_word for writing and by read_record for reading, so a changed
// word makes records already stored unreadable.
const std::pair<std::string_view, Kind> kKinds[] = {
    {"empty", Kind::Empty}, {"file", Kind::File}, {"art", Kind::Art},
    {"strip", Kind::Strip}, {"lost", Kind::Lost},
};

std::string_view kind_word(Kind k) {
  for (const auto& [word, kind] : kKinds)
    if (kind == k) return word;
  return "lost";
}

// ---- Writing ----

class Writer {
 public:
  void word(std::string_view w) {
    blank();
    m_out += w;
  }
  void number(double v) {
    blank();
    // The longest result, such as -1.7976931348623157e+308, takes 24 characters and the closing
    // zero, so nothing is cut off and n is the true length.
    char buf[40];
    // 17 significant digits read back as the same number (every library has
    // this; the browser build's lacks the floating-point std::to_chars).
    const int n = std::snprintf(buf, sizeof buf, "%.17g", v);
    m_out.append(buf, static_cast<std::size_t>(n));
  }
  // The path "a b.png" becomes 7:a b.png, and the length lets the reader step over the blank
  // inside it.
  void text(std::string_view t) {
    blank();
    m_out += std::to_string(t.size());
    m_out += ':';
    m_out += t;
  }
  void end_line() {
    m_out += '\n';
    m_fresh = true;
  }
  std::string take() { return std::move(m_out); }

 private:
  // Puts one blank before each item except the first on a line. Items must not run together, since
  // the reader splits at blanks.
  void blank() {
    if (!m_fresh) m_out += ' ';
    m_fresh = false;
  }
  std::string m_out;
  bool m_fresh = true;
};

// Numbers the distinct pictures of a work, and says how each is made again.
class PictureTable {
 public:
  // Keeps a reference to the work, so the table must not outlive it.
  explicit PictureTable(const Work& w) : m_work(w) {}

  // The picture's number in the record, 0 for none.
  int id(const PictureState& p) {
    if (!p.handle) return 0;
    // Compares handles, not pixels: slots that share a picture get the same number and share one
    // again after reading. If sprite and display hold the same handle, both lines say 1 and one
    // picture line is written.
    for (std::size_t i = 0; i < m_handles.size(); ++i)
      if (m_handles[i] == p.handle) return static_cast<int>(i) + 1;
    m_handles.push_back(p.handle);
    // Grows in step with m_handles, so the source at index i belongs to picture number i + 1.
    m_sources.push_back(source(p));
    return static_cast<int>(m_handles.size());
  }
  const std::vector<PictureSource>& sources() const { return m_sources; }

 private:
  // The order of the tests decides the kind: a baker's strip is named as a strip even if a file
  // was noted for its pixels, and a noted file wins over a start picture's name. Lost is what
  // remains.
  PictureSource source(const PictureState& p) const {
    PictureSource s;
    s.frames = p.value.frame_count();
    s.xorigin = p.value.xorigin, s.yorigin = p.value.yorigin;
    const auto& pixels = p.value.pixels();
    if (!pixels || pixels->empty()) {
      s.kind = Kind::Empty;
    } else if (m_work.baker.present && p.handle == m_work.pic3.handle) {
      s.kind = Kind::Strip;
    } else if (std::optional<Source> file = source_of(pixels)) {
      s.kind = Kind::File, s.name = file->path, s.transparent = file->transparent;
    } else if (!p.value.name.empty() && art_picture(p.value.name)) {
      s.kind = Kind::Art, s.name = p.value.name;
    } else {
      s.kind = Kind::Lost;
    }
    return s;
  }

  const Work& m_work;
  std::vector<render::SharedPicture> m_handles;
  std::vector<PictureSource> m_sources;
};

// Nine numbers, then three picture numbers. read_layer must list the same fields in the same
// order, as the text does not name them.
void write_layer(Writer& out, PictureTable& pictures, std::string_view which, const LayerWork& l) {
  out.word(which);
  for (double v : {l.x, l.y, l.xscale, l.yscale, l.angle, l.alpha, l.vBlur, l.turn, l.tsk}) out.number(v);
  for (const PictureState* p : {&l.sprite, &l.display, &l.measuring}) out.number(pictures.id(*p));
  out.end_line();
}

// ---- Reading ----

class Reader {
 public:
  // Holds a view of the text, not a copy, and word() returns views into it, so the text must
  // outlive both.
  explicit Reader(std::string_view text) : m_s(text) {}

  bool ok() const { return m_ok; }
  bool at_end() {
    skip_blanks();
    return m_i == m_s.size();
  }
  std::string_view word() {
    skip_blanks();
    const std::size_t from = m_i;
    while (m_i < m_s.size() && !is_blank(m_s[m_i])) ++m_i;
    // Running out of text counts as damage, which is how a record cut short is noticed.
    if (from == m_i) m_ok = false;
    return m_s.substr(from, m_i - from);
  }
  // The next word, left to be read.
  std::string_view peek() {
    const std::size_t at = m_i;
    // At the end of the text word() sets the failure flag; putting it back lets a caller look
    // ahead without spoiling the reading.
    const bool was_ok = m_ok;
    const std::string_view w = word();
    m_i = at, m_ok = was_ok;
    return w;
  }
  void expect(std::string_view w) {
    if (word() != w) m_ok = false;
  }
  double number() {
    const std::string_view w = word();
    // The program never changes the C locale, so strtod reads '.' decimals.
    const std::string copy(w);
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so for 12x the end pointer stands at the
    // x, short of the word's end, and the number is refused.
    const double v = copy.empty() ? 0 : std::strtod(copy.c_str(), &end);
    // Every number of the work is finite; anything else is damage.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(v)) m_ok = false;
    return m_ok ? v : 0;
  }
  // A failure gives `low`, which callers rely on: a damaged picture number becomes 0, and entry 0
  // is always there to index. The range is tested before the cast, because casting a double that
  // int cannot hold is undefined.
  int whole(int low, int high) {
    const double v = number();
    if (!(v >= low && v <= high && v == std::floor(v))) m_ok = false;
    return m_ok ? static_cast<int>(v) : low;
  }
  // Reads 7:a b.png by taking 7 as the length, stepping over the colon and copying seven bytes,
  // blanks included. At most six digits are taken, so the length cannot overflow; a seventh stands
  // where the colon must be and fails.
  std::string text() {
    skip_blanks();
    std::size_t n = 0, digits = 0;
    while (m_i < m_s.size() && m_s[m_i] >= '0' && m_s[m_i] <= '9' && digits < 6)
      n = n * 10 + static_cast<std::size_t>(m_s[m_i++] - '0'), ++digits;
    // The order matters: the bytes left are worked out only once m_i is known to be inside the
    // text, so the unsigned subtraction cannot wrap.
    if (digits == 0 || n > kLongestText || m_i >= m_s.size() || m_s[m_i] != ':' || m_s.size() - m_i - 1 < n) {
      m_ok = false;
      return {};
    }
    ++m_i;
    std::string t(m_s.substr(m_i, n));
    m_i += n;
    // A text ends where a word would.
    if (m_i < m_s.size() && !is_blank(m_s[m_i])) m_ok = false;
    return t;
  }

 private:
  static bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_blanks() {
    while (m_i < m_s.size() && is_blank(m_s[m_i])) ++m_i;
  }
  std::string_view m_s;
  std::size_t m_i = 0;
  bool m_ok = true;
};

void read_layer(Reader& in, std::string_view which, const std::vector<PictureState>& pictures, LayerWork& l) {
  in.expect(which);
  for (double* v : {&l.x, &l.y, &l.xscale, &l.yscale, &l.angle, &l.alpha, &l.vBlur, &l.turn, &l.tsk})
    *v = in.number();
  // Entry 0 stands for no picture, so the highest valid number is one less than the size.
  const int count = static_cast<int>(pictures.size()) - 1;
  for (PictureState* p : {&l.sprite, &l.display, &l.measuring}) *p = pictures[in.whole(0, count)];
}

}  // namespace

// PictureTable also uses this as a test: a null result means the name alone cannot bring the
// picture back.
render::PictureHandle art_picture(const std::string& name) {
  if (name == art::kBackgroundStartName) return art::background_start_picture();
  if (name == art::kForegroundStartName) return art::foreground_start_picture();
  return nullptr;
}

std::string record_text(const Work& w, const View& v) {
  // Every field of the work, in this order; read_record reads them back in the same.
  Writer out;
  PictureTable pictures(w);
  // The pictures are numbered as the lines below meet them, so they are listed
  // once those lines are known; the sketch pad's two pictures stay out (it reads
  // its files afresh whenever it opens, so these copies are never shown again).
  Writer body;
  write_layer(body, pictures, "background", w.back);
  write_layer(body, pictures, "foreground", w.fore);
  body.word("values");
  // The count goes first so that the reader can compare it with its own program's before taking
  // any value.
  body.number(static_cast<double>(w.numbers.size()));
  for (double n : w.numbers) body.number(n);
  body.end_line();
  body.word("paths");
  body.text(w.pic1);
  body.text(w.pic2);
  body.end_line();
  body.word("kept");
  for (const PictureState* p : {&w.pic3, &w.pic6, &w.pic7}) body.number(pictures.id(*p));
  body.end_line();
  body.word("baker");
  body.number(w.baker.present ? 1 : 0);
  body.number(w.baker.of_background ? 1 : 0);
  for (double b : w.baker.values) body.number(b);
  body.number(w.baker.depth);
  body.end_line();
  body.word("room");
  body.number(w.room_colour);
  body.number(w.selection.bfaoo);
  body.end_line();
  body.word("view");
  for (double n : {v.effect, v.menu_frame, v.back_index, v.fore_index}) body.number(n);
  body.end_line();
  body.word("end");
  body.end_line();

  out.word(kHeader);
  out.number(kVersion);
  out.end_line();
  // Counts from 1 in the order the table gave its numbers, so each line carries the number the
  // body uses.
  int id = 0;
  for (const PictureSource& s : pictures.sources()) {
    out.word("picture");
    out.number(++id);
    out.word(kind_word(s.kind));
    if (s.kind == Kind::File || s.kind == Kind::Art) out.text(s.name);
    if (s.kind == Kind::File) out.number(s.transparent ? 1 : 0);
    out.number(s.frames);
    out.number(s.xorigin);
    out.number(s.yorigin);
    out.end_line();
  }
  return out.take() + body.take();
}

std::optional<Record> read_record(std::string_view text, std::size_t value_count) {
  Reader in(text);
  in.expect(kHeader);
  // The failure flag is tested here too, since a wrong header word does not stop the version from
  // being read.
  if (in.whole(0, 1 << 30) != kVersion || !in.ok()) return std::nullopt;
  Record r;
  Work& w = r.work;
  w.taken = true;
  // Picture 0 is none; the others get a handle now and their pixels when they are made again.
  std::vector<PictureState> pictures(1);
  while (in.peek() == "picture") {
    in.word();
    // Numbers must run 1, 2, 3 without gaps. The list starts with the entry for none, so its size
    // is the next number due. An unreadable number comes back as 1 and may match on the first
    // line; the ok() test below then catches it.
    if (in.whole(1, kMostPictures) != static_cast<int>(pictures.size())) return std::nullopt;
    PictureSource s;
    const std::string_view name = in.word();
    bool known = false;
    for (const auto& [word, k] : kKinds)
      if (name == word) s.kind = k, known = true;
    if (!known) return std::nullopt;
    // These two conditions mirror those in record_text; a kind that writes a name or a flag must
    // read one.
    if (s.kind == Kind::File || s.kind == Kind::Art) s.name = in.text();
    if (s.kind == Kind::File) s.transparent = in.whole(0, 1) == 1;
    s.frames = in.whole(1, kMostFrames);
    s.xorigin = in.number();
    s.yorigin = in.number();
    if (!in.ok()) return std::nullopt;
    PictureState p;
    p.own = std::make_shared<render::Picture>();
    p.handle = p.own;
    pictures.push_back(p);
    // The list and the slots filled below refer to the same picture object, which ties each source
    // to the places that use it.
    r.pictures.emplace_back(p.own, std::move(s));
  }
  const int count = static_cast<int>(pictures.size()) - 1;
  read_layer(in, "background", pictures, w.back);
  read_layer(in, "foreground", pictures, w.fore);
  in.expect("values");
  const int values = in.whole(0, 1 << 16);
  // Tested before the resize, so the size comes from the caller and not from the text.
  if (!in.ok() || static_cast<std::size_t>(values) != value_count) return std::nullopt;
  w.numbers.resize(value_count);
  for (double& n : w.numbers) n = in.number();
  in.expect("paths");
  w.pic1 = in.text();
  w.pic2 = in.text();
  in.expect("kept");
  for (PictureState* p : {&w.pic3, &w.pic6, &w.pic7}) *p = pictures[in.whole(0, count)];
  in.expect("baker");
  w.baker.present = in.whole(0, 1) == 1;
  w.baker.of_background = in.whole(0, 1) == 1;
  for (double& b : w.baker.values) b = in.number();
  w.baker.depth = in.number();
  in.expect("room");
  w.room_colour = in.whole(0, 0xFFFFFF);
  w.selection.bfaoo = in.number();
  in.expect("view");
  // Only a whole number in the menu's range passes; the three after it may be any finite number.
  r.view.effect = in.whole(effect::kNone, effect::kHomepage);
  for (double* n : {&r.view.menu_frame, &r.view.back_index, &r.view.fore_index}) *n = in.number();
  in.expect("end");
  // One test covers all fields since the value count. If a number is missing, a later word is read
  // in its place and fails, and anything but blanks after "end" is refused too.
  if (!in.ok() || !in.at_end()) return std::nullopt;
  return r;
}

}  // namespace recover
