#pragma once
// The rasterizer: pure functions over plain data (a target bitmap, a source
// bitmap and rectangle, a placement, a colour, an opacity). It knows nothing
// of components or of the program's state.
//
// Coordinates are room pixels; pixel (i, j) covers [i, i+1) x [j, j+1) and is
// sampled at its centre. Drawing blends premultiplied colour "over" the target.

#include <optional>

#include "render/bitmap.h"
#include "render/pixel_view.h"

namespace render {

struct PointF {
  double x = 0, y = 0;
};

// Where and how a picture lands: the source point (xorigin, yorigin) goes to
// (x, y); the picture is scaled, then rotated `angle` degrees counterclockwise
// as seen on screen (y grows downwards) about that point.
struct Placement {
  double x = 0, y = 0;
  double xorigin = 0, yorigin = 0;
  double xscale = 1, yscale = 1;
  double angle = 0;
  double alpha = 1;
};

// A map from source pixels to target pixels: X = a u + b v + c, Y = d u + e v + f.
struct Affine {
  double a = 1, b = 0, c = 0;
  double d = 0, e = 1, f = 0;
};

// The map of a placement, from pixels of the source rectangle (its top-left is (0, 0)).
Affine placement_map(const Placement& p);

// Draws `src` of `image` at a placement, bilinear, with opacity. A target
// pixel is drawn when its centre falls inside the placed rectangle; samples
// clamp to the edge of `src`, so edges neither fringe nor bleed neighbours.
void draw_image(Bitmap& dst, PixelView image, IntRect src, const Placement& p);

// Draws `src` of `image` through a map from its pixels (the rectangle's
// top-left is (0, 0)), with the same sampling and edge rules as draw_image.
void draw_image_mapped(Bitmap& dst, PixelView image, IntRect src, const Affine& m, double alpha);

// ---- Draws that move by whole pixels -------------------------------------------
// A map split into a whole-pixel anchor and a local map: local pixel (i, j) is
// target pixel (i + ox, j + oy). What a draw puts into a pixel depends on the
// local map alone, so a draw moved by whole pixels, or drawn a part at a time
// (into a picture kept for later), holds exactly the same pixels.
struct AnchoredMap {
  Affine local;  // source pixels -> local pixels
  long long ox = 0, oy = 0;
};

// A placement onto a target with kx, ky target pixels per unit: two placements
// whose positions differ by whole units, where kx and ky make those whole
// target pixels, get the same local map bit for bit. Nothing for a placement
// that draws nothing (not finite, no size).
std::optional<AnchoredMap> anchor_placement(const Placement& p, double kx, double ky);
// Any map, its translation split at whole pixels.
std::optional<AnchoredMap> anchor_map(const Affine& m);
// Draws `src` of `image` through an anchored map, bilinear, into the pixels of
// `clip` only, with the sampling and edge rules of draw_image.
void draw_anchored(Bitmap& dst, PixelView image, IntRect src, const AnchoredMap& m, double alpha,
                   IntRect clip);
// The target pixels within `within` that such a draw of a w x h source may touch.
IntRect anchored_reach(int w, int h, const AnchoredMap& m, IntRect within);

// True when a draw at a placement is a copy at whole pixels: then `part` (the
// source rectangle clipped to the image) lands with its top-left at (x, y).
bool translated_draw(PixelView image, IntRect src, const Placement& p, PixelView& part, int& x, int& y);
// Blends `image` with its top-left at (x, y), with opacity. With a clear
// colour every pixel of dst is that colour first; pixels that an opaque part
// of the image covers are not filled first, as they would be covered anyway.
void blend_at(Bitmap& dst, PixelView image, int x, int y, double alpha,
              std::optional<Colour> clear = std::nullopt);

// The pixels of `src` that a draw through `m` onto a dst_w x dst_h target can
// read (with a safety margin, clipped to `src`): a filter need only fill these.
IntRect sampled_rect(int dst_w, int dst_h, IntRect src, const Affine& m);

// Draws `src` of `image` mapped projectively onto four points: the source's
// top-left, top-right, bottom-right and bottom-left corners in that order.
void draw_quad(Bitmap& dst, PixelView image, IntRect src, const PointF corners[4], double alpha);

// One pixel at (x, y) (rounded down to its pixel).
void draw_point(Bitmap& dst, double x, double y, Colour c, double alpha);

// A line from (x1, y1) to (x2, y2) of the given width (at least one pixel).
void draw_line(Bitmap& dst, double x1, double y1, double x2, double y2, double width, Colour c, double alpha);

// The corners of the rectangle that a line `width` across fills (width > 1,
// distinct ends): both sides of the first end, then both sides of the last.
void line_corners(double x1, double y1, double x2, double y2, double width, PointF out[4]);

// A line `width` whole pixels across (rounded, at least 1) with square ends:
// the pixels whose centres lie in the rectangle around the segment from the
// centre of pixel (x1, y1) to the centre of pixel (x2, y2) (coordinates
// rounded down to their pixels), reaching width / 2 to each side and beyond
// each end. A centre on the rectangle's edge is inside on one side only: the
// line from A to B paints the pixels of the line from B to A. Decided in
// whole numbers, so the result is exact for every direction and any machine.
void draw_thick_line(Bitmap& dst, double x1, double y1, double x2, double y2, double width, Colour c,
                     double alpha);

// A filled rectangle covering the pixels from corner (x1, y1) to corner
// (x2, y2), both included; the corners may come in any order.
void fill_rect(Bitmap& dst, double x1, double y1, double x2, double y2, Colour c, double alpha);

// A filled triangle: the pixels whose centres lie inside.
void fill_triangle(Bitmap& dst, PointF a, PointF b, PointF c, Colour col, double alpha);

// The axis-aligned box that a placement of a w x h picture covers, as the
// first and last pixel column and row (all included).
struct PixelBox {
  int left = 0, top = 0, right = -1, bottom = -1;
};
PixelBox placed_box(int w, int h, const Placement& p);

}  // namespace render
