/*
 * Turns Up, Down and Enter into scrolling of the manual, moves between the settings rows and the
 * switching of the scale panel, and draws the words and figures on the top bar and the pages.
 * Nearly everything it shows is read from the shared state `st`, so a change of item or layer
 * elsewhere appears at the next draw. Keys change `st` behind two flags, `arrow` and `canpick`,
 * which a timer sets back to 1. Drawing starts in on_draw, which hands the bar's words to
 * menu_words and from there to one function for each of the longer items; the manual item's own
 * words wait for on_draw_after.
 */
#include "menu/watcher.h"

#include <cmath>
#include <cstdio>

#include "art/art.h"
#include "core/instances.h"
#include "core/layout.h"
#include "core/numbers.h"
#include "layers/layer.h"
#include "menu/menuselect.h"
#include "menu/nummon.h"
#include "platform/keys.h"
#include "tools/colbnw.h"

namespace menu {

using render::Colour;
using render::kBlack;
using render::kGreen;
using render::kGrey;
using render::kWhite;

using core::format_number;

// Rounds before formatting, so a figure that moves in fractions shows no decimals: 49.6 gives
// "50".
static std::string whole(double v) { return format_number(std::round(v)); }

// Joins pieces of text (sidesteps a false -Wrestrict of GCC 12 on chained string additions).
static std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

// Both guards start open, so the first key press is accepted without waiting for a timer.
void watcher::on_create() {
  arrow = 1;
  canpick = 1;
  depth = core::depth::kOnTop;
  if (engine().room() == instance::kWorkRoom && st.osys == 1) engine().create(instance::kDctrl, 545, 0);
}

void watcher::describe(engine::FieldList& out) {
  out.add("arrow", arrow);
  out.add("canpick", canpick);
}

// The only place where the guards reopen after a key. Code that clears `arrow` or `canpick` must
// also start the matching timer, or that key stays dead.
void watcher::on_timer(int n) {
  if (n == kRowTimer) arrow = 1;
  if (n == kPanelTimer) canpick = 1;
}

void watcher::on_step() {
  // `y` is the manual's scroll offset. It returns to 0 once another item is selected with no page
  // open; while the manual item is selected this line leaves it alone.
  if (st.infoman == 0 && st.effect != effect::kManual && y != 0) y = 0;
  visible = st.lock == 0;
  // Behind the top bar on the manual, so scrolled text passes under it.
  if (st.effect == effect::kManual)
    depth = core::depth::kBackgroundLayer;
  else if (depth == core::depth::kBackgroundLayer)
    depth = core::depth::kOnTop;
}

// `y` runs from 0 at the top of the text down to kScrollEnd. Each bound is tested before the step,
// so the last step down may pass kScrollEnd by less than one kScrollStep.
void watcher::scroll_manual(int code) {
  if (st.effect != effect::kManual || st.infoman != 1) return;
  // A tap scrolls once; a held key scrolls every frame after the repeat delay.
  if (!m_scroll.allows(*this, code)) return;
  const double before = y;
  if (code == keys::kDown && y > kScrollEnd) y -= kScrollStep;
  if (code == keys::kUp && y < 0) y += kScrollStep;
  // Only a real move is reported to the repeat helper; a key pressed at either end of the text
  // changes nothing and is not counted.
  if (y != before) m_scroll.acted(*this, code);
}

// Each part is created only if it is missing, so calling this again while the picker is open makes
// no second chart or cursor.
void watcher::open_picker() {
  engine::Engine& e = engine();
  if (!e.exists(instance::kColorchart)) e.create(instance::kColorchart, 10, 100);
  if (!e.exists(instance::kCurserObj)) e.create(instance::kCurserObj, 50, 150);
  if (!e.exists(instance::kFiller)) e.create(instance::kFiller, 50, 150);
  // Both callers have set `setsel` to 1 before this. Removing the number entry runs its
  // on_destroy, which stores a size only at rows 0 and 2, so leaving the width row with an arrow
  // key discards the typed digits and starts no height entry. Changing the row after this call
  // would store them instead.
  e.destroy_all(instance::kNummon);
}

// Also runs when no picker is open, as on each step to row 4 or 5; then it just sets the normal
// pointer again.
void watcher::close_picker() {
  engine::Engine& e = engine();
  e.destroy_all(instance::kColorchart);
  e.destroy_all(instance::kCurserObj);
  e.destroy_all(instance::kFiller);
  if (app.services.window) {
    app.services.window->set_cursor(platform::CursorShape::Crosshair);
    app.services.window->set_cursor_picture(art::normal_pointer_picture());
  }
}

// Scrolling needs the manual item and row steps need the settings item, so one key event never
// does both. Scrolling has its own repeat rule; `arrow` limits only the rows.
void watcher::on_key_held(int code) {
  if (code != keys::kUp && code != keys::kDown) return;
  scroll_manual(code);
  if (!(st.effect == effect::kSettings && st.infoman == 1 && arrow == 1)) return;
  step_settings_row(code == keys::kDown ? RowStep::Down : RowStep::Up);
}

// From row 0, Down visits 1, 4, 5 and then 0 again; Up visits 5, 4, 1 and 0. Values 2 and 3 belong
// to the height entry, which the number entry sets itself, so the arrows jump over them between 1
// and 4. While the scale panel is open (`relscl` not 0) the row stays put.
void watcher::step_settings_row(RowStep dir) {
  if (dir == RowStep::Down) {
    if (st.relscl == 0) st.setsel += 1;
    // Down from row 1 gives 2, which becomes 4. Without this the colour row would lead into the
    // height entry.
    if (st.setsel == 2) st.setsel = 4;
    if (st.setsel > 5) st.setsel = 0;
    if (st.setsel == 1) open_picker();
    if (st.setsel == 0 || st.setsel >= 4) {
      close_picker();
      // Row 0 always needs a number entry to type the width into. The check keeps one that is
      // still there, with what it has collected.
      if (st.setsel == 0 && !engine().exists(instance::kNummon)) engine().create(instance::kNummon, 0, 0);
    }
  } else {
    if (st.relscl == 0) st.setsel -= 1;
    // Up from row 4 gives 3, which becomes 1, the counterpart of the jump on the way down.
    if (st.setsel == 3) st.setsel = 1;
    if (st.setsel < 0) st.setsel = 5;
    if (st.setsel == 1) open_picker();
    // Going up, the colour row can be left only for row 0, so this is the one place in this branch
    // that has to close the picker.
    if (st.setsel == 0) {
      close_picker();
      if (!engine().exists(instance::kNummon)) engine().create(instance::kNummon, 0, 0);
    }
  }
  // One row for every 10 frames at most: a held key moves about six rows a second at 60 frames a
  // second.
  arrow = 0;
  set_timer(kRowTimer, 10);
}

// Enter on row 5 opens or closes the scale panel, and only with both pictures present.
void watcher::on_key_pressed(int code) {
  if (code != keys::kEnter) return;
  if (!(st.setsel == 5 && st.effect == effect::kSettings && engine().exists(instance::kBasePicture) &&
        engine().exists(instance::kPicture1)))
    return;
  // Clearing `canpick` here also keeps the next block from running in the same call. Otherwise
  // `relscl`, now 1, would close the panel as soon as it opened.
  if (canpick == 1 && st.relscl == 0) {
    st.relscl = 1;
    if (!engine().exists(instance::kScaler)) engine().create(instance::kScaler, 0, 100);
    canpick = 0;
    set_timer(kPanelTimer, 15);
  }
  if (canpick == 1 && st.relscl > 0) {
    st.relscl = 0;
    engine().destroy_all(instance::kScaler);
    canpick = 0;
    set_timer(kPanelTimer, 15);
  }
}

void watcher::text(double tx, double ty, const std::string& s, Colour c, double ys) {
  engine().renderer().draw_text(tx, ty, s, c, 1, 1, ys);
}

void watcher::on_draw() {
  engine::Engine& e = engine();
  render::Renderer& r = e.renderer();
  const Colour forms = static_cast<Colour>(st.colorforms);
  // Pen colour swatch.
  if (st.curse == 3 && st.effect != effect::kSettings && e.exists(instance::kColorchart)) {
    // While sketching on the screen the swatch sits lower and is drawn taller, from 550 to 710.4
    // instead of from 166 to 222.
    if (st.candraw == 1)
      r.fill_rect(65, 550, 121, 222 * 3.2, forms);
    else
      r.fill_rect(65, 166, 121, 222, forms);
  }
  // Background colour swatch.
  if (st.effect == effect::kSettings && st.infoman == 1 && st.setsel == 1 &&
      e.exists(instance::kColorchart) && st.candraw == 0)
    r.fill_rect(74, 233, 130, 289, forms);
  // The rubber band of the line being placed, as the sketch will draw it.
  if (st.curse == 2 && st.lineset > 0 && e.input().pointer_y() > core::kTopBarHeight) {
    if (st.penset == 0)
      r.draw_thick_line(st.startpenx, st.startpeny, st.endpenx, st.endpeny, st.wideload, forms);
    else
      r.draw_thick_line(st.startpenx, st.startpeny, st.endpenxt, st.endpenyt, st.wideload, forms);
  }
  // Sub-image count on the load bar.
  if ((st.saveorload == saveorload::kLoadFore || st.saveorload == saveorload::kLoadBack) && st.ctimg == 1)
    if (auto* cam = e.find(instance::kCamera))
      text(cam->x + 145, cam->y + 8, format_number(st.getnum), kWhite);
  // The rest would clutter an export or a page.
  if (!(st.saveorload == saveorload::kEditing || st.saveorload == saveorload::kSketch)) return;
  // Animation figures.
  if (auto* p = e.find(instance::kImagePlayer)) {
    // `imgmon` picks which layer's figures are shown. With `play` at 2, `statoption` chooses
    // between the speed as a percentage and the image number; with `play` at 3 the slide figure is
    // shown. Any other combination draws nothing.
    std::string s;
    bool has = true;
    if (st.imgmon == 1 && st.play == 2 && st.statoption == 0)
      s = format_number(st.imgspeed1) + "%";
    else if (st.imgmon == 2 && st.play == 2 && st.statoption2 == 0)
      s = format_number(st.imgspeed2) + "%";
    else if (st.imgmon == 1 && st.play == 2 && st.statoption == 1)
      s = format_number(st.shownumimages1);
    else if (st.imgmon == 2 && st.play == 2 && st.statoption2 == 1)
      s = format_number(st.shownumimages2);
    else if (st.imgmon == 1 && st.play == 3)
      s = format_number(st.changeslide);
    else if (st.imgmon == 2 && st.play == 3)
      s = format_number(st.changeslide2);
    else
      has = false;
    if (has) text(p->x + 150, p->y + 10, s, kWhite);
  }
  // The menu's words.
  engine::Component* m = e.find(instance::kMenuselect);
  if (m) menu_words(m->x, m->y);
  // The number entry at item 0.
  if (auto* n = e.find_as<nummon>(instance::kNummon); n && st.effect == effect::kNone && m) {
    // Until a key has been held, `didgomiter` still holds the prompt "Find", drawn in white; after
    // that it holds the typed digits, drawn in black.
    if (n->chex == 0)
      text(m->x + 3, 8, st.didgomiter, kWhite);
    else
      text(m->x + 4, 4, st.didgomiter, kBlack);
  }
}

// Draws in two passes, with the dragged picture's position between them. An item belongs to one
// pass only; the other reaches its default. `lx` and `ly` are the start of the words in the middle
// box, 32 pixels right of the left arrow.
void watcher::menu_words(double mx, double my) {
  engine::Engine& e = engine();
  auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
  auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
  const bool both = back && fore;
  const double lx = mx + 32, ly = my + 8;
  switch (static_cast<int>(std::lround(st.effect))) {
    case effect::kBlur:
      if (st.canblur != 1 && st.canblur2 != 1) text(lx, ly, "Blur", kBlack);
      if (st.canblur == 1) text(lx, ly, "Blur " + whole(st.blured) + "%", kWhite);
      if (st.canblur2 == 1) text(lx, ly, "Blur " + whole(st.blured2) + "%", kWhite);
      break;
    case effect::kStretch:
      if (st.canstretch != 1 && st.canstretch2 != 1) text(lx, ly, "stretch", kBlack);
      if (st.canstretch == 1 || st.canstretch2 == 1) stretch_words(mx, my);
      break;
    case effect::kAlpha:
      if (st.canalpha != 1 && st.canalpha2 != 1) text(lx, ly, "Alpha", kBlack);
      // The figure comes from the layer itself, not from `st`, so the layer must exist: an alpha
      // of 0.5 shows "Alpha 50%".
      if (st.canalpha == 1 && back) text(lx, ly, "Alpha " + whole(back->alpha * 100) + "%", kWhite);
      if (st.canalpha2 == 1 && fore) text(lx, ly, "Alpha " + whole(fore->alpha * 100) + "%", kWhite);
      break;
    default:
      break;
  }
  // Any item: the dragged picture's position in the arrow cells.
  if (both && st.shdg == 1) {
    // `both` guarantees that either choice is a valid pointer.
    layers::Layer* l = st.bfaoo == 1 ? back : fore;
    text(mx + 3, my + 2, " X", kWhite);
    text(mx + 128, my + 2, " Y", kWhite);
    // The origin is taken off, so the figure is the picture's unscaled left edge and not its
    // pivot: x 200 with an origin of 150 shows 50.
    text(mx + 1, my + 15, format_number(l->x - l->xorigin()), kWhite);
    text(mx + 128, my + 15, format_number(l->y - l->yorigin()), kWhite);
  }
  switch (static_cast<int>(std::lround(st.effect))) {
    case effect::kRotate:
      // Both layers are read below, so with either one missing the item shows no words.
      if (!both) break;
      if (back->turn == 0 && fore->turn == 0) text(lx, ly, "Rotate", kBlack);
      if (fore->turn == 1) text(lx, ly, "Deg. " + whole(st.rotarydegrees2), kWhite);
      if (back->turn == 1) text(lx, ly, "Deg. " + whole(st.rotarydegrees), kWhite);
      break;
    case effect::kGreyscale: {
      double flag = st.bfaoo == 1 ? st.blacknwhite1 : st.blacknwhite2;
      if (flag == 0) text(lx, ly, "Greyscale", kBlack);
      if (flag == 1) text(lx, ly, "Color", kWhite);
      break;
    }
    case effect::kHueShift: {
      double flag = st.bfaoo == 1 ? st.cansat1 : st.cansat2;
      // Stored as a fraction: 0.25 shows "Hue- 25%".
      double sat = st.bfaoo == 1 ? st.sat1 : st.sat2;
      if (flag == 0) text(lx, ly, "Hue shift", kBlack);
      if (flag == 1) text(lx, ly, "Hue- " + whole(sat * 100) + "%", kWhite);
      break;
    }
    case effect::kSketch:
      sketch_words(mx, my);
      break;
    case effect::kColorizer:
      colorizer_words(mx, my);
      break;
    case effect::kManual:
      // Adding `y` is what scrolls the page: at -100 the text starts at -65, its first lines
      // hidden behind the bar.
      if (st.infoman == 1) text(5, y + 35, st.instruct, static_cast<Colour>(st.txtcol));
      break;
    case effect::kAbout:
      if (st.infoman == 0) text(lx, ly, "About", kBlack);
      if (st.infoman == 1) {
        text(lx, ly, "Menu", kWhite);
        text(5, 35, st.instruct, static_cast<Colour>(st.txtcol));
      }
      break;
    case effect::kSettings:
      if (st.infoman == 0) text(lx, ly, "Settings", kBlack);
      if (st.infoman == 1) settings_words(mx, my);
      break;
    case effect::kHomepage:
      if (st.infoman == 0) text(lx, ly, "Homepage", kBlack);
      if (st.infoman == 1) text(lx, ly, st.instruct, kWhite);
      break;
    default:
      break;
  }
}

// Called only when at least one layer's stretch is on, so a `canstretch` other than 1 means the
// foreground's percentage. The four edge modes use two lines, the second giving the height or
// width in `ih` or `iw`.
void watcher::stretch_words(double mx, double my) {
  const double n = st.canstretch == 1 ? st.stretched : st.stretched2;
  const std::string N = whole(n), H = whole(st.ih), W = whole(st.iw);
  const double lx = mx + 32, ly = my + 8, l1 = my + 2, l2 = my + 15;
  switch (static_cast<int>(std::lround(st.stretchy))) {
    case stretch::kSize:
      text(lx, ly, "Size " + N + "%", kWhite);
      break;
    case stretch::kWidth:
      text(lx, ly, "Width " + N + "%", kWhite);
      break;
    case stretch::kHeight:
      text(lx, ly, "Height " + N + "%", kWhite);
      break;
    case stretch::kTop:
      text(lx, l1, "Top " + N + "%", kWhite);
      text(lx, l2, "H- " + H + "%", kWhite);
      break;
    case stretch::kRight:
      text(lx, l1, "Right " + N + "%", kWhite);
      text(lx, l2, "W- " + W + "%", kWhite);
      break;
    case stretch::kBtm:
      text(lx, l1, "Btm " + N + "%", kWhite);
      text(lx, l2, "H- " + H + "%", kWhite);
      break;
    case stretch::kLeft:
      text(lx, l1, "Left " + N + "%", kWhite);
      text(lx, l2, (st.canstretch == 1 ? "W " : "W- ") + W + "%", kWhite);
      break;
    default:
      break;
  }
}

void watcher::sketch_words(double mx, double my) {
  engine::Engine& e = engine();
  if (!(e.exists(instance::kBasePicture) && e.exists(instance::kPicture1))) return;
  render::Renderer& r = e.renderer();
  engine::Component* picker = e.find(instance::kCurserObj);
  // Builds "(x,y)(x,y)" for the line's two ends, measured from `wabtx` and `wabty`: a start at 120
  // with `wabtx` 100 reads 20. While a line is being placed its second end follows the picker;
  // otherwise the stored end is used.
  auto line_text = [&]() {
    double a = st.startpenx - st.wabtx, b = st.startpeny - st.wabty, c, d;
    if (st.lineset == 0 || !picker) {
      c = st.endpenx - st.wabtx, d = st.endpeny - st.wabty;
    } else {
      c = picker->x + 1 - st.wabtx, d = picker->y + 1 - st.wabty;
    }
    return join(
        {"(", format_number(a), ",", format_number(b), ")(", format_number(c), ",", format_number(d), ")"});
  };
  if (st.candraw == 0) {
    if (st.osys == 0 && st.curse == 0) text(mx + 32, my + 15, "Drawing", kBlack);
    if (st.osys == 0 && st.curse > 0 && picker) {
      r.fill_rect(mx + 2, my + 9, mx + st.lenstr, my + 24, kGrey);
      text(mx, my + 10, line_text(), kBlack);
    }
    if (st.osys == 1 && st.droidraw == 0) text(mx + 32, my + 15, "Sketch", kBlack);
    if (st.osys == 1 && st.droidraw == 1) text(mx + 32, my + 8, "Pic color", kBlack);
    if (st.osys == 1 && st.droidraw == 2 && picker) text(mx, my + 10, line_text(), kBlack);
    if (st.curse == 0)
      text(mx + 33, my + 3, format_number(st.wabtx7) + "," + format_number(st.wabty7), kWhite);
    return;
  }
  // On-screen sketching: the window is a strip; figures are screen coordinates.
  text(mx + 32, my + 8, "On screen", kWhite, 8);
  // Why nothing appears on the screen, when the screen cannot be drawn on.
  if (!st.screenwhy.empty()) text(8, 140, st.screenwhy, kBlack, 4);
  engine::Component* sheet = e.find(instance::kDrawingsheet);
  if (sheet && !e.exists(instance::kNummon) && st.curse > 0) {
    r.fill_rect(mx + 2, my + 9, mx + st.lenstr, (my + 12) * 16.0 / 3.0, kGrey);
    platform::Point wp = app.services.window ? app.services.window->position() : platform::Point{};
    // Turns heights in the stretched window back into screen rows. With a sheet yscale of 2, `sv`
    // is 8, so a start at 80 gives 10; in a window at y 200 it is shown as 10 + 200 + 400 = 610.
    // The x figures need only the window's own x added.
    double sv = sheet->yscale * 4;
    double s = std::round(st.startpeny / sv), t = std::round((picker ? picker->y : 0) / sv);
    std::string str =
        join({"(", format_number(wp.x + st.startpenx), ",", format_number(s + wp.y + 400), ")(",
              format_number(wp.x + (picker ? picker->x : 0)), ",", format_number(t + wp.y + 400), ")"});
    // The text is stretched by the menu's own factor `i`, so it grows with the bar; without the
    // menu it keeps its normal height.
    auto* m = e.find_as<menuselect>(instance::kMenuselect);
    text(mx, 10, str, kBlack, m ? m->i : 1);
  }
}

// With both layers colourised only the two side figures are drawn. Otherwise the middle box shows
// `instruct` before the colorizer exists, a progress bar while it works and the result afterwards.
void watcher::colorizer_words(double mx, double my) {
  engine::Engine& e = engine();
  render::Renderer& r = e.renderer();
  auto* col = e.find_as<tools::colbnw>(instance::kColbnw);
  const bool both_on = st.graytocol1 == 1 && st.graytocol2 == 1;
  if (st.graytocol1 == 1 || st.graytocol2 == 1) {
    text(mx + 10, my + 10, format_number(st.palrgb), kWhite);
    text(mx + 128, my + 10, format_number(st.trim), kWhite);
  }
  if (!col && !both_on) text(mx + 32, my + 8, st.instruct, kBlack);
  if (col && col->wkg == 1 && !both_on) {
    // `cent` is a width in pixels, not a percentage: 48 fills the bar from 32 to 80.
    r.fill_rect(mx + 32, my + 3, mx + 32 + st.cent, my + 28, kGreen);
    text(mx + 32, my + 1, st.instruct, kBlack);
  }
  if (col && col->wkg == 0) {
    // The order decides what wins: the saved notice, then the text of a failed save, and only then
    // the chosen palette.
    if (col->shsv == 1) {
      text(mx + 32, my + 8, "  Saved!", kWhite);
    } else if (col->save_failed()) {
      text(mx + 32, my + 8, st.instruct, kWhite);
    } else if (st.palrgb == 0) {
      text(mx + 32, my + 8, "  Original", kWhite);
    } else if (st.palrgb >= 1 && st.palrgb <= 6) {
      render::SharedPicture pal = art::palette_picture();
      // Palettes count from 1 and the picture's frames from 0, so `palrgb` 1 to 6 draws frames 0
      // to 5.
      r.draw_picture(*pal, static_cast<int>(st.palrgb) - 1, mx + 32, my, 1, 1, 0, 1);
    }
  }
}

void watcher::settings_words(double mx, double my) {
  render::Renderer& r = engine().renderer();
  const Colour tc = static_cast<Colour>(st.txtcol);
  text(mx + 32, my + 8, "Menu", kWhite);
  // The ON or OFF completes the last line of `instruct`, and the "#" starts the row below it.
  // These are rows 4 and 5 of `setsel`.
  text(5, 35, st.instruct + (st.stamp == 0 ? "- OFF#Relitive scale" : "- ON#Relitive scale"), tc);
  // The row marker.
  const double s = st.setsel;
  // The markers stand 15 pixels apart, one for each text row. Values 2 and 3 have no row of their
  // own: the height entry shares the first row with the width, and 3 shares the colour row.
  if (s == 0 || (st.osys == 0 && s == 2)) r.fill_triangle({0, 39}, {5, 42}, {0, 45}, tc);
  if (s == 1 || s == 3) r.fill_triangle({0, 54}, {5, 56}, {0, 60}, tc);
  if (s == 4) r.fill_triangle({0, 69}, {5, 71}, {0, 75}, tc);
  if (s == 5) r.fill_triangle({0, 84}, {5, 86}, {0, 90}, tc);
  // The size prompt on the first row.
  if (st.osys == 0 && (s == 0 || s == 2)) text(300, 35, st.didgomiter, tc);
}

void watcher::on_draw_after() {
  // The manual lies behind the top bar, so item 9's words are drawn last.
  if (st.effect != effect::kManual) return;
  // menu_words draws only the page's text for this item, so these are its only words on the bar.
  engine::Component* m = engine().find(instance::kMenuselect);
  if (st.infoman == 0 && m) text(m->x + 32, m->y + 8, "Manual", kBlack);
  if (st.infoman == 1 && m) text(m->x + 32, m->y + 8, "Menu", kWhite);
}

}  // namespace menu
