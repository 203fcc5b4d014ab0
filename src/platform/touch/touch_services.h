#pragma once
// The touch variant's platform services in the program's own window: the
// text-input dialog as a modal drawn over the frame, the public folders as
// folders inside the working folder, the toast handed to the window's notice,
// and the gallery as the desktop's open dialog. Answers arrive as
// asynchronous results, as on a device.

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::touch {

// The public folder of a name (and, when `sub` is not "", a folder inside it)
// within the working folder, created when missing; the path even when it
// cannot be made, so that a later write fails instead of going elsewhere.
std::string public_folder_in(const std::string& working_folder, const std::string& name,
                             const std::string& sub);

// The text-input modal: a prompt, a text field and two captions. Room
// coordinates throughout; input goes to it while it is open.
class TextModal {
 public:
  void open(std::string prompt, std::string ok, std::string cancel);
  bool is_open() const { return m_open; }
  // Takes one raw event while open; true when it was the modal's. An answer
  // (Save with the text, Cancel without) is appended to `answers`.
  bool handle(const InputEvent& e, std::vector<AsyncResult>& answers);
  // Draws the modal into a frame that shows `view` room pixels.
  void draw(render::Bitmap& frame, Size view) const;
  const std::string& text() const { return m_text; }

  // Where its parts lie (room pixels), for drawing and hit tests.
  struct Box {
    int x0, y0, x1, y1;
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  };
  static constexpr Box kPanel{262, 250, 762, 430};
  static constexpr Box kField{282, 320, 742, 350};
  static constexpr Box kOk{542, 375, 642, 410};
  static constexpr Box kCancel{652, 375, 742, 410};

 private:
  void answer(bool accepted, std::vector<AsyncResult>& answers);
  bool m_open = false;
  std::string m_prompt, m_ok, m_cancel, m_text;
};

class TouchServices : public System, public Dialogs {
 public:
  // `dialogs` gives the open dialog the gallery stands in with; `toast` shows a notice.
  TouchServices(Size display, std::string working_folder, Dialogs& desktop_dialogs, System& desktop_system);

  // ---- System ----
  int platform_type() const override { return 4; }
  Size display_size() const override { return m_display; }
  int storage_permission(bool) override { return 1; }
  void request_storage_permission(bool) override {}
  void set_power_saving(bool) override {}
  std::string public_folder(const std::string& name, const std::string& sub) override {
    return public_folder_in(m_working_folder, name, sub);
  }
  void open_url(const std::string& url) override { m_desktop_system.open_url(url); }
  void toast(const std::string& text) override;
  std::vector<AsyncResult> take_async() override;

  // ---- Dialogs ----
  std::string open_file(const std::string& filter) override { return m_desktop_dialogs.open_file(filter); }
  std::string save_file(const std::string& filter) override { return m_desktop_dialogs.save_file(filter); }
  bool deliver(const std::string& path, std::string* why) override {
    return m_desktop_dialogs.deliver(path, why);
  }
  void request_text(const std::string& prompt, const std::string& ok, const std::string& cancel) override;
  void request_gallery() override;

  // Where toasts go (the window's notice).
  void set_toast_sink(std::function<void(const std::string&)> sink) { m_toast_sink = std::move(sink); }
  // The modal takes the input while it is open.
  TextModal& modal() { return m_modal; }
  // Raw input on its way to the program: the modal's share is taken out.
  void filter(std::vector<InputEvent>& events);

 private:
  Size m_display;
  std::string m_working_folder;
  Dialogs& m_desktop_dialogs;
  System& m_desktop_system;
  std::function<void(const std::string&)> m_toast_sink;
  TextModal m_modal;
  std::vector<AsyncResult> m_async;
};

}  // namespace platform::touch
