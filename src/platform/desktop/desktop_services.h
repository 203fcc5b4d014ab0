#pragma once
// Desktop (Linux) system services and file dialogs. No window system code:
// dialogs are separate programs (zenity, else kdialog) and the browser is
// reached through xdg-open, each started directly with an argument vector.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::desktop {

// ---- System services -------------------------------------------------------

class DesktopSystem : public System {
 public:
  // `working_folder` doubles as the public save folder; `opener` is the program
  // that opens addresses (replaceable for tests).
  DesktopSystem(Size display_size, std::string working_folder, std::string opener = "xdg-open");
  ~DesktopSystem() override;

  int platform_type() const override { return 0; }
  Size display_size() const override { return m_display_size; }
  int storage_permission(bool) override { return 1; }
  void request_storage_permission(bool) override {}
  // The desktop keeps no screen awake; the window backend allows screen savers.
  void set_power_saving(bool) override {}
  std::string public_folder(const std::string& maker, const std::string& product) override;
  // Starts the opener without waiting for it; finished openers are collected later.
  void open_url(const std::string& url) override;
  void toast(const std::string& text) override;
  std::vector<AsyncResult> take_async() override { return {}; }

  // Collects openers that have finished, without blocking.
  void reap();
  // Openers started and not yet collected.
  std::size_t running() const { return m_children.size(); }

 private:
  Size m_display_size;
  std::string m_working_folder;
  std::string m_opener;
  std::vector<pid_t> m_children;
};

// ---- File dialogs ----------------------------------------------------------

enum class DialogKind { Zenity, Kdialog };

// One dialog program to try: how to talk to it and what to start.
struct DialogProgram {
  DialogKind kind = DialogKind::Zenity;
  std::string program;  // name looked up in PATH, or a path
};

// Zenity first, kdialog when zenity is missing.
std::vector<DialogProgram> default_dialog_programs();

// "Name|*.png;*.jpg[|Name2|*.gif]" -> one zenity filter per pair: "Name | *.png *.jpg".
std::vector<std::string> zenity_filters(const std::string& filter);
// The same filter in kdialog's syntax: "*.png *.jpg|Name", pairs on separate lines.
std::string kdialog_filter(const std::string& filter);

// The folder the last dialog ended in, as kept in `working_folder`/lastfolder.txt
// ("" when none is remembered or it is gone).
std::string last_dialog_folder(const std::string& working_folder);

class ZenityDialogs : public Dialogs {
 public:
  // `pump` runs about every 16 ms while a dialog is open so the window stays
  // responsive; the last folder used is kept in `working_folder`/lastfolder.txt.
  ZenityDialogs(std::string working_folder, std::function<void()> pump,
                std::vector<DialogProgram> programs = default_dialog_programs());

  std::string open_file(const std::string& filter) override;
  std::string save_file(const std::string& filter) override;
  // Text prompts and the gallery belong to the touch variant; the desktop never asks.
  void request_text(const std::string&, const std::string&, const std::string&) override {}
  void request_gallery() override {}
  // "No file dialog: install zenity" after a run that found neither program.
  std::string unavailable() const override { return m_unavailable; }

  // The folder the next dialog starts in ("" when none is remembered).
  std::string last_folder() const;

 private:
  enum class Mode { Open, Save };
  std::string run(Mode mode, const std::string& filter);
  // The save dialog's answer with ".png" added when the name has none; "" when
  // that makes it name a file the user then chooses not to replace.
  std::string saved_name(const DialogProgram& p, const std::string& answer, const std::string& filter);
  std::vector<std::string> arguments(const DialogProgram& p, Mode mode, const std::string& filter) const;
  void remember_folder(const std::string& chosen_path);

  std::string m_working_folder;
  std::function<void()> m_pump;
  std::vector<DialogProgram> m_programs;
  bool m_warned_missing = false;
  std::string m_unavailable;
};

}  // namespace platform::desktop
