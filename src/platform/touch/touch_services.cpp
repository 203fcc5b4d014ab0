/*
 * Runs a text prompt drawn inside the program's own frame and queues its answer beside the
 * gallery's. Raw events pass through filter(), which lets the open modal take its share and leaves
 * the rest for the program. An answer closes the modal and lands in m_async, where it waits until
 * take_async() collects it. Drawing and hit tests use the same boxes in room pixels, so only
 * draw() has to scale them to the frame.
 */
#include "platform/touch/touch_services.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "render/painter.h"
#include "render/text.h"

namespace platform::touch {

namespace {

constexpr render::Colour kPanelColour = 0x3A2F28;
constexpr render::Colour kFieldColour = 0xFFFFFF;
constexpr render::Colour kButtonColour = 0x634F42;
constexpr render::Colour kOkColour = 0xC98A3C;
constexpr render::Colour kInk = 0xF4F1EE;
constexpr const char* kGalleryFilter = "Image file|*.png;*.jpg;*.gif;*.bmp";

// The static shared_ptr keeps the font alive for the raw pointer handed out. It can be null, so
// draw() checks it before any text.
const render::Font* font() {
  static const std::shared_ptr<const render::Font> f = platform::default_font();
  return f.get();
}

// Drops the last character (a whole UTF-8 sequence).
void drop_last(std::string& s) {
  if (s.empty()) return;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "aé", bytes 61 C3 A9, i
  // goes from 2 to 1 and the erase leaves "a".
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  s.erase(i);
}

}  // namespace

std::string public_folder_in(const std::string& working_folder, const std::string& name,
                             const std::string& sub) {
  std::string path = join_path(working_folder, name);
  if (!sub.empty()) path = join_path(path, sub);
  // With an error code passed in, a failed creation does not throw and the path is still returned.
  std::error_code ec;
  std::filesystem::create_directories(path_of(path), ec);
  return path;
}

// ---- The modal ----

void TextModal::open(std::string prompt, std::string ok, std::string cancel) {
  m_open = true;
  m_prompt = std::move(prompt);
  m_ok = std::move(ok);
  m_cancel = std::move(cancel);
  m_text.clear();
}

void TextModal::answer(bool accepted, std::vector<AsyncResult>& answers) {
  AsyncResult r;
  r.kind = AsyncResult::Kind::TextInput;
  r.accepted = accepted;
  // A cancelled prompt carries no text, whatever was typed.
  if (accepted) r.text = m_text;
  answers.push_back(std::move(r));
  m_open = false;
}

bool TextModal::handle(const InputEvent& e, std::vector<AsyncResult>& answers) {
  // An answer closes the modal at once, so later events of the same batch fall through here to the
  // program.
  if (!m_open) return false;
  switch (e.kind) {
    case InputEvent::Kind::Text:
      m_text += e.text;
      return true;
    case InputEvent::Kind::KeyDown:
      if (e.code == keys::kBackspace) drop_last(m_text);
      if (e.code == keys::kEnter) answer(true, answers);
      if (e.code == keys::kEscape) answer(false, answers);
      return true;
    case InputEvent::Kind::ButtonUp:
      // Releases reach the program as well, so a held button does not stick there.
      if (e.code == static_cast<int>(MouseButton::Left)) {
        if (kOk.contains(e.x, e.y))
          answer(true, answers);
        else if (kCancel.contains(e.x, e.y))
          answer(false, answers);
      }
      return false;
    case InputEvent::Kind::KeyUp:
    case InputEvent::Kind::Quit:
      return false;
    default:
      return true;  // presses and motion belong to the modal while it is open
  }
}

void TextModal::draw(render::Bitmap& frame, Size view) const {
  // An empty view would make the divisions below divide by zero.
  if (!m_open || view.w <= 0 || view.h <= 0) return;
  // Frame pixels per room pixel on each axis: a 2048-pixel-wide frame showing a view 1024 wide
  // gives sx = 2.
  const double sx = static_cast<double>(frame.width()) / view.w,
               sy = static_cast<double>(frame.height()) / view.h;
  auto rect = [&](const Box& b, render::Colour c, double alpha) {
    render::fill_rect(frame, b.x0 * sx, b.y0 * sy, b.x1 * sx, b.y1 * sy, c, alpha);
  };
  // The frame behind dims, so the modal reads as the one thing to answer.
  render::fill_rect(frame, 0, 0, frame.width() - 1, frame.height() - 1, 0, 0.45);
  rect(kPanel, kPanelColour, 1);
  rect(kField, kFieldColour, 1);
  rect(kOk, kOkColour, 1);
  rect(kCancel, kButtonColour, 1);
  const render::Font* f = font();
  if (!f) return;
  // Letters take the smaller factor on both axes, so they keep their shape when sx and sy differ.
  const double scale = std::min(sx, sy);
  auto words = [&](double x, double y, const std::string& s, render::Colour c) {
    f->draw(frame, x * sx, y * sy, s, c, 1, scale, scale);
  };
  auto centred = [&](const Box& b, const std::string& s, render::Colour c) {
    // Text is measured in frame pixels and divided back into room pixels, because words()
    // multiplies the position by sx and sy again.
    const double w = f->text_width(s) * scale / sx, h = f->text_height(s) * scale / sy;
    words((b.x0 + b.x1) / 2.0 - w / 2, (b.y0 + b.y1) / 2.0 - h / 2, s, c);
  };
  words(kPanel.x0 + 20, kPanel.y0 + 18, m_prompt, kInk);
  // The field shows the end of a text too long for it, and a caret.
  std::string shown = m_text;
  // The field's inner width in unscaled font units, to compare with text_width(): 440 room pixels
  // at sx = 2 and scale = 1.5 give about 587. Bytes are then cut from the front until text and
  // caret fit, and the second loop removes what is left of a split UTF-8 character.
  const double room = (kField.x1 - kField.x0 - 20) * sx / scale;
  while (!shown.empty() && f->text_width(shown + "|") > room) shown.erase(0, 1);
  while (!shown.empty() && (static_cast<unsigned char>(shown[0]) & 0xC0) == 0x80) shown.erase(0, 1);
  words(kField.x0 + 8, kField.y0 + 8, shown + "|", 0);
  centred(kOk, m_ok, render::kWhite);
  centred(kCancel, m_cancel, kInk);
}

// ---- The services ----

TouchServices::TouchServices(Size display, std::string working_folder, Dialogs& desktop_dialogs,
                             System& desktop_system)
    : m_display(display),
      m_working_folder(std::move(working_folder)),
      m_desktop_dialogs(desktop_dialogs),
      m_desktop_system(desktop_system) {}

void TouchServices::toast(const std::string& text) {
  // Without a sink the notice is dropped, since calling an empty std::function would throw.
  if (m_toast_sink) m_toast_sink(text);
}

std::vector<AsyncResult> TouchServices::take_async() {
  std::vector<AsyncResult> out;
  // The swap empties the queue, so each result is handed out once.
  out.swap(m_async);
  return out;
}

void TouchServices::request_text(const std::string& prompt, const std::string& ok,
                                 const std::string& cancel) {
  m_modal.open(prompt, ok, cancel);
}

void TouchServices::request_gallery() {
  // The desktop's open dialog stands in for the gallery.
  std::string path = m_desktop_dialogs.open_file(kGalleryFilter);
  AsyncResult r;
  r.kind = AsyncResult::Kind::ImageSelection;
  // An empty path means no picture was chosen; the refusal is still queued, so the program gets an
  // answer either way.
  r.accepted = !path.empty();
  if (!path.empty()) r.paths.push_back(path);
  m_async.push_back(std::move(r));
}

void TouchServices::filter(std::vector<InputEvent>& events) {
  if (!m_modal.is_open()) return;
  std::vector<InputEvent> kept;
  // Events the modal declines keep their order; handle() may append an answer to m_async on the
  // way.
  for (auto& e : events)
    if (!m_modal.handle(e, m_async)) kept.push_back(std::move(e));
  events.swap(kept);
}

}  // namespace platform::touch
