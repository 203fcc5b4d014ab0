#pragma once
// The user's work as one value: everything a frame of the work depends on,
// taken at a step's boundary and put back by undo and redo. Pictures are held
// by handle and by value: an import replaces a layer's picture in place, so
// the value keeps the pixels, frames and origin the picture had, sharing the
// pixels (they never change) rather than copying them.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/app.h"

namespace history {

// ---- Pieces ----

// A picture as a field held it: which picture, and what it was then.
struct PictureState {
  render::SharedPicture handle;  // may be none
  render::Picture value;         // the picture's contents when taken (pixels shared)
  render::PictureHandle
      own;  // the same picture where its field may change it in place; none where held as const
  bool operator==(const PictureState& o) const;
};

// One layer's placement, effect values and pictures.
struct LayerWork {
  double x = 0, y = 0, xscale = 1, yscale = 1, angle = 0, alpha = 1;
  double vBlur = 1000;  // blur strength
  double turn = 0;      // rotation switched on
  double tsk = 1;       // scale last computed by relative scaling
  PictureState sprite, display, measuring;
  bool operator==(const LayerWork&) const = default;
};

// The stretch baker, when one exists: its captured values and its strip.
struct BakerWork {
  bool present = false;
  bool of_background = true;        // cut from the background (else the foreground)
  std::array<double, 12> values{};  // Lx, Ly, sx, sy, frame, W, H, q, r, o, p, bg
  double depth = 0;
  bool operator==(const BakerWork&) const = default;
};

// The edited layer: it comes back with the work, but choosing it is no step,
// so it takes no part in telling works apart.
struct Selection {
  double bfaoo = 1;
  bool operator==(const Selection&) const { return true; }
};

// ---- The work ----

struct Work {
  bool taken = false;  // false for a Work never taken
  LayerWork back, fore;
  std::vector<double> numbers;  // the effect values of the state, in the order of the field table
  std::string pic1, pic2;       // paths last loaded into the foreground and background
  PictureState pic3, pic4, pic5, pic6, pic7;  // baker's strip, sketch drawing and canvas, colourised pictures
  BakerWork baker;
  double room_colour = 0;  // the rooms' background colour
  Selection selection;
  bool operator==(const Work&) const = default;

  // The distinct pixel buffers the work holds, with their sizes in bytes.
  void pixels(std::vector<std::pair<const void*, std::size_t>>& out) const;
  // Every picture of the work.
  std::vector<const PictureState*> pictures() const;
};

// The work as it stands, as it would be with every tool closed: while the
// colorizer runs, its layer's origin is the one the menu keeps to give back.
Work capture(core::App& app);

// Closes the tools that are open (colorizer, sketch sheet, colour picker,
// scale panel) as the menu closes them, then puts `w` back in place.
void restore(core::App& app, const Work& w);

// The name of the step from `before` to `after` ("move background", "blur",
// "load foreground", ...): its most telling change.
std::string step_name(const Work& before, const Work& after);

}  // namespace history
