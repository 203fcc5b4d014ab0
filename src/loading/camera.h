#pragma once
// The load and save bar under the top bar. In load mode (saveorload kLoadFore or kLoadBack)
// its four buttons choose a strip or a single picture, the transparency of the
// file's background colour and a typed frame count, and the strip and
// single-picture buttons choose the file that replaces a layer's picture.
// In save mode (saveorload kSave) it is the save bar.

#include <string>

#include "core/app.h"

namespace layers {
class Layer;
}

namespace loading {

// The bar's look: which button was used last.
enum class LookRow { Idle, AfterStrip, AfterSingle };
// The shown frame for a row, the transparency flag and the count flag.
int look_frame(LookRow row, double trans, double ctimg);

// The frame count the import cuts a file into: 0 or 1 means the whole file.
// A count that is not whole is rounded down (a 450 x 100 strip becomes four
// frames of 112 pixels, the last columns unused); counts below 1, and values
// that are no number at all, load the whole file as one frame; a count above
// the width becomes the width, so every frame keeps at least one column.
int whole_frame_count(double n, int width);

// Whether a chosen path may be imported: its letters, as written, anywhere in
// the path. The desktop refuses JPG and GIF for a strip; the touch variant does not.
bool accepted_path(const std::string& path, bool strip, bool touch);

// The open dialog's filter: every ending the load accepts, in both cases the
// load tests (the dialogs' patterns may be case-sensitive), and ".bmp".
inline constexpr const char* kOpenFilter = "Image file|*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.bmp";
// The notice when the dialog's choice is refused, for a strip or a single picture.
inline constexpr const char* kStripRefused = "A strip must be a PNG picture";
inline constexpr const char* kPictureRefused = "Pictavine opens .png, .jpg and .gif pictures";
inline const char* refused_notice(bool strip) { return strip ? kStripRefused : kPictureRefused; }

// How the import cuts a file: the layer's strip and transparency flags, and
// the typed frame count (`ctimg`, `getnum`).
struct ImportFlags {
  double strip = 0;
  double trans = 0;
  double ctimg = 0;
  double getnum = 0;
};

// Replaces the layer's display and measuring pictures with the file, centres
// the display picture's origin and makes the layer draw it; false, with the
// layer unchanged and the reason in *why, when the file cannot be read.
bool import_picture(engine::Engine& e, layers::Layer& layer, const std::string& path, ImportFlags flags,
                    std::string* why = nullptr);

class camera : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  // Timer slots.
  enum Timer : int {
    kRemoveTimer = 0,   // the bar removes itself
    kExportTimer = 2,   // the desktop export, once the controls have hidden
    kLookTimer = 3,     // the look comes back after a load
    kButtonsTimer = 4,  // the transparency and count buttons may act again
  };

  double tr1 = 1;     // guard of the transparency and count buttons: 0 for 10 frames after one acted
  std::string files;  // touch variant: the path taken from the gallery's answer

  void on_create() override;
  void on_step() override;
  void on_end_step() override;
  void on_pointer_released(platform::MouseButton b) override;
  void on_async(const platform::AsyncResult& r) override;
  void on_timer(int n) override;
  void on_destroy() override;
  void describe(engine::FieldList& out) override;

  // A file dropped on the window while the bar is in load mode: taken as if the
  // single-picture button had chosen it. False (why in *why) when nothing was imported.
  bool take_dropped(const std::string& path, std::string* why);

 private:
  bool load_mode() const {
    return st.saveorload == saveorload::kLoadFore || st.saveorload == saveorload::kLoadBack;
  }
  // The flags the bar's buttons set: the edited layer's.
  double& edited_strip();
  double& edited_trans();
  // The layer the load mode names and its fields.
  layers::Layer* loading_layer() const;
  double& loading_strip();
  double& loading_trans();
  std::string& loading_path();

  void count_button();
  void typed_count();
  // The desktop's open-file dialog and the import of an accepted path.
  void choose_file();
  // Replaces the loading layer's pictures with the file; false, with nothing
  // changed, when the file cannot be read.
  bool import(const std::string& path, std::string* why = nullptr);

  // The save bar's release and its export (the touch variant's: the touch strip's).
  void save_release();
  render::IntRect m_export;      // the rectangle the export writes
  bool m_named_picture = false;  // touch variant: the picture's name was asked for
  void save_export();
};

}  // namespace loading
