#pragma once
// The application: the shared state, the frame loop and the platform services,
// handed to every component of the program.

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/layout.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "platform/platform.h"
#include "render/shaders.h"

namespace core {

// The rooms' background colour until the user picks another.
constexpr render::Colour kRoomBackground = 0xE4E4E4;

// Values that are settings rather than state.
struct Settings {
  std::string homepage = "https://kestrel-loft.example/pictavine";  // product homepage
  std::string maker = "Kestrel Loft";                               // public folder names
  std::string product = "Pictavine";
};

// What a run does with the record of the last work (recover/lastwork.h).
enum class KeepWork {
  Off,    // neither reads nor writes it (headless and scripted runs, unless a script asks)
  Write,  // writes it after every step but offers nothing at the start (a recorded run)
  Offer,  // offers it at the start and writes it (the window)
};

class App {
 public:
  App(platform::Services services, std::string workdir);

  AppState st;
  engine::Engine engine;
  platform::Services services;
  Settings settings;
  render::Shaders shaders;  // shared by both layers
  // The working folder: counter files, sketch files, the touch variant's storage.
  std::string workdir;
  // Size of the screen-fixed drawing space (set by the touch display fitting).
  platform::Size overlay_size{kRoomWidth, kRoomHeight};
  // Pictures named on the command line, loaded when the work room starts: the background, then the
  // foreground.
  std::vector<std::string> start_pictures;
  // What this run does with the record of the last work.
  KeepWork keep_work = KeepWork::Off;

  // A path for a name in the program's own storage (the working folder).
  std::string storage_path(const std::string& name) const;
  // A path as a file call uses it: relative paths live in the program's storage.
  std::string resolve(const std::string& path) const;
  // True on the touch variant.
  bool touch() const { return st.osys == 1; }
};

// Base of the program's components: reaches the application through `app`.
class AppComponent : public engine::Component {
 public:
  explicit AppComponent(App& a) : app(a), st(a.st) {}

 protected:
  App& app;
  AppState& st;
};

}  // namespace core
