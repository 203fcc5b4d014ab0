#pragma once
// A short notice in the window: a rounded dark box with white words near the
// bottom centre, in front of everything, for about two seconds. It tells what
// a save did. It hides while an export captures the screen (`lock` 1), so it
// never lands in a saved picture.

#include <cstdint>
#include <string>
#include <vector>

#include "core/app.h"

namespace core {

// How long a notice stays: about two seconds at 60 frames a second.
inline constexpr int kNoticeFrames = 120;

class Notice : public AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slot: the notice's end.
  enum Timer : int { kEndTimer = 0 };

  std::string text;  // the words shown

  void on_create() override;
  void on_step() override;
  void on_timer(int n) override;
  void on_draw() override {}
  void on_draw_after() override;
  void describe(engine::FieldList& out) override;
};

// Shows `text` for kNoticeFrames frames from now, in place of a notice already shown.
void show_notice(App& app, const std::string& text);

// The words after a save to `path`: its file name, and when it failed, why
// (`why` as the picture writer gives it; "" when saved).
std::string save_notice_text(const std::string& path, bool saved, const std::string& why);
// The same words for a file the user knows by `shown` (the touch variant's "Trips\beach.png").
std::string save_notice_text(const std::string& path, const std::string& shown, bool saved,
                             const std::string& why);

// ---- Writing the user's pictures ----

// What became of writing a picture file: whether it was written, and the words that tell the user.
struct SaveOutcome {
  bool saved = false;
  std::string words;
};
// Writes `rect` of `picture` as a PNG file at `path`, whole or not at all (an empty
// picture is not written), and logs a failure on standard error. The words name the
// file as `shown`, or by its file name when `shown` is "". Touches no state, so it may
// run on another thread.
SaveOutcome write_picture(const std::string& path, const render::Bitmap& picture, render::IntRect rect,
                          const std::string& shown = "");
// Logs and shows in the window's notice that `path` was not saved, and why.
SaveOutcome refuse_save(App& app, const std::string& path, const std::string& why);
// The same for a picture already encoded as PNG bytes (none: it could not be encoded).
SaveOutcome write_encoded_picture(const std::string& path, const std::vector<std::uint8_t>& png,
                                  const std::string& shown = "");
// write_picture, with the words shown at once in the window's notice.
SaveOutcome save_picture(App& app, const std::string& path, const render::Bitmap& picture,
                         render::IntRect rect);
// The words when a picture given on the command line or dropped on the window
// could not be opened, and why.
std::string open_notice_text(const std::string& path, const std::string& why);

}  // namespace core
