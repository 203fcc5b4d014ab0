#pragma once
// The colorizer: recolours the edited layer's picture by brightness class,
// shows it just below the top bar while the layers are hidden, and saves what
// it shows as a numbered PNG file that becomes the layer's picture.
//
// The picture is recoloured in one pass whenever the palette or the level
// changes, and the result is drawn as one picture; the pixels are those of
// drawing every pixel as a point of opacity alpha / 255 (whole_picture below
// is that point-by-point form).

#include <cstdint>
#include <string>
#include <vector>

#include "core/app.h"
#include "render/renderer.h"

namespace tools {

class colbnw : public core::AppComponent {
 public:
  // Timer slots of the save; the touch strip sets the first and the last.
  enum Timer : int {
    kCentreTimer = 1,       // the reloaded picture's origin to its centre, the save done
    kSaveTimer = 2,         // capture and write the picture
    kReloadTimer = 3,       // the counter file, and the picture back into the layer
    kSavedNoticeTimer = 4,  // the overlay's "  Saved!" ends
  };

  // The picture's top edge in the room: just below the top bar.
  static constexpr double kTop = 34;
  // Frames the overlay shows "  Saved!" after a save request.
  static constexpr int kSavedFrames = 20;

  explicit colbnw(core::App& a) : AppComponent(a) {}

  double w = 0, h = 0;            // the picture's own size
  double t = 0;                   // w x h
  double donz = 0;                // pixels drawn since the last restart
  double wkg = 0;                 // 1 while a restarted rendering is not yet reported finished
  double shsv = 0;                // 1 for a while after a save request
  double cbit = 1;                // brightness class of the pixel last drawn
  double p = 0;                   // sum of red, green and blue of that pixel
  render::Surface sur;            // the picture as loaded
  std::vector<std::uint8_t> buf;  // the pixels of `sur`, B, G, R, A
  render::Surface sur2;           // an unrecoloured copy

  // ---- Handlers ----
  void on_create() override;
  void on_destroy() override;
  void on_step() override;
  void on_key_pressed(int code) override;
  void on_timer(int n) override;
  void on_draw() override;
  void describe(engine::FieldList& out) override;

  // ---- Palette and level ----
  // One step each; the arrow keys and the touch strip call them behind their own
  // conditions and pauses. Either step restarts the rendering, bound or not.
  static constexpr double kPaletteLast = 5;  // palrgb steps through 0 to kPaletteLast, wrapping
  static constexpr double kLevelStep = 15;   // trim, within 0 and kLevelHigh
  static constexpr double kLevelHigh = 255;
  enum class Way { Less, More };
  // More: the next palette, after the last the first; Less: the one before.
  void step_palette(Way way);
  // More raises the level by kLevelStep while it stays within kLevelHigh; Less lowers it while it stays at 0
  // or more.
  void step_level(Way way);
  // Renders again from the first pixel.
  void restart();

  // ---- Used by other components ----
  // A save of what is shown: the next number for the edited layer, the capture one
  // frame later, "  Saved!" for a while. Enter on the desktop and the touch strip's
  // save cell call it once the rendering is finished (snshop 1, wkg 0).
  void request_save();
  // True after a save that could not be written, until the next save or restart:
  // the overlay then shows `instruct`, which says so.
  bool save_failed() const { return m_save_failed; }
  // Recolours pixel (xx, yy) by the current palette and level and draws it as one
  // point of opacity alpha / 255 at (x + xx, y + kTop + yy); sets `p` and `cbit`.
  void whole_picture(double xx, double yy);

 private:
  // The palette and level the shown picture was recoloured with (-1: none yet).
  struct Look {
    int palette = -1, level = -1;
    bool operator==(const Look&) const = default;
  };
  Look current_look() const;
  // Recolours the whole picture when the look changed; false when it cannot.
  bool refresh();
  // Frees what creation made; `why` (when given) is shown instead of the picture.
  void give_up(const std::string& why);
  // The file a save writes for the background (true) or the foreground.
  std::string picture_path(bool background, double number) const;
  // The save's steps, by timer.
  void capture_and_write();
  void store_and_reload();
  void centre_reloaded();

  render::PictureHandle m_copy;    // `sur2` as a picture
  render::PictureHandle m_result;  // the recoloured picture
  Look m_look;                     // what m_result shows
  std::string m_message;           // shown instead of the picture when it cannot be made
  bool m_save_failed = false;
  bool m_saving_background = true;  // the layer of the save under way
  std::string m_saved_path;         // the file it wrote
};

}  // namespace tools
