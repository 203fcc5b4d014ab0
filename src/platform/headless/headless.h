#pragma once
// The headless backend: no window, a fixed-size frame, and platform services
// whose answers come from a script. It is the reference backend for tests and
// scripted runs, and it simulates the touch variant's services.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

class HeadlessWindow : public Window {
 public:
  explicit HeadlessWindow(Size size) : m_size(size) {}
  void poll(std::vector<InputEvent>&) override {}
  void present(const render::Bitmap&, Size) override { ++presented; }
  Size size() const override { return m_size; }
  void set_size(Size s) override { m_size = s; }
  Point position() const override { return {0, 0}; }
  void set_cursor(CursorShape s) override { m_cursor = s; }
  void set_cursor_picture(render::SharedPicture p) override { m_cursor_picture = std::move(p); }
  CursorShape cursor() const override { return m_cursor; }
  render::SharedPicture cursor_picture() const override { return m_cursor_picture; }
  bool headless() const override { return true; }

  long long presented = 0;

 private:
  Size m_size;
  CursorShape m_cursor = CursorShape::Crosshair;
  render::SharedPicture m_cursor_picture;
};

// System services with every effect recorded, for either platform type.
class SimSystem : public System {
 public:
  SimSystem(int platform_type, Size display, std::string public_folder)
      : m_type(platform_type), m_display(display), m_public(std::move(public_folder)) {}
  int platform_type() const override { return m_type; }
  Size display_size() const override { return m_display; }
  int storage_permission(bool) override { return 1; }
  void request_storage_permission(bool) override {}
  void set_power_saving(bool on) override { power_saving = on; }
  // A folder inside the given public folder, as the window's touch services make it.
  std::string public_folder(const std::string& name, const std::string& sub) override;
  void open_url(const std::string& url) override { opened.push_back(url); }
  void toast(const std::string& text) override { toasts.push_back(text); }
  std::vector<AsyncResult> take_async() override {
    std::vector<AsyncResult> out;
    out.swap(m_async);
    return out;
  }
  // Queues an answer for delivery in the next frame.
  void post_async(AsyncResult r) { m_async.push_back(std::move(r)); }

  bool power_saving = true;
  std::vector<std::string> opened;
  std::vector<std::string> toasts;

 private:
  int m_type;
  Size m_display;
  std::string m_public;
  std::vector<AsyncResult> m_async;
};

// Dialogs answered from queues that a script fills beforehand.
class ScriptedDialogs : public Dialogs {
 public:
  explicit ScriptedDialogs(SimSystem& system) : m_system(system) {}
  enum class Kind { Open, Save, Text, Gallery };
  struct Answer {
    bool cancel = false;
    std::vector<std::string> values;  // a path, a text, or gallery paths
  };
  void queue(Kind kind, Answer a) { m_queues[static_cast<int>(kind)].push_back(std::move(a)); }

  std::string open_file(const std::string& filter) override;
  std::string save_file(const std::string& filter) override;
  void request_text(const std::string& prompt, const std::string& ok, const std::string& cancel) override;
  void request_gallery() override;

  // Set when a dialog opened with no answer queued; the script fails on it.
  std::optional<std::string> error;
  // Every dialog that opened, in order (kind and prompt or filter).
  std::vector<std::string> log;

 private:
  std::optional<Answer> take(Kind kind, const char* what);
  SimSystem& m_system;
  std::deque<Answer> m_queues[4];
};

}  // namespace platform::headless
