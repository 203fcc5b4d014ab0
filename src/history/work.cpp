#include "history/work.h"

#include "core/instances.h"
#include "layers/layer.h"
#include "menu/menuselect.h"
#include "tools/splitrap.h"

namespace history {

namespace {

using core::AppState;

// The effect values of the state a frame of the work depends on, each with
// the name of a step that changes it. Tool and page state (the colorizer's
// palette, the open page, the pen) is not work: undo closes the tools.
struct NumberField {
  double AppState::*field;
  const char* step;
};

const std::vector<NumberField>& number_fields() {
  static const std::vector<NumberField> table = {
      {&AppState::canblur, "blur"},
      {&AppState::canblur2, "blur"},
      {&AppState::bluron, "blur"},
      {&AppState::bluron2, "blur"},
      {&AppState::blured, "blur"},
      {&AppState::blured2, "blur"},
      {&AppState::canstretch, "stretch"},
      {&AppState::canstretch2, "stretch"},
      {&AppState::stretched, "stretch"},
      {&AppState::stretched2, "stretch"},
      {&AppState::stretchy, "stretch"},
      {&AppState::xtscl, "stretch strip"},
      {&AppState::ytscl, "stretch strip"},
      {&AppState::iw, "stretch strip"},
      {&AppState::ih, "stretch strip"},
      {&AppState::canalpha, "alpha"},
      {&AppState::canalpha2, "alpha"},
      {&AppState::rotarydegrees, "rotate"},
      {&AppState::rotarydegrees2, "rotate"},
      {&AppState::blacknwhite1, "greyscale"},
      {&AppState::blacknwhite2, "greyscale"},
      {&AppState::bnwon, "greyscale"},
      {&AppState::bnwon2, "greyscale"},
      {&AppState::cansat1, "hue shift"},
      {&AppState::cansat2, "hue shift"},
      {&AppState::sat1, "hue shift"},
      {&AppState::sat2, "hue shift"},
      {&AppState::holdp1sx, "relative scale"},
      {&AppState::holdp1sy, "relative scale"},
      {&AppState::holdp2sx, "relative scale"},
      {&AppState::holdp2sy, "relative scale"},
      {&AppState::sclon, "relative scale"},
      {&AppState::toscl, "relative scale"},
      {&AppState::sclrate, "relative scale"},
      {&AppState::maxscl, "relative scale"},
      {&AppState::minscl, "relative scale"},
      {&AppState::stamp, "stamp"},
      {&AppState::txtcol, "background colour"},
  };
  return table;
}

// The arrays of the stretch modes (tpos, then tce) follow the numbers in the Work's list.
constexpr std::size_t kArrayCount = 12;

PictureState take(const render::SharedPicture& h) {
  PictureState p;
  p.handle = h;
  if (h) p.value = *h;
  return p;
}

PictureState take(const render::PictureHandle& h) {
  PictureState p = take(render::SharedPicture(h));
  p.own = h;
  return p;
}

// An import replaces a changeable picture in place, so its contents come back too.
void put(render::PictureHandle& field, const PictureState& p) {
  field = p.own;
  if (p.own) *p.own = p.value;
}

// A picture held as const cannot have changed: it comes back as it is.
void put(render::SharedPicture& field, const PictureState& p) { field = p.handle; }

LayerWork take_layer(const layers::Layer& l) {
  LayerWork w;
  w.x = l.x, w.y = l.y, w.xscale = l.xscale, w.yscale = l.yscale, w.angle = l.angle, w.alpha = l.alpha;
  w.vBlur = l.vBlur, w.turn = l.turn, w.tsk = l.tsk1;
  w.sprite = take(l.own_handle());
  w.display = take(l.display_picture);
  w.measuring = take(l.measuring_picture);
  return w;
}

// Every picture of the work, for changes that apply to all of them.
std::vector<PictureState*> pictures_of(Work& w) {
  return {
      &w.back.sprite, &w.back.display, &w.back.measuring, &w.fore.sprite, &w.fore.display, &w.fore.measuring,
      &w.pic3,        &w.pic4,         &w.pic5,           &w.pic6,        &w.pic7};
}

void put_layer(layers::Layer& l, const LayerWork& w) {
  l.x = w.x, l.y = w.y, l.xscale = w.xscale, l.yscale = w.yscale, l.angle = w.angle, l.alpha = w.alpha;
  l.vBlur = w.vBlur, l.turn = w.turn, l.tsk1 = w.tsk;
  // Rotation switched on is ready for its keys.
  l.canturn = w.turn;
  put(l.display_picture, w.display);
  put(l.measuring_picture, w.measuring);
  // A layer shows only pictures of its own; its shown picture comes back as one.
  render::PictureHandle shown;
  put(shown, w.sprite);
  l.show(std::move(shown));
}

void add_pixels(const PictureState& p, std::vector<std::pair<const void*, std::size_t>>& out) {
  const auto& px = p.value.pixels();
  if (!px) return;
  const std::size_t bytes = static_cast<std::size_t>(px->width()) * px->height() * 4;
  for (const auto& [ptr, size] : out)
    if (ptr == px.get()) return;
  out.emplace_back(px.get(), bytes);
}

}  // namespace

bool PictureState::operator==(const PictureState& o) const {
  return handle == o.handle && value.pixels() == o.value.pixels() &&
         value.frame_count() == o.value.frame_count() && value.xorigin == o.value.xorigin &&
         value.yorigin == o.value.yorigin;
}

std::vector<const PictureState*> Work::pictures() const {
  return {&back.sprite, &back.display, &back.measuring, &fore.sprite, &fore.display, &fore.measuring,
          &pic3,        &pic4,         &pic5,           &pic6,        &pic7};
}

void Work::pixels(std::vector<std::pair<const void*, std::size_t>>& out) const {
  for (const LayerWork* l : {&back, &fore})
    for (const PictureState* p : {&l->sprite, &l->display, &l->measuring}) add_pixels(*p, out);
  for (const PictureState* p : {&pic3, &pic4, &pic5, &pic6, &pic7}) add_pixels(*p, out);
}

Work capture(core::App& app) {
  AppState& st = app.st;
  engine::Engine& e = app.engine;
  Work w;
  w.taken = true;
  auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
  auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
  if (back) w.back = take_layer(*back);
  if (fore) w.fore = take_layer(*fore);
  w.numbers.reserve(number_fields().size() + kArrayCount);
  for (const NumberField& n : number_fields()) w.numbers.push_back(st.*n.field);
  for (double v : st.tpos) w.numbers.push_back(v);
  for (double v : st.tce) w.numbers.push_back(v);
  w.pic1 = st.pic1, w.pic2 = st.pic2;
  w.pic3 = take(st.pic3), w.pic4 = take(st.pic4), w.pic5 = take(st.pic5);
  w.pic6 = take(st.pic6), w.pic7 = take(st.pic7);
  if (auto* k = e.find_as<tools::splitrap>(instance::kSplitrap)) {
    w.baker.present = true;
    w.baker.of_background = k->source == e.find(instance::kBasePicture);
    w.baker.values = {k->Lx, k->Ly, k->sx, k->sy, k->frame, k->W, k->H, k->q, k->r, k->o, k->p, k->bg};
    w.baker.depth = k->depth;
  }
  w.room_colour = e.background();
  w.selection.bfaoo = st.bfaoo;
  // The colorizer draws its layer from the top-left corner; the origin the
  // menu keeps to give back is the one the work has, wherever that picture is held.
  if (auto* m = e.find_as<menu::menuselect>(instance::kMenuselect))
    for (auto [layer, on] : {std::pair{back, st.graytocol1 == 1}, std::pair{fore, st.graytocol2 == 1}})
      if (on && layer && layer->sprite)
        for (PictureState* p : pictures_of(w))
          if (p->handle == layer->sprite) p->value.xorigin = m->offx, p->value.yorigin = m->offy;
  return w;
}

void restore(core::App& app, const Work& w) {
  if (!w.taken) return;
  AppState& st = app.st;
  engine::Engine& e = app.engine;
  auto* menu = e.find_as<menu::menuselect>(instance::kMenuselect);
  if (menu) menu->close_tools();

  auto* back = e.find_as<layers::Layer>(instance::kBasePicture);
  auto* fore = e.find_as<layers::Layer>(instance::kPicture1);
  if (back) put_layer(*back, w.back);
  if (fore) put_layer(*fore, w.fore);

  // The baker goes, and comes back with the values it had: its strip was cut
  // then and is not cut again.
  e.destroy_all(instance::kSplitrap);
  layers::Layer* source = w.baker.of_background ? back : fore;
  if (w.baker.present && source && st.effect == effect::kStretch && st.stretchy > stretch::kHeight)
    if (auto* k = e.create_as<tools::splitrap>(instance::kSplitrap, 0, 0)) {
      const auto& v = w.baker.values;
      k->Lx = v[0], k->Ly = v[1], k->sx = v[2], k->sy = v[3], k->frame = v[4], k->W = v[5], k->H = v[6];
      k->q = v[7], k->r = v[8], k->o = v[9], k->p = v[10], k->bg = v[11];
      k->depth = w.baker.depth;
      k->source = source;
      k->show(w.pic3.own);
    }

  // The state's numbers after the baker, whose creation resets the corners.
  std::size_t i = 0;
  for (const NumberField& n : number_fields()) st.*n.field = w.numbers[i++];
  for (double& v : st.tpos) v = w.numbers[i++];
  for (double& v : st.tce) v = w.numbers[i++];
  st.pic1 = w.pic1, st.pic2 = w.pic2;
  put(st.pic3, w.pic3), put(st.pic4, w.pic4), put(st.pic5, w.pic5);
  put(st.pic6, w.pic6), put(st.pic7, w.pic7);
  e.set_background(static_cast<render::Colour>(w.room_colour));
  st.bfaoo = w.selection.bfaoo;
  // The menu's box shows the switches as they now are from the next frame on.
  if (menu) menu->set_timer(menu::menuselect::kGuardTimer, 1);
}

std::string step_name(const Work& before, const Work& after) {
  struct Twin {
    const LayerWork& was;
    const LayerWork& now;
    const char* name;
    const PictureState& colourised;
  };
  const Twin twins[] = {{before.back, after.back, "background", after.pic6},
                        {before.fore, after.fore, "foreground", after.pic7}};
  const auto named = [](const char* verb, const char* layer) { return std::string(verb) + " " + layer; };
  // A new picture tells the most: the colorizer's result, or a load.
  for (const Twin& t : twins)
    if (t.was.sprite.handle != t.now.sprite.handle ||
        t.was.sprite.value.pixels() != t.now.sprite.value.pixels()) {
      const bool colourised = t.now.sprite.handle && t.now.sprite.handle == t.colourised.handle;
      return named(colourised ? "colorize" : "load", t.name);
    }
  if (before.baker != after.baker || !(before.pic3 == after.pic3)) return "stretch strip";
  if (!(before.pic5 == after.pic5) || !(before.pic4 == after.pic4)) return "sketch line";
  if (before.room_colour != after.room_colour) return "background colour";
  for (std::size_t i = 0; i < number_fields().size() && i < before.numbers.size(); ++i)
    if (before.numbers[i] != after.numbers[i]) return number_fields()[i].step;
  // The numbers after the table's are the stretch modes' box and corners.
  if (before.numbers != after.numbers) return "stretch";
  for (const Twin& t : twins) {
    const bool moved = t.was.x != t.now.x || t.was.y != t.now.y;
    const bool scaled = t.was.xscale != t.now.xscale || t.was.yscale != t.now.yscale;
    if (moved) return named("move", t.name);
    if (scaled) return "stretch";
    if (t.was.angle != t.now.angle || t.was.turn != t.now.turn) return "rotate";
    if (t.was.alpha != t.now.alpha) return "alpha";
    if (t.was.vBlur != t.now.vBlur) return "blur";
    if (!(t.was.sprite == t.now.sprite) || !(t.was.display == t.now.display) ||
        !(t.was.measuring == t.now.measuring))
      return named("load", t.name);
  }
  return "change";
}

}  // namespace history
