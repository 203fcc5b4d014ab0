#pragma once
// The export rectangle for a save choice, and the start of the export.

#include "core/app.h"

namespace saving {

// mode 0 both layers, 1 the background, 2 the foreground. Sets the rectangle
// (right and bottom one past the last pixel) and, in save mode, starts the
// platform's export two frames later.
void savepositioner(core::App& app, int mode);

}  // namespace saving
