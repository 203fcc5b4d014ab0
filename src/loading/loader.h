#pragma once
// The load buttons `loader` (background) and `loader2` (foreground): a press
// opens the load bar for the button's layer and resets that layer's effect
// values; a press while any load or save mode is on cancels it.

#include "core/app.h"
#include "engine/press_gate.h"

namespace loading {

// Everything that differs between the two load buttons.
struct LoaderTwin {
  const char* name;                // component name
  const char* layer;               // the layer it loads
  double load_mode;                // saveorload while its bar is open
  double bfaoo;                    // the layer it makes the edited one
  double core::AppState::*blured;  // shown values reset when a load starts
  double core::AppState::*stretched;
  double core::AppState::*blacknwhite;
  double core::AppState::*sat;
  double core::AppState::*rotarydegrees;
};

extern const LoaderTwin kLoader;
extern const LoaderTwin kLoader2;

// Resets the values of the twin's layer as a load begins: effects off, scale,
// rotation and opacity back to normal.
void reset_layer_values(core::App& app, const LoaderTwin& twin);

class loader : public core::AppComponent {
 public:
  // Timer slot: the rate guard.
  enum Timer : int { kGuardTimer = 0 };

  loader(core::App& app, const LoaderTwin& twin) : AppComponent(app), m_twin(twin) {}

  double canclick = 1;  // 1: the button may act; 0 for 5 frames after it did

  void on_create() override;
  void on_step() override;
  void on_pointer_held(platform::MouseButton b) override;
  void on_timer(int n) override;
  void describe(engine::FieldList& out) override;

 private:
  // Opens the load bar for the button's layer.
  void start();
  bool in_square() const;

  const LoaderTwin& m_twin;
  engine::PressGate m_press;  // one action per click; a held press repeats after a delay
};

}  // namespace loading
