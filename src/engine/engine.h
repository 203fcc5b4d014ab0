#pragma once
// The frame loop: rooms, components and the frame, in one place.
//
// One frame runs, in this order: timers that run out; key handlers (held,
// pressed, released); pointer handlers (pressed, held, released; only for a
// component whose picture lies under the pointer); asynchronous answers;
// every-frame updates; end-of-frame updates and animation; screen clear;
// draw handlers by depth; after-drawing handlers. Then removed components are
// freed and a requested room switch happens.
//
// Creation and removal: a component created during a frame runs its creation
// handler at once and takes part from the next phase on (a phase works through
// the components that existed when it began). A removed component runs its
// removal handler at once and takes part in nothing after; it is freed at the
// end of the frame, so pointers held during the frame stay valid.
//
// Equal depths draw in creation order: the later one on top. A component
// marked `behind_ties` draws before the others of its depth instead.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/input.h"
#include "render/renderer.h"

namespace engine {

// A component placed by a room when it starts.
struct Placement {
  std::string name;
  double x = 0, y = 0;
};

struct RoomDef {
  std::string name;
  int width = 0, height = 0;  // the room's size in pixels
  render::Colour background = 0;
  std::vector<Placement> placements;
};

class Engine {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // A frame loop whose screen is width x height pixels, drawing text with `font`.
  Engine(int width, int height, std::shared_ptr<const render::Font> font = nullptr);
  ~Engine();

  // ---- Set-up ----
  void register_component(const std::string& name, Factory make);
  void register_room(RoomDef room);
  // Starts the first room (its components are created in placement order).
  void start(const std::string& room);

  // ---- The frame ----
  void run_frame();
  // Frames started so far.
  long long frame() const { return m_frame; }

  // ---- Rooms ----
  const std::string& room() const { return m_room.name; }
  int room_width() const { return m_room.width; }
  int room_height() const { return m_room.height; }
  render::Colour background() const { return m_room.background; }
  void set_background(render::Colour c) { m_room.background = c; }
  // Switches rooms at the end of this frame.
  void goto_room(const std::string& room) { m_next_room = room; }
  // ---- The drawing surface ----
  // Frames are drawn into a surface of this size, the room scaled into it. It
  // starts at the size the engine was made with and keeps its size across rooms.
  void set_surface_size(platform::Size s);
  platform::Size surface_size() const { return {m_renderer.screen_width(), m_renderer.screen_height()}; }

  // Whether the screen is cleared before the draw pass.
  void set_clear_screen(bool on) { m_clear_screen = on; }
  bool clear_screen() const { return m_clear_screen; }

  // ---- Components ----
  // Creates a component by name at (x, y); runs its creation handler at once.
  Component* create(const std::string& name, double x, double y);
  template <class T>
  T* create_as(const std::string& name, double x, double y) {
    return dynamic_cast<T*>(create(name, x, y));
  }
  // A component of that name that belongs to no room and runs no handler, to
  // learn what fields it has; nullptr when the name was never registered.
  std::unique_ptr<Component> make_unplaced(const std::string& name) const;
  // Removes a component; its removal handler runs at once.
  void destroy(Component* c);
  // Removes every component of that name that exists when it is called.
  void destroy_all(const std::string& name);
  // The first live component of that name, or nullptr.
  Component* find(const std::string& name) const;
  template <class T>
  T* find_as(const std::string& name) const {
    return dynamic_cast<T*>(find(name));
  }
  bool exists(const std::string& name) const { return find(name) != nullptr; }
  // Live components in creation order.
  std::vector<Component*> components() const;

  // ---- Services ----
  Input& input() { return m_input; }
  const Input& input() const { return m_input; }
  render::Renderer& renderer() { return m_renderer; }
  // Asks the program to end after this frame.
  void end_program() { m_ended = true; }
  bool ended() const { return m_ended; }
  // Where asynchronous answers come from (may be unset).
  void set_async_source(std::function<std::vector<platform::AsyncResult>()> source) {
    m_async_source = std::move(source);
  }
  // Runs at the end of every frame, once the frame is drawn and removed
  // components are freed, before a room switch: the one point where the whole
  // frame's outcome can be looked at (empty: none).
  void set_frame_end(std::function<void()> fn) { m_frame_end = std::move(fn); }

 private:
  void switch_room(const std::string& name);
  template <class Fn>
  void each(Fn fn);
  void purge();

  std::map<std::string, Factory> m_factories;
  std::map<std::string, RoomDef> m_rooms;
  RoomDef m_room;
  std::string m_next_room;
  std::vector<std::unique_ptr<Component>> m_components;
  long long m_frame = 0;
  long long m_created = 0;
  bool m_clear_screen = true;
  bool m_ended = false;
  Input m_input;
  render::Renderer m_renderer;
  std::function<std::vector<platform::AsyncResult>()> m_async_source;
  std::function<void()> m_frame_end;
};

}  // namespace engine
