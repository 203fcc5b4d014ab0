#pragma once
// A component of the frame loop: the built-in state every component carries
// and the typed handlers the frame calls. Handlers default to doing nothing,
// except drawing, which by default draws the component's picture.

#include <array>
#include <string>

#include "engine/fields.h"
#include "platform/platform.h"
#include "render/painter.h"
#include "render/picture.h"

namespace engine {

class Engine;

class Component {
 public:
  static constexpr int kTimerCount = 12;

  virtual ~Component() = default;

  // ---- Built-in state ----
  double x = 0, y = 0;            // room pixels of the picture's origin
  double xscale = 1, yscale = 1;  // 1 is the natural size
  double angle = 0;               // degrees, counterclockwise
  double alpha = 1;               // opacity 0..1
  render::SharedPicture sprite;   // the picture with its sub-images (may be none); see show()
  double image_index = 0;         // shown sub-image
  double image_speed = 0;         // sub-images per frame
  bool visible = true;            // a hidden component is not drawn
  double depth = 0;               // larger depth is drawn earlier (further back)
  bool behind_ties = false;       // drawn first among equal depths, not in creation order

  // Sets timer n to fire `frames` frames from now; 0 or less unsets it.
  void set_timer(int n, int frames);
  // Frames left on timer n, -1 when not set.
  int timer(int n) const;

  // The component's name ("base_picture", "menuselect", ...).
  const std::string& name() const { return m_name; }
  // False once removed (it stays in memory until the end of the frame).
  bool alive() const { return m_alive; }
  Engine& engine() const { return *m_engine; }

  // Shows a picture of the component's own: one that it, and only it, may change through own_picture().
  void show(render::PictureHandle own) {
    m_own = own;
    sprite = std::move(own);
  }
  // The picture shown, when it is the component's own (given to show()); nullptr for shared art.
  render::Picture* own_picture() const { return own_handle().get(); }
  // The same as a handle, for whoever keeps the picture to give it back through show().
  render::PictureHandle own_handle() const { return m_own && m_own == sprite ? m_own : nullptr; }

  // Size of one sub-image, the picture's origin and its number of sub-images.
  int sprite_width() const { return sprite ? sprite->frame_width() : 0; }
  int sprite_height() const { return sprite ? sprite->frame_height() : 0; }
  double xorigin() const { return sprite ? sprite->xorigin : 0; }
  double yorigin() const { return sprite ? sprite->yorigin : 0; }
  int image_number() const { return sprite ? sprite->frame_count() : 0; }
  // The box the picture covers as placed (first and last pixel, included);
  // empty (right < left) without a picture.
  render::PixelBox bbox() const;
  // True when a room pixel lies over the component's picture.
  bool covers(int px, int py) const;

  // ---- Handlers ----
  virtual void on_create() {}
  virtual void on_destroy() {}
  virtual void on_timer(int /*n*/) {}
  virtual void on_key_held(int /*code*/) {}
  virtual void on_key_pressed(int /*code*/) {}
  virtual void on_key_released(int /*code*/) {}
  virtual void on_pointer_pressed(platform::MouseButton) {}
  virtual void on_pointer_held(platform::MouseButton) {}
  virtual void on_pointer_released(platform::MouseButton) {}
  virtual void on_async(const platform::AsyncResult&) {}
  virtual void on_step() {}
  virtual void on_end_step() {}
  virtual void on_draw() { draw_self(); }
  virtual void on_draw_after() {}

  // Lists the component's own fields for scripts and dumps.
  virtual void describe(FieldList&) {}

 protected:
  // Draws the current sub-image at the component's placement.
  void draw_self();

 private:
  friend class Engine;
  std::string m_name;
  Engine* m_engine = nullptr;
  render::PictureHandle m_own;  // what show() gave: the shown picture while sprite is it
  bool m_alive = true;
  long long m_order = 0;                       // creation order, the draw tie-break
  std::array<long long, kTimerCount> m_due{};  // frame at which each timer fires, 0 = unset
};

}  // namespace engine
