#pragma once
// The two picture layers, `base_picture` (the background) and `picture1`
// (the foreground): one behaviour, bound to different fields by the twin table.

#include <array>
#include <functional>
#include <optional>

#include "core/app.h"
#include "engine/held_step.h"

namespace layers {

// The corners a layer's picture is drawn onto in an edge stretch mode (`stretchy`
// 3 Top to 6 Left): the box `tpos` with the moved edge's corners taken from `tce`.
// None in the other modes. The layer and the stretch baker both draw with it.
std::optional<std::array<render::PointF, 4>> edge_quad(int mode, const double* tpos, const double* tce);

// Everything that differs between the two layers.
struct LayerTwin {
  const char* name;                          // component name
  const char* other;                         // the other layer's component name
  render::PictureHandle (*start_picture)();  // the picture it shows until a file is loaded
  double edited_when;                        // the layer is edited while bfaoo equals this
  double depth;                              // normal drawing depth
  double on_top_choice;                      // in the sketch effect drawn at -10 while savechoice is this
  double offset7_choice;                     // computes wabtx7, wabty7 while savechoice is this
  double own_corner_choice;                  // sets wabtx, wabty from its own corner while savechoice is this
  bool zero_on_whole_canvas;                 // sets wabtx, wabty to 0 while savechoice is kCanvas
  int arm_timer;                             // timer that arms dragging one frame after a press
  double core::AppState::*changespeed;
  double core::AppState::*changeslide;
  double core::AppState::*mx;  // grab offset
  double core::AppState::*my;
  double core::AppState::*holdsx;  // held scales
  double core::AppState::*holdsy;
  double core::AppState::*bnwon;   // drawn through the greyscale shader
  double core::AppState::*bluron;  // drawn through the blur shader
  double core::AppState::*cansat;  // hue shift on
  double core::AppState::*sat;     // hue position
  // Names under which the layer's own fields are known.
  const char* canblur_name;
  const char* cansize_name;
  const char* canchange_down_name;
  const char* canchange_up_name;
  const char* cansat_name;
  const char* canturn_name;
  const char* turn_name;
  const char* drag_name;
  const char* tsk_name;
  bool shared_opacity_flag;               // one pause flag serves both opacity directions
  int opacity_down_timer;                 // timer that ends the pause of opacity down
  double core::AppState::*blured;         // shown blur value
  double core::AppState::*stretched;      // shown stretch percentage
  double core::AppState::*canstretch;     // stretch on
  double core::AppState::*rotarydegrees;  // shown rotation
};

extern const LayerTwin kBackground;
extern const LayerTwin kForeground;

class Layer : public core::AppComponent {
 public:
  Layer(core::App& app, const LayerTwin& twin);

  // Timer slots: the end of each adjustment's pause, the animation's stop, and
  // the arming of dragging (one slot per layer, the twin table says which).
  enum Timer : int {
    kOpacityDownTimer = 0,  // background only; the foreground shares kOpacityUpTimer
    kOpacityUpTimer = 1,
    kSizeTimer = 2,
    kTurnTimer = 3,
    kBlurTimer = 4,
    kHueTimer = 5,
    kAnimationStopTimer = 6,  // the touch strip sets it after a load
    kBackgroundArmTimer = 7,
    kForegroundArmTimer = 8,
  };

  // ---- Own fields (named as the background names them; see the twin table) ----
  double canblur = 1;     // pause flag of the blur keys
  double cansize = 1;     // pause flag of the size keys
  double canchange3 = 1;  // pause flag of opacity down (background only)
  double canchange4 = 1;  // pause flag of opacity up and the palette keys (foreground: both directions)
  double cansat = 1;      // pause flag of the hue keys
  double canturn = 0;     // rotation switched on, and pause flag of the rotation keys
  double turn = 0;        // rotation effect on, as the menu and overlay see it
  double drag = 0;        // dragging armed
  double vBlur = 1000;    // blur strength, 100 to 1000
  double uBlur = -1;      // handle of the blur shader's "blur" uniform
  double pos_uni = -1;    // handle of the hue shader's "Position" uniform
  double tsk1 = 1;        // scale last computed by relative scaling

  // The display picture and the measuring picture, replaced in place by imports.
  render::PictureHandle display_picture;
  render::PictureHandle measuring_picture;

  const LayerTwin& twin() const { return m_twin; }
  // True while this layer is the edited one.
  bool edited() const { return st.bfaoo == m_twin.edited_when; }
  // The other layer, or nullptr.
  Layer* other() const;
  // Top-left corner, rotation not taken into account.
  double left() const { return x - xorigin() * xscale; }
  double top() const { return y - yorigin() * yscale; }
  // The pause flag of opacity down / up.
  double& opacity_down_flag() { return m_twin.shared_opacity_flag ? canchange4 : canchange3; }
  double& opacity_up_flag() { return canchange4; }

  // ---- Adjustments (layer_keys.cpp) ----
  // One step each, kept within its bounds. The arrow keys and the touch strip
  // call them behind their own conditions and pauses.
  static constexpr double kBlurLow = 100;  // vBlur's bounds; the smaller, the stronger the blur
  static constexpr double kBlurHigh = 1000;
  static constexpr double kBlurStep = 5;
  static constexpr double kOpacityStep = 0.01;  // opacity, within 0 and 1
  static constexpr double kHueStep = 0.005;     // the hue position, within 0 and 1
  static constexpr double kScaleStep = 0.01;
  static constexpr double kScaleNudge = 0.02;  // the keys' move in the width and height modes
  static constexpr double kShrinkLimit = 5;    // no shrinking once the drawn width or height is this or less
  static constexpr double kCutStep = 0.01;     // xtscl and ytscl, within 0 and 1
  static constexpr double kSketchMove = 3;     // pixels a positioned picture moves in the sketch effect

  // The arrow a step stands for: a key, or the touch strip's cell that stands in for it.
  enum class Arrow { Left, Right, Up, Down };
  // The arrow of a key code, if it is one.
  static std::optional<Arrow> arrow_of(int code);
  // Whether a scale step also moves the picture by kScaleNudge.
  enum class Nudge { No, Yes };
  // Which way an edge mode's pair of corners moves.
  enum class Corners { Inward, Outward };

  // Up strengthens the blur (vBlur down by 5 to kBlurLow), Down weakens it (up
  // to kBlurHigh); either way the shown value follows.
  void step_blur(Arrow a);
  // Up and Down: the opacity by kOpacityStep, within 0 and 1.
  void step_opacity(Arrow a);
  // Up and Down: the hue position by kHueStep, within 0 and 1.
  void step_hue(Arrow a);
  // Left turns a degree counterclockwise, Right clockwise, wrapping at 360; the
  // shown rotation follows.
  void step_turn(Arrow a);
  // Up grows, Down shrinks by kScaleStep, in the size, width or height mode;
  // the shown percentage follows. Other modes change nothing.
  void step_scale(int mode, Arrow a, Nudge nudge);
  // Whether the drawn width and height both exceed kShrinkLimit.
  bool can_shrink() const;
  // Moves the pair of corners of edge mode `mode` (3 to 6) by a pixel each.
  void move_corners(int mode, Corners way);
  // The cut of edge mode `mode` (3 to 6): Left takes kCutStep from the share of
  // its edge, Right adds it, within 0 and 1; the baker's strip goes, the shown
  // share follows.
  void step_cut(int mode, Arrow a);
  // Moves the picture by kSketchMove towards the arrow.
  void sketch_move(Arrow a);

  void on_create() override;
  void on_timer(int n) override;
  void on_step() override;
  void on_pointer_pressed(platform::MouseButton b) override;
  void on_pointer_released(platform::MouseButton b) override;
  // The arrow keys (layer_keys.cpp).
  void on_key_held(int code) override;
  void on_key_released(int code) override;
  void on_draw() override;
  void describe(engine::FieldList& out) override;

  // ---- Drawing through the shaders (the window's frame and the touch export) ----
  // True when one of the layer's shaders is on: greyscale, blur or hue shift.
  bool shaded() const;
  // Calls `draw` once for each shader that is on, in the order greyscale, blur,
  // hue shift, with that shader set on `r` and its uniform at the layer's value.
  void draw_through_shaders(render::Renderer& r, const std::function<void()>& draw) const;

 private:
  void animation_control();
  void dragging();
  void relative_scaling();
  void sketch_offsets();
  // One adjustment per effect for a held arrow key (layer_keys.cpp); each says
  // whether it acted.
  bool arrow_key(int code);
  bool blur_key(int code);
  bool stretch_size_key(int code);
  bool stretch_cut_key(int code);
  bool opacity_key(int code);
  bool rotation_key(int code);
  bool hue_key(int code);
  bool sketch_key(int code);
  bool colorizer_key(int code);
  bool stamp_key(int code);
  // The plain draw and the shader draws: the current sub-image as placed.
  void normal_draw();
  // Sub-image 0 mapped onto the corners of the current edge mode.
  void four_corner_draw();

  const LayerTwin& m_twin;
  engine::HeldKeys m_held;  // a tap steps once; a held arrow repeats after a delay
};

}  // namespace layers
