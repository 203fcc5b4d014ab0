#include "menu/tooltip.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"

namespace menu {

namespace {

constexpr int kPadding = 6;  // words to the box's sides
constexpr int kHeight = 20;  // the box's height
constexpr int kTextTop = 3;  // words below the box's top
constexpr int kGap = 4;      // the box below the control
constexpr int kMargin = 4;   // the box keeps this far from the window's sides
constexpr double kOpacity = 0.92;

// The names are those of the manual's list of buttons, so the two read alike.
constexpr std::array<TooltipSpot, 9> kSpots{{
    {instance::kLoader, 0, 32, "1 Load back: a picture for the background"},
    {instance::kLoader2, 0, 32, "2 Load Fore: a picture for the foreground"},
    {instance::kEditpic1, 0, 32, "3 Edit Back: effects act on the background"},
    {instance::kEditpic2, 0, 32, "4 Edit Fore: effects act on the foreground"},
    {instance::kChoosesaves, 0, 32, "5 SAVE: save the work as a PNG picture"},
    {instance::kMenuselect, 0, 32, "Previous item"},
    {instance::kMenuselect, 32, 128, "7 Effects Menu: on or off; Up and Down adjust (F1: the manual)"},
    {instance::kMenuselect, 128, 160, "Next item"},
    {instance::kImagePlayer, 0, 189, "6 Back ON: play or step the edited strip"},
}};

// The control's lower edge, also while on-screen sketching stretches the bar.
double bottom_of(const engine::Component& c) { return c.y + c.sprite->frame_height() * c.yscale; }

}  // namespace

std::span<const TooltipSpot> tooltip_spots() { return kSpots; }

void Tooltip::on_create() { depth = core::depth::kNotice; }

void Tooltip::describe(engine::FieldList& out) {
  out.add("text", text);
  out.add("rested", rested);
  out.add("spot", spot);
  out.add("pressed", pressed);
}

int Tooltip::spot_under_pointer() const {
  const engine::Input& in = engine().input();
  const double px = in.pointer_x(), py = in.pointer_y();
  for (std::size_t k = 0; k < kSpots.size(); ++k) {
    const engine::Component* c = engine().find(kSpots[k].component);
    if (!c || !c->visible || !c->sprite) continue;
    const double bottom = bottom_of(*c);
    if (px >= c->x + kSpots[k].left && px < c->x + kSpots[k].right && py >= c->y && py < bottom)
      return static_cast<int>(k);
  }
  return -1;
}

void Tooltip::on_step() {
  text.clear();
  // The touch variant has no pointer that rests; while the interface is hidden nothing is shown.
  if (app.touch() || st.lock == 1) {
    rested = 0, spot = -1;
    return;
  }
  const engine::Input& in = engine().input();
  const int under = spot_under_pointer();
  if (under != spot) {
    spot = under;
    rested = 0;
    pressed = 0;
  }
  if (under < 0) return;
  // A press, a held button or a drag is no resting: the tooltip waits until the pointer leaves.
  if (in.button_held(platform::MouseButton::Left) || in.button_held(platform::MouseButton::Right) ||
      in.button_pressed(platform::MouseButton::Left) || in.button_pressed(platform::MouseButton::Right))
    pressed = 1;
  if (pressed == 1) return;
  rested += 1;
  if (rested >= kTooltipFrames) text = kSpots[static_cast<std::size_t>(under)].text;
}

void Tooltip::on_draw_after() {
  if (text.empty() || spot < 0) return;
  const TooltipSpot& s = kSpots[static_cast<std::size_t>(spot)];
  const engine::Component* c = engine().find(s.component);
  if (!c || !c->sprite) return;
  render::Renderer& r = engine().renderer();
  const int room_w = engine().room_width();
  const int w =
      std::min(static_cast<int>(std::ceil(r.text_width(text))) + 2 * kPadding, room_w - 2 * kMargin);
  // Under the control, starting at its left edge, inside the window.
  const int left = std::clamp(static_cast<int>(c->x) + s.left, kMargin, room_w - kMargin - w);
  const int top = static_cast<int>(bottom_of(*c)) + kGap;
  r.fill_rect(left, top, left + w - 1, top + kHeight - 1, art::kNotice, kOpacity);
  r.draw_text(left + kPadding, top + kTextTop, text, render::kWhite);
}

}  // namespace menu
