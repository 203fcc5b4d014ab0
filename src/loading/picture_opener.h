#pragma once
// Pictures that the desktop hands over rather than the load bar: the files
// named on the command line, loaded into the background and the foreground
// when the work room starts, and files dropped on the window, loaded into the
// edited layer (or, while the load bar is open, taken by the bar). Each loads
// as the load bar loads a standard picture; one that cannot be loaded shows a
// notice and changes nothing.

#include <string>

#include "core/app.h"

namespace loading {

// Loads a file into a layer as the load button and the bar's single-picture
// button together would: the layer's values reset, one frame, the layer's own
// transparency flag. False, with nothing changed and the reason in *why, when
// the file is not a picture the bar takes or cannot be read.
bool open_picture(core::App& app, bool background, const std::string& path, std::string* why);

class picture_opener : public core::AppComponent {
 public:
  using AppComponent::AppComponent;

  void on_create() override;
  void on_step() override;

 private:
  void take_dropped(const std::string& path);
  // A file that could not be opened: the notice, and a line on standard error.
  void refuse(const std::string& path, const std::string& why);
};

}  // namespace loading
