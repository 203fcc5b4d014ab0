#pragma once
// The pictures every benchmark works on, and the files that let an outside
// tool work on the very same pixels.

#include <string>
#include <vector>

#include "render/bitmap.h"
#include "render/painter.h"

namespace bench {

constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;
constexpr int kFrameWidth = 1024, kFrameHeight = 720;

// An opaque photo-like picture: smooth colour gradients plus fixed-seed noise.
const render::Bitmap& photo();
// A width x height photo: the photo cut, or tiled where it is larger.
render::Bitmap photo_sized(int width, int height);
// A 1024x720 frame cut from the photo (the size of a saved screen).
const render::Bitmap& frame();

// A 1024x720 window-like frame: flat panels, a title bar and rows of
// antialiased text-like marks (what a saved screenshot of a UI holds).
const render::Bitmap& ui_frame();

// The four target corners of the perspective benchmark on a photo-sized target,
// or scaled to a width x height one.
void quad_corners(render::PointF corners[4]);
void quad_corners(render::PointF corners[4], int width, int height);

// Writes the photo as straight R, G, B, A bytes (for `vips rawload`).
bool write_photo_raw(const std::string& path);
// For every pixel of a width x height target, the source x and y that the
// quad maps there, in the coordinates `vips mapim` takes (two floats a pixel).
std::vector<float> quad_map(int width = kPhotoWidth, int height = kPhotoHeight);
// Writes, for every pixel of a width x height target, the source x and y (two
// float32) that the quad maps there, in the coordinates `vips mapim` takes.
bool write_quad_map(const std::string& path, int width = kPhotoWidth, int height = kPhotoHeight);

}  // namespace bench
