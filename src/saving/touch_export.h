#pragma once
// Saving on the touch variant: the picture goes into the named public folder
// under a typed name. Both layers are a rectangle of the rendered frame; one
// layer is drawn afresh into a render target through the same shaders as on
// screen.

#include <string>

#include "core/app.h"

namespace layers {
class Layer;
}

namespace saving {

// The dialogs' words.
inline constexpr const char* kPictureNamePrompt = "Name your picture";
inline constexpr const char* kFolderNamePrompt = "Name your folder";
inline constexpr const char* kSaveCaption = "Save";
inline constexpr const char* kCancelCaption = "Cancel";

// Whether a typed folder or picture name keeps the file inside its folder: not
// empty, not "." or "..", and without "/", "\" or a NUL. Anything else (blanks,
// any other Unicode) is used as typed.
bool usable_name(const std::string& name);
// The words of the notice that refuses a name.
std::string refused_name_text(const std::string& name);

// The file a picture name is written to: in `folder` (the public folder's full
// path), or in the program's own storage when `folder` is "".
std::string touch_file(const core::App& app, const std::string& folder, const std::string& name);

// The render target's size for one layer: the frame times the scales, and for
// a turned layer the size that holds it turned (l x m); l and m are also the
// offsets the picture is drawn at. Sizes are whole pixels, rounded.
struct LayerTarget {
  double l = 0, m = 0;  // 0 for an unturned layer
  int w = 0, h = 0;
};
LayerTarget layer_target(double angle, double w, double h);

// The rectangle of the rendered frame that both layers are saved from: from
// the top-left corner to the farthest position plus drawn size of the two.
render::IntRect both_layers_rect(const layers::Layer* back, const layers::Layer* fore);

// Draws one layer afresh into a new render target of its target size: the
// room's background colour, then the layer as the export draws it. Empty when
// no target can be made (no picture, or no size).
render::Bitmap draw_layer_alone(core::App& app, layers::Layer& layer);

// The export by `savechoice` into `file`; true when a file was written. Save
// mode ends either way.
bool touch_export(core::App& app, const std::string& file);

}  // namespace saving
