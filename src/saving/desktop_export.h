#pragma once
// Saving on the desktop: the save bar asks for a file name, the controls
// hide, and two frames later the export rectangle of the frame as last drawn
// is written as a PNG file.

#include <optional>

#include "core/app.h"

namespace saving {

// The dialog's filter for saved work.
inline constexpr const char* kSaveFilter = "PNG file|*.png";

// A release on the save bar: asks for the name and, given one, hides the
// controls and returns the rectangle to export once they are gone.
std::optional<render::IntRect> desktop_save_release(core::App& app);
// The export itself: writes the rectangle of the frame as last drawn and ends
// save mode. False when save mode had already ended and nothing was written.
bool desktop_export(core::App& app, render::IntRect rect);
// What the capture of the rectangle (room pixels) holds: the frame's pixels there,
// one room pixel each whatever the drawing surface's size, transparent where it
// reaches outside the room. A rectangle larger than a picture the program can
// load is cut to the room.
render::Bitmap capture_rectangle(const render::Renderer& screen, render::IntRect rect);

}  // namespace saving
