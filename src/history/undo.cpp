#include "history/undo.h"

#include <algorithm>
#include <utility>

#include "core/instances.h"
#include "core/notice.h"
#include "platform/keys.h"

namespace history {

using platform::MouseButton;

void Undo::on_create() {
  m_settled = capture(app);
  engine().set_frame_end([this] { frame_end(); });
}

void Undo::on_destroy() { engine().set_frame_end(nullptr); }

void Undo::describe(engine::FieldList& out) {
  out.add("steps", steps);
  out.add("redo_steps", redo_steps);
  out.add("undo_name", undo_name);
  out.add("redo_name", redo_name);
}

namespace {

// A load bar or the save bar is open.
bool bar_open(const core::AppState& st) {
  return st.saveorload >= saveorload::kLoadFore && st.saveorload <= saveorload::kSave;
}

}  // namespace

bool Undo::may_act() const {
  const engine::Engine& e = engine();
  // The effect-number entry, or the settings page's height entry once its row
  // moved on to it; the page's width row takes only digits, which Ctrl+Z is not.
  const bool entry_open = st.selecteffect == 1 || (e.exists(instance::kNummon) && st.setsel == 2);
  return !bar_open(st) && !entry_open && st.lock == 0;
}

bool Undo::input_at_rest() const {
  const engine::Input& in = engine().input();
  for (MouseButton b : {MouseButton::Left, MouseButton::Right})
    if (in.button_held(b) || in.button_pressed(b)) return false;
  for (int code = 0; code < engine::Input::kKeyCount; ++code)
    if (code != keys::kCtrl && code != keys::kShift && in.key_held(code)) return false;
  // A load or save bar open, or a save or a line commit capturing the screen, is not done yet.
  return !bar_open(st) && st.lock == 0;
}

void Undo::frame_end() {
  if (m_resettle) {
    m_resettle = false;
    m_settled = capture(app);
    if (on_settled) on_settled(m_settled);
  } else if (input_at_rest()) {
    Work now = capture(app);
    if (!(now == m_settled)) {
      if (share_known_pixels(now)) now = capture(app);
      std::string name = m_next_name.empty() ? step_name(m_settled, now) : std::exchange(m_next_name, {});
      m_list.record({std::move(name), std::move(m_settled), now}, now);
      if (on_settled) on_settled(now);
    } else {
      m_next_name.clear();  // the named change came to nothing
    }
    // Unchanged, the work still takes the edited layer chosen meanwhile.
    m_settled = std::move(now);
  }
  steps = static_cast<double>(m_list.undo_count());
  redo_steps = static_cast<double>(m_list.redo_count());
  undo_name = m_list.next_undo() ? m_list.next_undo()->name : "";
  redo_name = m_list.next_redo() ? m_list.next_redo()->name : "";
}

bool Undo::share_known_pixels(const Work& now) {
  // Only pictures new to the work: those the settled work already had are shared as they are.
  std::vector<std::pair<const void*, std::size_t>> known;
  m_settled.pixels(known);
  std::vector<std::pair<const render::Bitmap*, std::shared_ptr<const render::Bitmap>>> found;
  // A picture held as const is not changed in place, so it keeps its own pixels.
  for (const PictureState* p : now.pictures()) {
    const auto& px = p->value.pixels();
    if (!p->own || !px || px->empty()) continue;
    if (std::any_of(known.begin(), known.end(), [&](const auto& k) { return k.first == px.get(); })) continue;
    known.emplace_back(px.get(), 0);
    if (auto same = m_list.same_pixels(*px)) found.emplace_back(px.get(), std::move(same));
  }
  // Every picture over those pixels (a layer's display and measuring pictures share them).
  for (const auto& [old, same] : found)
    for (const PictureState* p : now.pictures())
      if (p->own && p->own->pixels().get() == old) {
        render::Picture again(same, p->own->frame_count(), p->own->xorigin, p->own->yorigin);
        again.name = p->own->name;
        *p->own = std::move(again);
      }
  return !found.empty();
}

void Undo::undo() {
  if (!may_act()) return;
  const Step* s = m_list.undo();
  if (!s) {
    if (on_nothing_to_undo && on_nothing_to_undo()) return;
    core::show_notice(app, kNothingToUndo);
    return;
  }
  restore(app, s->before);
  m_resettle = true;
  core::show_notice(app, kUndonePrefix + s->name);
}

void Undo::redo() {
  if (!may_act()) return;
  const Step* s = m_list.redo();
  if (!s) {
    core::show_notice(app, kNothingToRedo);
    return;
  }
  restore(app, s->after);
  m_resettle = true;
  core::show_notice(app, kRedonePrefix + s->name);
}

void Undo::on_step() {
  const engine::Input& in = engine().input();
  // A press taken back leaves the work as it was before it, quietly: the
  // user's fingers meant a tap or a pinch, not the drag that began.
  if (in.press_cancelled() && !(capture(app) == m_settled)) {
    restore(app, m_settled);
    m_resettle = true;
  }
  if (!app.touch()) return;
  const int fingers = in.finger_tap();
  if (fingers == 2) undo();
  if (fingers == 3) redo();
}

void Undo::on_key_pressed(int code) {
  const engine::Input& in = engine().input();
  if (!in.key_held(keys::kCtrl)) return;
  if (code == 'Z' && !in.key_held(keys::kShift)) undo();
  if ((code == 'Z' && in.key_held(keys::kShift)) || code == 'Y') redo();
}

}  // namespace history
