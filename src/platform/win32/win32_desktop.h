#pragma once
// Desktop (Windows) system services and file dialogs: the system's own open and
// save dialogs, the browser reached through ShellExecuteExW, and the working
// folder under the user's Pictures folder. Every path crosses to the system in
// UTF-16.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace platform::win32 {

// ---- System services -------------------------------------------------------

class DesktopSystem : public System {
 public:
  // `working_folder` doubles as the public save folder.
  DesktopSystem(Size display_size, std::string working_folder);

  int platform_type() const override { return 0; }
  Size display_size() const override { return m_display_size; }
  int storage_permission(bool) override { return 1; }
  void request_storage_permission(bool) override {}
  void set_power_saving(bool) override {}
  std::string public_folder(const std::string& maker, const std::string& product) override;
  // Opens an http or https address in the browser; anything else is refused,
  // since the shell would run a program or open a file for it.
  void open_url(const std::string& url) override;
  void toast(const std::string& text) override;
  std::vector<AsyncResult> take_async() override { return {}; }

  // Nothing to collect: the shell leaves no child of ours behind.
  void reap() {}

 private:
  Size m_display_size;
  std::string m_working_folder;
};

// Whether the shell may be handed `url`: an http:// or https:// address
// (any letter case) with something after the scheme.
bool is_web_address(const std::string& url);

// "Kestrel Loft\Pictavine" in the user's Pictures folder ("" when the system
// names no Pictures folder).
std::string default_working_folder();

// ---- File dialogs ----------------------------------------------------------

// "Name|*.png;*.jpg[|Name2|*.gif]" -> (name, patterns) pairs, as the dialog's
// file types; pairs without a pattern are left out.
std::vector<std::pair<std::wstring, std::wstring>> dialog_filters(const std::string& filter);

// The folder the last dialog ended in, as kept in `working_folder`/lastfolder.txt
// ("" when none is remembered or it is gone).
std::string last_dialog_folder(const std::string& working_folder);

class FileDialogs : public Dialogs {
 public:
  // `pump` runs after a dialog closed, so what reached the window meanwhile is
  // sorted out; the last folder used is kept in `working_folder`/lastfolder.txt.
  FileDialogs(std::string working_folder, std::function<void()> pump);
  ~FileDialogs() override;

  std::string open_file(const std::string& filter) override;
  // The save dialog asks before overwriting; a name without an ending gets ".png".
  std::string save_file(const std::string& filter) override;
  void request_text(const std::string&, const std::string&, const std::string&) override {}
  void request_gallery() override {}
  std::string unavailable() const override { return m_unavailable; }

 private:
  enum class Mode { Open, Save };
  std::string run(Mode mode, const std::string& filter);

  std::string m_working_folder;
  std::function<void()> m_pump;
  bool m_com = false;
  std::string m_unavailable;
};

}  // namespace platform::win32
