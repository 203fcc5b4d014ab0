#include "core/notice.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "platform/atomic_file.h"
#include "platform/picture_files.h"

namespace core {

namespace {

constexpr int kHeight = 30;     // the box's height
constexpr int kPadding = 14;    // words to the box's sides
constexpr int kTextTop = 8;     // words below the box's top
constexpr int kBottomGap = 40;  // box to the window's bottom
constexpr int kMargin = 8;      // the box keeps this far from the window's sides
constexpr int kCorner = 8;      // the corners' radius (the corner picture's size)
constexpr double kOpacity = 0.92;
// File names longer than this many bytes show their end only.
constexpr std::size_t kLongestName = 40;

// The words as drawn text: a "#" or a line break in a file name stays on the one line.
std::string one_line(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '#')
      out += "\\#";
    else
      out += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return out;
}

std::string file_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
  if (name.size() <= kLongestName) return name;
  // Keep the end (the ending tells the kind), cut where a character starts.
  std::size_t from = name.size() - (kLongestName - 3);
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return "..." + name.substr(from);
}

}  // namespace

void Notice::on_create() {
  depth = depth::kNotice;  // and it draws after everything else
  visible = st.lock == 0;
}

void Notice::on_step() { visible = st.lock == 0; }

void Notice::on_timer(int n) {
  if (n == kEndTimer) engine().destroy(this);
}

void Notice::on_draw_after() {
  if (text.empty()) return;
  static const render::SharedPicture corners = art::notice_corner_picture();
  render::Renderer& r = engine().renderer();
  const std::string words = one_line(text);
  const int room_w = engine().room_width(), room_h = engine().room_height();
  const int w =
      std::min(static_cast<int>(std::ceil(r.text_width(words))) + 2 * kPadding, room_w - 2 * kMargin);
  const int left = (room_w - w) / 2, top = room_h - kBottomGap - kHeight;
  const int right = left + w - 1, bottom = top + kHeight - 1;
  // The box in three bands and four corners that never overlap, so its
  // opacity is even everywhere.
  r.fill_rect(left + kCorner, top, right - kCorner, bottom, art::kNotice, kOpacity);
  r.fill_rect(left, top + kCorner, left + kCorner - 1, bottom - kCorner, art::kNotice, kOpacity);
  r.fill_rect(right - kCorner + 1, top + kCorner, right, bottom - kCorner, art::kNotice, kOpacity);
  const double cx[4] = {static_cast<double>(left), static_cast<double>(right - kCorner + 1),
                        static_cast<double>(right - kCorner + 1), static_cast<double>(left)};
  const double cy[4] = {static_cast<double>(top), static_cast<double>(top),
                        static_cast<double>(bottom - kCorner + 1), static_cast<double>(bottom - kCorner + 1)};
  for (int k = 0; k < 4; ++k) r.draw_picture(*corners, k, cx[k], cy[k], 1, 1, 0, kOpacity);
  r.draw_text(left + kPadding, top + kTextTop, words, render::kWhite);
}

void Notice::describe(engine::FieldList& out) { out.add("text", text); }

void show_notice(App& app, const std::string& text) {
  auto* n = app.engine.find_as<Notice>(instance::kNotice);
  if (!n) n = app.engine.create_as<Notice>(instance::kNotice, 0, 0);
  if (!n) return;
  n->text = text;
  n->set_timer(Notice::kEndTimer, kNoticeFrames);
}

std::string save_notice_text(const std::string& path, bool saved, const std::string& why) {
  return save_notice_text(path, file_name(path), saved, why);
}

std::string save_notice_text(const std::string& path, const std::string& name, bool saved,
                             const std::string& why) {
  if (saved) return "Saved " + name;
  // The writer names the path first; the notice has named the file already.
  std::string reason = why.starts_with(path + ": ") ? why.substr(path.size() + 2) : why;
  return reason.empty() ? "Could not save " + name : "Could not save " + name + ": " + reason;
}

std::string open_notice_text(const std::string& path, const std::string& why) {
  const std::string name = file_name(path);
  std::string reason = why.starts_with(path + ": ") ? why.substr(path.size() + 2) : why;
  return reason.empty() ? "Could not open " + name : "Could not open " + name + ": " + reason;
}

namespace {

SaveOutcome told(const std::string& path, bool saved, const std::string& why, const std::string& shown) {
  if (!saved) std::cerr << "pictavine: could not save " << path << ": " << why << "\n";
  return {saved,
          shown.empty() ? save_notice_text(path, saved, why) : save_notice_text(path, shown, saved, why)};
}

}  // namespace

SaveOutcome write_picture(const std::string& path, const render::Bitmap& picture, render::IntRect rect,
                          const std::string& shown) {
  std::string why;
  if (picture.empty() || rect.empty()) return told(path, false, "nothing to save there", shown);
  const bool saved = platform::write_png_file(path, picture, rect, &why);
  return told(path, saved, why, shown);
}

SaveOutcome write_encoded_picture(const std::string& path, const std::vector<std::uint8_t>& png,
                                  const std::string& shown) {
  std::string why;
  if (png.empty()) return told(path, false, "the picture could not be encoded", shown);
  const bool saved = platform::write_file_atomically(path, png.data(), png.size(), &why);
  return told(path, saved, why, shown);
}

SaveOutcome refuse_save(App& app, const std::string& path, const std::string& why) {
  std::cerr << "pictavine: could not save " << path << ": " << why << "\n";
  SaveOutcome out{false, save_notice_text(path, false, why)};
  show_notice(app, out.words);
  return out;
}

SaveOutcome save_picture(App& app, const std::string& path, const render::Bitmap& picture,
                         render::IntRect rect) {
  SaveOutcome out = write_picture(path, picture, rect);
  // Where the user's copy lies apart from the program's file, the save holds once both are written.
  std::string why;
  if (out.saved && app.services.dialogs && !app.services.dialogs->deliver(path, &why))
    out = told(path, false, why, "");
  show_notice(app, out.words);
  return out;
}

}  // namespace core
