#pragma once
// The narrow interfaces through which the program reaches its platform: the
// window (or its headless stand-in), dialogs, and system services. Components
// see only these; each backend lives in its own folder below platform/.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/library.h"
#include "render/bitmap.h"
#include "render/picture.h"

namespace platform {

// ---- Raw input -------------------------------------------------------------

enum class MouseButton { Left = 0, Right = 1 };

// One raw event as a backend saw it. Keys use the program's codes
// (platform/keys.h). Pointer positions are room pixels: the backend undoes the
// way it showed the last frame in the window and the way that frame shows the
// room, so components get room coordinates whatever size the window and the
// drawing surface have.
struct InputEvent {
  // CancelPress (touch): a second finger landed while the first one's press is
  // down; the press is taken back, and with it what it did to the work.
  enum class Kind { KeyDown, KeyUp, PointerMove, ButtonDown, ButtonUp, Text, Quit, Drop, Tap, CancelPress };
  Kind kind = Kind::PointerMove;
  int code = 0;      // key code, button index for Button*, fingers of a Tap (touch: fingers at once)
  int x = 0, y = 0;  // pointer position for PointerMove / Button*
  std::string text;  // typed characters (UTF-8) for Text; the file's path for Drop
};

// The fingers a Tap may have: two or more at once, and no more than hands hold.
inline constexpr int kMinTapFingers = 2;
inline constexpr int kMaxTapFingers = 10;

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};
struct Point {
  int x = 0, y = 0;
};

enum class CursorShape { Crosshair, Hidden };

// ---- Window ----------------------------------------------------------------

// The program's window: shows frames, delivers raw input, reports and changes
// its size and place. A frame is the drawing surface as drawn; the window
// shows it whole, as large as fits, keeping its shape.
class Window {
 public:
  virtual ~Window() = default;
  // Appends the raw input that arrived since the last call.
  virtual void poll(std::vector<InputEvent>& out) = 0;
  // Shows a frame that shows `view` (room pixels); pointer positions map back to that view.
  virtual void present(const render::Bitmap& frame, Size view) = 0;
  // Window size in pixels.
  virtual Size size() const = 0;
  virtual void set_size(Size s) = 0;
  // The window's top-left corner on the screen.
  virtual Point position() const = 0;
  // The pointer's shape, and a picture drawn at the pointer (nullptr: none).
  virtual void set_cursor(CursorShape shape) = 0;
  virtual void set_cursor_picture(render::SharedPicture picture) = 0;
  virtual CursorShape cursor() const = 0;
  virtual render::SharedPicture cursor_picture() const = 0;
  // True when no real window exists (tests, scripted runs).
  virtual bool headless() const = 0;
  // The program wants typed text (a text prompt is open): a touch screen shows its keyboard.
  virtual void set_text_input(bool) {}
};

// ---- Dialogs and system services -------------------------------------------

// An answer that arrives later (touch variant: gallery picker, text input).
struct AsyncResult {
  enum class Kind { ImageSelection, TextInput };
  Kind kind = Kind::TextInput;
  bool accepted = false;           // false: the user cancelled
  std::string text;                // TextInput: the typed text
  std::vector<std::string> paths;  // ImageSelection: the chosen files
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Desktop open-file dialog; "" when cancelled. `filter` is "Name|*.a;*.b".
  virtual std::string open_file(const std::string& filter) = 0;
  // Desktop save-file dialog (asks before overwriting); "" when cancelled.
  virtual std::string save_file(const std::string& filter) = 0;
  // Touch variant: a text prompt; the answer arrives as an AsyncResult.
  virtual void request_text(const std::string& prompt, const std::string& ok, const std::string& cancel) = 0;
  // Touch variant: the gallery picker; the answer arrives as an AsyncResult.
  virtual void request_gallery() = 0;
  // Why the last open_file or save_file could show no dialog at all, in words
  // for the window's notice; "" when a dialog was shown (and answered or cancelled).
  virtual std::string unavailable() const { return ""; }
  // Hands a picture just saved at `path` on to where the user chose to keep it,
  // where that lies apart from the program's files (the browser's save picker);
  // false, with why, when it could not be written there.
  virtual bool deliver(const std::string& /*path*/, std::string* /*why*/) { return true; }
};

class System {
 public:
  virtual ~System() = default;
  // 0 for the Windows-style desktop, 4 for the touch (Android) variant.
  virtual int platform_type() const = 0;
  // The device display's size in pixels.
  virtual Size display_size() const = 0;
  // Storage permission checks (1 granted, 0 not) and requests; desktop: granted.
  virtual int storage_permission(bool mounted_files) = 0;
  virtual void request_storage_permission(bool mounted_files) = 0;
  // Keeps the screen from dimming while the program runs.
  virtual void set_power_saving(bool on) = 0;
  // The public save folder for a maker and product name, or for one folder
  // name alone when `product` is "".
  virtual std::string public_folder(const std::string& maker, const std::string& product) = 0;
  // Opens an address in the system's browser.
  virtual void open_url(const std::string& url) = 0;
  // Shows a short notice.
  virtual void toast(const std::string& text) = 0;
  // Answers that arrived since the last call.
  virtual std::vector<AsyncResult> take_async() = 0;
};

// Everything a component may reach, handed down by the application.
struct Services {
  Window* window = nullptr;
  Dialogs* dialogs = nullptr;
  System* system = nullptr;
  ScreenLibrarySource screen_library;  // the library on-screen sketching draws with
};

}  // namespace platform
