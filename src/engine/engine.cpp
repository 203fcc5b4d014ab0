/*
 * Runs components through the frame: create() builds them from registered factories and appends
 * them to one list, and run_frame() walks that list phase by phase, then sorts the live, visible
 * ones for drawing. Removal only clears a live flag, so pointers and indexes hold through the
 * phases until purge() frees the memory after drawing. switch_room() purges too, so it must not
 * run inside a phase; run_frame() calls it last, with the name goto_room() left.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace engine {

using platform::MouseButton;

Engine::Engine(int width, int height, std::shared_ptr<const render::Font> font)
    : m_renderer(width, height, std::move(font)) {
  // Until start() the room has no name and takes the surface's size.
  m_room.width = width;
  m_room.height = height;
}

Engine::~Engine() = default;

void Engine::register_component(const std::string& name, Factory make) {
  m_factories[name] = std::move(make);
}

void Engine::register_room(RoomDef room) {
  std::string name = room.name;
  m_rooms[name] = std::move(room);
}

void Engine::start(const std::string& room) { switch_room(room); }

void Engine::switch_room(const std::string& name) {
  auto it = m_rooms.find(name);
  assert(it != m_rooms.end() && "switch to a room that was never registered");
  if (it == m_rooms.end()) return;
  for (auto& c : m_components)
    if (c->m_alive) destroy(c.get());
  purge();
  // A copy, so set_background() changes only the current visit; entering the room again brings
  // back the registered colour.
  m_room = it->second;
  m_renderer.set_view(m_room.width, m_room.height);
  for (const Placement& p : m_room.placements) create(p.name, p.x, p.y);
}

void Engine::set_surface_size(platform::Size s) {
  assert(s.w > 0 && s.h > 0 && "a drawing surface needs at least one pixel each way");
  if (s.w > 0 && s.h > 0) m_renderer.resize_screen(s.w, s.h);
}

Component* Engine::create(const std::string& name, double x, double y) {
  auto it = m_factories.find(name);
  assert(it != m_factories.end() && "create of a component name that was never registered");
  if (it == m_factories.end()) return nullptr;
  std::unique_ptr<Component> c = it->second();
  c->m_name = name;
  c->m_engine = this;
  c->m_order = ++m_created;
  c->x = x;
  c->y = y;
  // Taken before the move empties c. It stays valid even if on_create() creates more components
  // and the list reallocates, since the list holds pointers.
  Component* raw = c.get();
  m_components.push_back(std::move(c));
  // Runs last, so the handler can already use its engine, name and position, and find() can return
  // the component.
  raw->on_create();
  return raw;
}

std::unique_ptr<Component> Engine::make_unplaced(const std::string& name) const {
  auto it = m_factories.find(name);
  if (it == m_factories.end()) return nullptr;
  std::unique_ptr<Component> c = it->second();
  // m_engine stays null here, so nothing that goes through engine() may be called on the result.
  c->m_name = name;
  return c;
}

void Engine::destroy(Component* c) {
  if (!c || !c->m_alive) return;
  // Cleared before the handler runs, so a destroy() of the same component from inside on_destroy()
  // returns at once and find() no longer sees it.
  c->m_alive = false;
  c->on_destroy();
}

void Engine::destroy_all(const std::string& name) {
  // Only those there when it began: a removal handler may create a successor of the same name.
  const std::size_t n = m_components.size();
  for (std::size_t i = 0; i < n; ++i)
    if (m_components[i]->m_alive && m_components[i]->m_name == name) destroy(m_components[i].get());
}

Component* Engine::find(const std::string& name) const {
  for (auto& c : m_components)
    if (c->m_alive && c->m_name == name) return c.get();
  return nullptr;
}

std::vector<Component*> Engine::components() const {
  std::vector<Component*> out;
  for (auto& c : m_components)
    if (c->m_alive) out.push_back(c.get());
  return out;
}

// Runs fn on every component that existed when the phase began and is still live.
template <class Fn>
void Engine::each(Fn fn) {
  // The count is fixed here and the list is read by index, because a handler may create components
  // and reallocate it, which would break iterators.
  std::size_t n = m_components.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = m_components[i].get();
    if (c->m_alive) fn(*c);
  }
}

void Engine::purge() {
  std::erase_if(m_components, [](const std::unique_ptr<Component>& c) { return !c->m_alive; });
}

void Engine::run_frame() {
  if (m_ended) return;
  // Counted before the timers run, so a timer set to 1 in frame 5 is due at 6 and fires in the
  // very next frame.
  ++m_frame;
  m_input.begin_frame();
  // The current frame still runs to its end; the next call returns at once.
  if (m_input.quit_requested()) m_ended = true;

  // Timers that run out now.
  each([&](Component& c) {
    for (int n = 0; n < Component::kTimerCount && c.m_alive; ++n)
      if (c.m_due[n] != 0 && c.m_due[n] <= m_frame) {
        // Unset before the handler, so on_timer() can set the same timer again without that being
        // wiped.
        c.m_due[n] = 0;
        c.on_timer(n);
      }
  });

  // Keys: held, then pressed, then released.
  for (int code = 0; code < Input::kKeyCount; ++code)
    if (m_input.key_held(code)) each([&](Component& c) { c.on_key_held(code); });
  for (int code = 0; code < Input::kKeyCount; ++code)
    if (m_input.key_pressed(code)) each([&](Component& c) { c.on_key_pressed(code); });
  for (int code = 0; code < Input::kKeyCount; ++code)
    if (m_input.key_released(code)) each([&](Component& c) { c.on_key_released(code); });

  // Pointer: only over a component's own picture.
  const int px = m_input.pointer_x(), py = m_input.pointer_y();
  for (MouseButton b : {MouseButton::Left, MouseButton::Right}) {
    if (m_input.button_pressed(b))
      each([&](Component& c) {
        if (c.covers(px, py)) c.on_pointer_pressed(b);
      });
    if (m_input.button_held(b))
      each([&](Component& c) {
        if (c.covers(px, py)) c.on_pointer_held(b);
      });
    if (m_input.button_released(b))
      each([&](Component& c) {
        if (c.covers(px, py)) c.on_pointer_released(b);
      });
  }

  // Asynchronous answers reach every component.
  if (m_async_source)
    for (const platform::AsyncResult& r : m_async_source()) each([&](Component& c) { c.on_async(r); });

  // Every on_step() is done before the first on_end_step(), which can therefore rely on the
  // updated state of the others.
  each([](Component& c) { c.on_step(); });
  each([](Component& c) { c.on_end_step(); });

  // Animation runs on after the updates, before drawing.
  each([](Component& c) {
    if (!c.sprite || c.image_speed == 0) return;
    int n = c.sprite->frame_count();
    c.image_index += c.image_speed;
    // The inner fmod keeps the sign, so n is added before the second one. With 4 sub-images, 4.5
    // becomes 0.5 and -0.5 becomes 3.5.
    if (c.image_index >= n || c.image_index < 0)
      c.image_index = std::fmod(std::fmod(c.image_index, n) + n, n);
  });

  // A frame that draws what the last one drew leaves the screen as it is (see Renderer).
  m_renderer.begin_frame(m_clear_screen ? std::optional<render::Colour>(m_room.background) : std::nullopt);

  // Draw by depth: larger depth first; equal depths behind_ties first, then in creation order.
  std::vector<Component*> order;
  for (auto& c : m_components)
    if (c->m_alive && c->visible) order.push_back(c.get());
  std::stable_sort(order.begin(), order.end(), [](Component* a, Component* b) {
    if (a->depth != b->depth) return a->depth > b->depth;
    if (a->behind_ties != b->behind_ties) return a->behind_ties;
    return a->m_order < b->m_order;
  });
  // Live is tested again because an earlier draw handler may have removed the component; the
  // pointer itself holds until purge() below.
  for (Component* c : order)
    if (c->m_alive) {
      c->on_draw();
      m_renderer.reset_shader();
    }
  for (Component* c : order)
    if (c->m_alive && c->visible) c->on_draw_after();
  m_renderer.end_frame();

  // The one point where removed components are freed and rooms change.
  purge();
  if (m_frame_end) m_frame_end();
  if (!m_next_room.empty()) {
    // Moved out and cleared before the switch, so that a goto_room() from a creation handler of
    // the new room is kept for the end of the next frame.
    std::string next = std::move(m_next_room);
    m_next_room.clear();
    switch_room(next);
  }
}

}  // namespace engine
