#pragma once
// Where things are on the screen: the work room's size, the top bar, and the
// one table of draw depths (a larger depth is drawn earlier, further back).

namespace core {

// ---- The room and the top bar ----
inline constexpr int kRoomWidth = 1024;
inline constexpr int kRoomHeight = 720;
// The top bar's controls lie at y 0 to 31; the pictures are worked on below it.
inline constexpr int kTopBarHeight = 32;
// The window while sketching on the screen: a strip of the room's width.
inline constexpr int kSketchStripHeight = 192;

// ---- The display ----
// The display the program assumes until it learns the device's: the desktop's,
// and the bound of the touch variant's drawing area.
inline constexpr int kDisplayWidth = 1024;
inline constexpr int kDisplayHeight = 768;

// ---- Draw depths ----
namespace depth {
inline constexpr double kBackgroundLayer =
    10;  // also the overlay on the manual page, so its text passes under the bar
inline constexpr double kForegroundLayer = 0;
inline constexpr double kColorizer = 0;     // the colorizer's picture: under the bar, the layers hidden
inline constexpr double kBarBackdrop = -1;  // the top bar's backdrop
inline constexpr double kBarButtons = -2;   // buttons, the menu, the animation bar, the load and save bar
inline constexpr double kSketchSheet =
    -3;  // the sketch canvas: over the layers; it leaves the top bar's rows free
inline constexpr double kToolPanel = -4;  // the colour chart and the scale panel, over the pictures
inline constexpr double kPenNib = -5;     // the pen nib, over the colour chart
inline constexpr double kOnTop = -10;     // the overlay; a layer lifted over the other in the sketch effect
inline constexpr double kNotice = -1000;  // in front of everything
}  // namespace depth

}  // namespace core
