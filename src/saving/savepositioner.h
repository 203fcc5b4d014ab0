#pragma once
// The export rectangle for a save choice.

#include "core/app.h"
#include "render/bitmap.h"

namespace saving {

// mode 0 both layers, 1 the background, 2 the foreground. Sets the rectangle
// (right and bottom one past the last pixel) in the state and returns it; the
// component that saves schedules its own export.
render::IntRect savepositioner(core::App& app, int mode);

}  // namespace saving
