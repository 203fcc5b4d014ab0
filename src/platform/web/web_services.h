#pragma once
// The browser's services for the program: the file picker (or a file dropped
// on the page) as the open dialog and the gallery, the browser's save picker
// as the save dialog (or, without one, a dialog of the page's own and a
// download), addresses opened in a new tab, and every other picture the
// program saves offered as a download (web/pictavine-page.js). The program's storage is the browser's
// persistent storage, mounted over the working folder before the program starts.

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::web {

// ---- System services -------------------------------------------------------

class WebSystem : public System {
 public:
  WebSystem(Size display_size, std::string working_folder);

  int platform_type() const override { return 0; }
  Size display_size() const override { return m_display_size; }
  int storage_permission(bool) override { return 1; }
  void request_storage_permission(bool) override {}
  void set_power_saving(bool) override {}
  // The working folder doubles as the public save folder, as on the desktop.
  std::string public_folder(const std::string& maker, const std::string& product) override;
  // A new tab, so the work stays open in this one.
  void open_url(const std::string& url) override;
  void toast(const std::string& text) override;
  std::vector<AsyncResult> take_async() override { return {}; }
  // Nothing runs beside the page.
  void reap() {}

 private:
  Size m_display_size;
  std::string m_working_folder;
};

// ---- File dialogs ----------------------------------------------------------

// The accept list of a file input for a filter "Name|*.png;*.jpg": ".png,.jpg".
std::string accept_of_filter(const std::string& filter);

class WebDialogs : public Dialogs {
 public:
  // Picked files are copied into the page's memory for this visit; saves land in the working folder.
  WebDialogs(std::string working_folder, std::function<void()> pump);

  // The browser's file picker; the file's path in the program's storage, "" when cancelled.
  std::string open_file(const std::string& filter) override;
  // The browser's save picker where it has one (the File System Access API), else the
  // page's own dialog: a name, kept in the working folder; "" when cancelled.
  std::string save_file(const std::string& filter) override;
  // Writes the picture saved at `path` to the file the save picker chose; false, with the
  // browser's reason, when that failed. Pictures saved without the picker are offered as downloads.
  bool deliver(const std::string& path, std::string* why) override;
  // Text prompts and the gallery belong to the touch variant's services.
  void request_text(const std::string&, const std::string&, const std::string&) override {}
  void request_gallery() override {}

 private:
  std::string m_working_folder;
};

// The folder the last dialog ended in: the browser keeps none for us.
inline std::string last_dialog_folder(const std::string&) { return {}; }

}  // namespace platform::web
