#pragma once
// The program's own art, generated at start: button faces, the menu strip,
// bars and the starting pictures. The palette below is the one place that
// defines the look.

#include "render/bitmap.h"
#include "render/picture.h"

namespace art {

// ---- Palette (0xBBGGRR) ----
constexpr render::Colour kBar = 0x3A2F28;         // top bar
constexpr render::Colour kFace = 0x634F42;        // button face
constexpr render::Colour kFaceActive = 0xC98A3C;  // button face while its mode is on
constexpr render::Colour kEdge = 0x8F7A6B;        // light edge of faces
constexpr render::Colour kInk = 0xF4F1EE;         // icons and labels on faces
constexpr render::Colour kBoxOff = 0xC8BCB0;  // menu box, item off (black words; white figures stay readable)
constexpr render::Colour kBoxOn = 0xB8742A;   // menu box, item on (white words)
constexpr render::Colour kPressed = 0xF0C070;  // a pressed arrow
constexpr render::Colour kNotice = 0x221C18;   // a notice's box (white words)

// ---- Frames ----
// The menu strip's frames; the others show nothing of their own.
namespace menu_frame {
inline constexpr int kEmpty = 0;         // nothing chosen: the empty box
inline constexpr int kOff = 1;           // an item chosen, nothing of it on
inline constexpr int kOn = 2;            // the chosen item's effect or page on
inline constexpr int kRightPressed = 3;  // the right arrow just pressed
inline constexpr int kLeftPressed = 4;   // the left arrow just pressed
inline constexpr int kHomepage = 7;      // the homepage item
inline constexpr int kColorizerOn = 11;  // the colorizer on: its palette and level in the arrow cells
inline constexpr int kDragging = 12;     // a picture dragged: its position in the arrow cells
}  // namespace menu_frame

// The save button's frames: idle, then per choice a steady and a just-changed face.
namespace save_frame {
inline constexpr int kIdle = 2;
inline constexpr int kBoth = 3;
inline constexpr int kBothChanged = 8;
inline constexpr int kBack = 5;
inline constexpr int kBackChanged = 4;
inline constexpr int kFore = 7;
inline constexpr int kForeChanged = 6;
}  // namespace save_frame

// ---- Pictures ----
// The interface pictures are made once and shared, so they come as const.
// The start pictures are new on each call, since a layer changes its own.
render::PictureHandle background_start_picture();  // a landscape, 600 x 400
render::PictureHandle foreground_start_picture();  // an emblem with transparent corners, 200 x 200
// The start pictures' names, by which a record of the work knows them again.
inline constexpr const char* kBackgroundStartName = "background_start";
inline constexpr const char* kForegroundStartName = "foreground_start";
render::SharedPicture menu_picture();                        // 160 x 32, 13 frames (menu_frame)
render::SharedPicture load_button_picture(bool background);  // 32 x 32, frames 0 idle, 1 loading
render::SharedPicture edit_button_picture(bool background);  // 32 x 32, frames 0 edited, 1 not
render::SharedPicture load_bar_picture();  // 192 x 32, 12 frames: the load bar's looks, 6 and 7 the save bar
render::SharedPicture save_button_picture();     // 32 x 32, 9 frames by save mode and choice (save_frame)
render::SharedPicture player_bar_picture();      // 189 x 38, 8 faces
render::SharedPicture top_bar_picture();         // 1024 x 32 backdrop
render::SharedPicture bar_separator_picture();   // 4 x 32
render::SharedPicture wordmark_picture();        // the program's name plate
render::SharedPicture palette_picture();         // 96 x 32, 6 frames: the colorizer's palettes
render::SharedPicture normal_pointer_picture();  // 15 x 15 crosshair, the normal pointer
// 8 x 8, 4 frames: a notice's rounded corners, clockwise from the top-left.
render::SharedPicture notice_corner_picture();
// The colour picker's pointer: a pipette whose tip is the hot spot, with a
// ring 24 pixels below the tip around the pixel it reads. 22 x 46.
render::SharedPicture picker_pointer_picture();
// The pen's pointer: a pencil whose tip is the hot spot. 20 x 20.
render::SharedPicture pen_pointer_picture();
// The colour chart, 296 x 197: hues across and lightness down, a grey row,
// chips of plain colours and the well the picked colour is shown in.
render::SharedPicture colour_chart_picture();
// Where the picked colour's well lies in the chart (its inside, pixels included).
inline constexpr render::IntRect kChartWell{64, 133, 58, 58};
// The scale panel, 315 x 33, 5 frames: none, target, rate, largest, smallest lit.
render::SharedPicture scale_panel_picture();
// The scale panel's switch, 32 x 33, frames 0 off and 1 on.
render::SharedPicture scale_switch_picture();
// The touch control strip, 224 x 32, 8 frames: 0 idle, 1 to 7 with that cell
// lit. Its cells: left, right, up and down arrows, the picker's pipette, a
// tick for confirm and a stop square for the end of a sketch.
render::SharedPicture touch_strip_picture();
// The strip's cells, 1 to 7 in order, as x ranges measured from the strip's left
// edge: a cell holds the points above `after` and up to `last`. The gaps between
// the ranges hold no cell. The picture draws each cell on the pixels it holds.
struct StripCell {
  int after, last;
};
inline constexpr StripCell kStripCells[7] = {{0, 30},    {31, 62},   {63, 94},  {95, 126},
                                             {127, 158}, {160, 190}, {192, 222}};
// 1 x 1, transparent: the starting picture of a sketch's line drawing ("def_pic.png"),
// so the first line drawing shows the lines alone.
render::SharedPicture sketch_start_picture();

}  // namespace art
