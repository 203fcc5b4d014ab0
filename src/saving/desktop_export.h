#pragma once
// Saving on the desktop: the save bar asks for a file name, the controls
// hide, and two frames later the export rectangle of the frame as last drawn
// is written as a PNG file.

#include "core/app.h"

namespace saving {

// The dialog's filter for saved work.
inline constexpr const char* kSaveFilter = "PNG file|*.png";

// A release on the save bar: asks for the name and, given one, starts the export.
void desktop_save_release(core::App& app, engine::Component& bar);
// The save bar's timer 2: writes the rectangle and ends save mode.
void desktop_export(core::App& app, engine::Component& bar);
// What the capture of the rectangle (room pixels) holds: the drawing
// surface's pixels that show it, transparent where it reaches outside.
render::Bitmap capture_rectangle(const render::Renderer& screen, const core::AppState& st);

}  // namespace saving
