/*
 * Turns names such as `effect`, `COMPONENT.x` or `tce[3]` into reads and writes of live program
 * state, and prints that state as text or JSON. A name is split into owner, field and index; an
 * empty owner means the shared program state, while others are looked up among the engine's
 * components. Component fields come from a fixed table of accessors first, then from the list the
 * component itself describes. Reads and writes try the platform's window and pointer names before
 * this lookup. Field references point straight into the described objects, so they are used at
 * once and not kept between calls.
 */
#include "app/state_access.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

namespace app {

namespace {

// The accessors take the component as an argument, so one table serves them all. Calling an empty
// std::function throws, which is why write_value tests `set` before using it.
struct Builtin {
  const char* name;
  std::function<double(engine::Component&)> get;
  std::function<void(engine::Component&, double)> set;  // empty: read only
  bool whole = false;                                   // takes only whole numbers that fit an int
};

const std::vector<Builtin>& builtins() {
  using C = engine::Component;
  // Built on the first call and not changed afterwards, so the pointers find_builtin hands out
  // into this vector stay valid.
  static const std::vector<Builtin> table = [] {
    std::vector<Builtin> t = {
        {"x", [](C& c) { return c.x; }, [](C& c, double v) { c.x = v; }},
        {"y", [](C& c) { return c.y; }, [](C& c, double v) { c.y = v; }},
        {"xscale", [](C& c) { return c.xscale; }, [](C& c, double v) { c.xscale = v; }},
        {"yscale", [](C& c) { return c.yscale; }, [](C& c, double v) { c.yscale = v; }},
        {"angle", [](C& c) { return c.angle; }, [](C& c, double v) { c.angle = v; }},
        {"alpha", [](C& c) { return c.alpha; }, [](C& c, double v) { c.alpha = v; }},
        {"visible", [](C& c) { return c.visible ? 1.0 : 0.0; }, [](C& c, double v) { c.visible = v != 0; }},
        {"depth", [](C& c) { return c.depth; }, [](C& c, double v) { c.depth = v; }},
        {"image_index", [](C& c) { return c.image_index; }, [](C& c, double v) { c.image_index = v; }},
        {"image_speed", [](C& c) { return c.image_speed; }, [](C& c, double v) { c.image_speed = v; }},
        {"image_number", [](C& c) { return double(c.image_number()); }, nullptr},
        {"sprite_width", [](C& c) { return double(c.sprite_width()); }, nullptr},
        {"sprite_height", [](C& c) { return double(c.sprite_height()); }, nullptr},
        {"xorigin", [](C& c) { return c.xorigin(); },
         [](C& c, double v) {
           // The origin belongs to the picture, not the component, so with no picture to change
           // the assignment has no effect.
           if (render::Picture* p = c.own_picture()) p->xorigin = v;
         }},
        {"yorigin", [](C& c) { return c.yorigin(); },
         [](C& c, double v) {
           if (render::Picture* p = c.own_picture()) p->yorigin = v;
         }},
        {"bbox_left", [](C& c) { return double(c.bbox().left); }, nullptr},
        {"bbox_top", [](C& c) { return double(c.bbox().top); }, nullptr},
        {"bbox_right", [](C& c) { return double(c.bbox().right); }, nullptr},
        {"bbox_bottom", [](C& c) { return double(c.bbox().bottom); }, nullptr},
    };
    // There must be a name here for each timer: a kTimerCount above 12 would make the loop below
    // read past the end of this array.
    static const char* timer_names[] = {"timer0", "timer1", "timer2", "timer3", "timer4",  "timer5",
                                        "timer6", "timer7", "timer8", "timer9", "timer10", "timer11"};
    // Each accessor captures its own `n` by value, since the loop variable is gone when it is
    // called. The trailing `true` marks the timer as whole, which lets write_value refuse values
    // the cast to int could not hold.
    for (int n = 0; n < engine::Component::kTimerCount; ++n)
      t.push_back({timer_names[n], [n](C& c) { return double(c.timer(n)); },
                   [n](C& c, double v) { c.set_timer(n, static_cast<int>(v)); }, true});
    return t;
  }();
  return table;
}

// Splits "tce[3]" into "tce" and 3; index -1 when there is none.
bool split_index(const std::string& name, std::string& base, int& index) {
  auto open = name.find('[');
  if (open == std::string::npos) {
    base = name;
    index = -1;
    return true;
  }
  // There is at least the '[' in the name here, so back() has a character to look at.
  if (name.back() != ']') return false;
  base = name.substr(0, open);
  try {
    // For "tce[3]", `open` is 3 and the size 6, so one character from position 4 is taken: "3".
    // Empty brackets or a number too large for an int make stoi throw, which the catch turns into
    // a refusal.
    index = std::stoi(name.substr(open + 1, name.size() - open - 2));
  } catch (...) {
    return false;
  }
  // A negative index is refused here, so -1 can only mean that no index was written.
  return index >= 0;
}

const Builtin* find_builtin(const std::string& base) {
  for (const Builtin& b : builtins())
    if (base == b.name) return &b;
  return nullptr;
}

// The field `base` (with `index` into an array) among `storage`; nullptr with a reason.
const engine::FieldRef* find_field(const engine::FieldList& storage, const std::string& name,
                                   const std::string& base, int index, std::string* why) {
  // `base` is the bare name to look up; `name` is the full text as written and serves only the
  // messages.
  const engine::FieldRef* f = storage.find(base);
  if (!f) {
    if (why) *why = "no field '" + name + "'";
    return nullptr;
  }
  // An array must have an index and other kinds must not. With a length of 5, "tce[4]" passes,
  // while "tce[5]" and a bare "tce" fail. Callers rely on this check and index the array without
  // another.
  if ((f->kind == engine::FieldRef::Kind::NumberArray) != (index >= 0) ||
      (index >= 0 && index >= f->length)) {
    if (why) *why = "'" + name + "' needs " + (index >= 0 ? "no index or a smaller one" : "an index");
    return nullptr;
  }
  return f;
}

// Splits "owner.field[i]" into its parts; false with a reason.
bool split_name(const std::string& name, std::string& owner, std::string& base, int& index,
                std::string* why) {
  std::string field = name;
  owner.clear();
  // The first dot divides the name, so "a.b.c" has the owner "a" and the field "b.c".
  auto dot = name.find('.');
  if (dot != std::string::npos) {
    owner = name.substr(0, dot);
    field = name.substr(dot + 1);
  }
  if (!split_index(field, base, index)) {
    if (why) *why = "bad index in '" + name + "'";
    return false;
  }
  return true;
}

// What a name leads to: when `builtin` is set, `component` is set too and `ref` is unused;
// otherwise `ref` holds the field. The component is borrowed from the engine, not owned.
struct Resolved {
  engine::FieldRef ref;
  int index = -1;
  const Builtin* builtin = nullptr;
  engine::Component* component = nullptr;
};

// Fills the caller's `storage` with the owner's fields and copies the matching reference out of
// it. Only components that exist now are found, unlike in known_name.
std::optional<Resolved> resolve(core::App& app, const std::string& name, engine::FieldList& storage,
                                std::string* why) {
  std::string owner, base;
  int index;
  if (!split_name(name, owner, base, index, why)) return std::nullopt;
  Resolved r;
  r.index = index;
  if (owner.empty()) {
    app.st.describe(storage);
  } else {
    r.component = app.engine.find(owner);
    if (!r.component) {
      if (why) *why = "no component '" + owner + "'";
      return std::nullopt;
    }
    // The table wins over a component's own field of the same name, and describe is skipped
    // altogether in that case.
    if ((r.builtin = find_builtin(base))) return r;
    r.component->describe(storage);
  }
  const engine::FieldRef* f = find_field(storage, name, base, index, why);
  if (!f) return std::nullopt;
  r.ref = *f;
  return r;
}

// The window, the drawing surface and the pointer as the platform has them:
// "window.width", "surface.height", "pointer.shape" ... (read only). False
// when the name is none of them.
bool window_value(core::App& app, const std::string& name, std::optional<Value>& out, std::string* why) {
  // The surface comes from the engine rather than the window, so its size can be read even when
  // there is no window.
  const platform::Size surface = app.engine.surface_size();
  if (name == "surface.width" || name == "surface.height") {
    out.emplace(std::in_place_index<0>, name == "surface.width" ? surface.w : surface.h);
    return true;
  }
  // rfind with position 0 tests only for a prefix. Every name starting with "window." or
  // "pointer." is claimed from here on, so true with an empty `out` means the name belongs here
  // but has no value, and `why` says the reason.
  if (name.rfind("window.", 0) != 0 && name.rfind("pointer.", 0) != 0) return false;
  const platform::Window* w = app.services.window;
  if (!w) {
    if (why) *why = "no window";
    return true;
  }
  const platform::Size size = w->size();
  const platform::Point at = w->position();
  if (name == "window.width") {
    out.emplace(std::in_place_index<0>, size.w);
  } else if (name == "window.height") {
    out.emplace(std::in_place_index<0>, size.h);
  } else if (name == "window.x") {
    out.emplace(std::in_place_index<0>, at.x);
  } else if (name == "window.y") {
    out.emplace(std::in_place_index<0>, at.y);
  } else if (name == "pointer.shape") {
    // Two answers only: every shape other than Hidden reads as "crosshair".
    out.emplace(std::in_place_index<1>,
                w->cursor() == platform::CursorShape::Hidden ? "hidden" : "crosshair");
  } else if (name == "pointer.picture") {
    render::SharedPicture p = w->cursor_picture();
    out.emplace(std::in_place_index<1>, p ? p->name : std::string());
  } else if (why) {
    *why = "no field '" + name + "'";
  }
  return true;
}

}  // namespace

// Lets a name be checked before the component it mentions exists. Nothing is read or assigned;
// `whole` becomes true only for built-in fields marked so, the timers.
bool known_name(core::App& app, const std::string& name, std::string* why, bool* whole) {
  if (whole) *whole = false;
  if (name == "room") return true;
  // These are accepted even with no window, when reading most of them would fail. The list has to
  // keep in step with the names window_value answers.
  for (const char* n : {"window.width", "window.height", "window.x", "window.y", "surface.width",
                        "surface.height", "pointer.shape", "pointer.picture"})
    if (name == n) return true;
  std::string owner, base;
  int index;
  if (!split_name(name, owner, base, index, why)) return false;
  engine::FieldList storage;
  // A component that is not there yet has the fields every one of its name has.
  std::unique_ptr<engine::Component> unplaced;
  if (owner.empty()) {
    app.st.describe(storage);
  } else {
    engine::Component* c = app.engine.find(owner);
    // `unplaced` owns the stand-alone component until the function returns, because `c` and the
    // references in `storage` may point into it.
    if (!c) c = (unplaced = app.engine.make_unplaced(owner)).get();
    if (!c) {
      if (why) *why = "no component named '" + owner + "' exists in this program";
      return false;
    }
    // Built-in fields are single values, so a name with an index goes on to the component's own
    // fields instead.
    if (const Builtin* b = find_builtin(base); b && index < 0) {
      if (whole) *whole = b->whole;
      return true;
    }
    c->describe(storage);
  }
  return find_field(storage, name, base, index, why) != nullptr;
}

std::optional<Value> read_value(core::App& app, const std::string& name, std::string* why) {
  // Built in place: GCC 12 warns falsely about a string moved through optional<variant>.
  std::optional<Value> out;
  if (name == "room") {
    out.emplace(std::in_place_index<1>, app.engine.room());
    return out;
  }
  // Returns even when `out` is empty: the name was a window or pointer one, and `why` is already
  // filled in.
  if (window_value(app, name, out, why)) return out;
  engine::FieldList storage;
  auto r = resolve(app, name, storage, why);
  if (!r) return out;
  if (r->builtin) {
    out.emplace(std::in_place_index<0>, r->builtin->get(*r->component));
    return out;
  }
  switch (r->ref.kind) {
    case engine::FieldRef::Kind::Number:
      out.emplace(std::in_place_index<0>, *r->ref.number);
      break;
    case engine::FieldRef::Kind::Text:
      out.emplace(std::in_place_index<1>, *r->ref.text);
      break;
    case engine::FieldRef::Kind::NumberArray:
      // find_field has already held the index to the array's range.
      out.emplace(std::in_place_index<0>, r->ref.number[r->index]);
      break;
  }
  return out;
}

bool write_value(core::App& app, const std::string& name, const Value& v, std::string* why) {
  std::optional<Value> window;
  // Called only to learn whether the name is one of the platform's. Its own reason is dropped, as
  // all of these get the same read-only message.
  if (window_value(app, name, window, nullptr)) {
    if (why) *why = "'" + name + "' can only be read";
    return false;
  }
  engine::FieldList storage;
  auto r = resolve(app, name, storage, why);
  if (!r) return false;
  // Stores the value only when it is a number, so a text value leaves the target as it was.
  auto number = [&](double& out) {
    if (auto* d = std::get_if<double>(&v)) {
      out = *d;
      return true;
    }
    if (why) *why = "'" + name + "' takes a number";
    return false;
  };
  if (r->builtin) {
    double d;
    if (!r->builtin->set) {
      if (why) *why = "'" + name + "' can only be read";
      return false;
    }
    if (!number(d)) return false;
    // Written as a negated "is valid" test so that NaN, which fails every comparison, is refused
    // too. 30 passes; 2.5 and 3e9 do not. This must come before `set`, whose cast to int is
    // undefined for values out of range.
    if (r->builtin->whole && !(d >= INT_MIN && d <= INT_MAX && d == std::floor(d))) {
      if (why) *why = "'" + name + "' takes a whole number of frames";
      return false;
    }
    r->builtin->set(*r->component, d);
    return true;
  }
  switch (r->ref.kind) {
    case engine::FieldRef::Kind::Number:
      return number(*r->ref.number);
    case engine::FieldRef::Kind::NumberArray:
      return number(r->ref.number[r->index]);
    case engine::FieldRef::Kind::Text:
      // Text fields take either kind: a string goes in as it is, and a number is stored as
      // format_value prints it, so 3 becomes "3". The quotes format_value adds to strings never
      // get in, since strings take the first branch.
      if (auto* s = std::get_if<std::string>(&v))
        *r->ref.text = *s;
      else
        *r->ref.text = format_value(v);
      return true;
  }
  return false;
}

std::string format_value(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  double d = std::get<double>(v);
  char buf[64];
  // Whole numbers below 1e15 print in full without a point or exponent, so 1234567890123 keeps its
  // digits where "%.10g" would round it. Others get ten significant digits: 0.1 prints as "0.1"
  // despite its inexact binary form.
  if (d == std::floor(d) && std::fabs(d) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", d);
  else
    std::snprintf(buf, sizeof buf, "%.10g", d);
  return buf;
}

static std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

static std::string json_number(double d) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(d)) return "null";
  char buf[64];
  // Seventeen significant digits are enough to read back exactly the same double, unlike the
  // shorter form format_value gives.
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// `first` belongs to the caller and says whether the object is still empty, so members written
// before this call get a comma after them.
static void json_fields(std::ostringstream& o, const engine::FieldList& fields, bool& first) {
  for (auto& [name, ref] : fields.all()) {
    o << (first ? "" : ",") << "\n    " << json_string(name) << ": ";
    first = false;
    switch (ref.kind) {
      case engine::FieldRef::Kind::Number:
        o << json_number(*ref.number);
        break;
      case engine::FieldRef::Kind::Text:
        o << json_string(*ref.text);
        break;
      case engine::FieldRef::Kind::NumberArray:
        o << "[";
        for (int i = 0; i < ref.length; ++i) o << (i ? ", " : "") << json_number(ref.number[i]);
        o << "]";
        break;
    }
  }
}

std::string dump_json(core::App& app) {
  std::ostringstream o;
  o << "{\n  \"room\": " << json_string(app.engine.room()) << ",\n  \"frame\": " << app.engine.frame()
    << ",\n  \"state\": {";
  engine::FieldList st;
  app.st.describe(st);
  bool first = true;
  json_fields(o, st, first);
  o << "\n  },\n  \"components\": [";
  bool first_c = true;
  // Each component becomes one object: its name, the built-in values, then the fields it describes
  // itself. The name is followed by a fixed comma, which is valid because the built-in table is
  // never empty.
  for (engine::Component* c : app.engine.components()) {
    o << (first_c ? "" : ",") << "\n   {\"name\": " << json_string(c->name()) << ",";
    first_c = false;
    bool f = true;
    for (const Builtin& b : builtins()) {
      o << (f ? "" : ",") << "\n    " << json_string(b.name) << ": " << json_number(b.get(*c));
      f = false;
    }
    engine::FieldList own;
    c->describe(own);
    // `f` is carried over from the built-in loop, so the first field of its own is separated from
    // the last built-in one.
    json_fields(o, own, f);
    o << "}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

}  // namespace app
