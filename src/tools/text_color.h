#pragma once
// The text colour that contrasts with a background colour, for the pages'
// texts and the settings row marker.

#include "render/bitmap.h"

namespace tools {

// The complement of `background` with its red and blue bytes exchanged:
// red 255 - B, green 255 - G, blue 255 - R.
render::Colour text_color(render::Colour background);

}  // namespace tools
