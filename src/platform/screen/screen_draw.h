#pragma once
// The screen-drawing library's interface: thirteen C functions that the
// program binds by name at run time, the same on every system (the X11 build
// is libpictavine-screen.so; a Windows build exports the same names from a
// DLL). Numbers are doubles, texts UTF-8, every result a number. Colours are
// 0xBBGGRR (red in the low byte); positions are screen pixels, (0, 0) the
// screen's top-left.
//
// Drawings stay on top of every window until pvscreen_clear() and never take
// a click: the windows below get them. No call waits for the display, except
// pvscreen_init() (for its connection, briefly) and pvscreen_get_pixel() (it
// needs the answer).

#if defined(_WIN32)
#define PVSCREEN_API __declspec(dllexport)
#else
#define PVSCREEN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Results of pvscreen_init().
#define PVSCREEN_READY 1         // drawing on the screen works
#define PVSCREEN_NO_DISPLAY 0    // no display could be reached
#define PVSCREEN_NO_SHAPES (-1)  // the display cannot show windows of any shape
#define PVSCREEN_NOT_X11 (-2)    // the session is not one this library draws in (Wayland)

// Connects to the display (once; later calls answer the same). One of the results above.
PVSCREEN_API double pvscreen_init(void);
// Sets the pixel at (x, y) to a colour. 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_draw_pixel(double x, double y, double colour);
// The colour the screen shows at (x, y), or -1 outside the screen or when unknown.
PVSCREEN_API double pvscreen_get_pixel(double x, double y);
// Text is drawn on nothing (1, the start) or on a box in the brush colour (0). 1.
PVSCREEN_API double pvscreen_set_back_transparent(double transparent);
// Text in a colour with its top-left at (x, y). 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_draw_text(double x, double y, const char* text, double colour);
// Lines, rectangle and ellipse outlines: `width` pixels wide (at least 1), square ends. 1.
PVSCREEN_API double pvscreen_set_pen(double width, double colour);
// Rectangles and ellipses are filled with this colour; -1 (the start) leaves them hollow. 1.
PVSCREEN_API double pvscreen_set_brush(double colour);
// A rectangle with corners (x1, y1) and (x2, y2), both included. 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_draw_rect(double x1, double y1, double x2, double y2);
// The ellipse within that rectangle. 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_draw_ellipse(double x1, double y1, double x2, double y2);
// A line with the pen from (x1, y1) to (x2, y2). 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_draw_line(double x1, double y1, double x2, double y2);
// Loads an uncompressed BMP file (24 or 32 bits a pixel): its number from 1, or 0.
PVSCREEN_API double pvscreen_load_bitmap(const char* file);
// Draws loaded bitmap `bitmap` with its top-left at (x, y). 1, or 0 for an unknown number.
PVSCREEN_API double pvscreen_draw_bitmap(double bitmap, double x, double y);
// Removes everything drawn. 1, or 0 when not initialised.
PVSCREEN_API double pvscreen_clear(void);

#ifdef __cplusplus
}
#endif

// The thirteen operations by name, in the order the program binds them (into
// `_01` to `_13`): the one list that the library's front, its recording
// stand-in and the program's loader all go by.
// clang-format off
#define PVSCREEN_OPERATIONS(X) \
  X(init) \
  X(draw_pixel) \
  X(get_pixel) \
  X(set_back_transparent) \
  X(draw_text) \
  X(set_pen) \
  X(set_brush) \
  X(draw_rect) \
  X(draw_ellipse) \
  X(draw_line) \
  X(load_bitmap) \
  X(draw_bitmap) \
  X(clear)
// clang-format on

#ifdef __cplusplus
namespace pvscreen {

#define PVSCREEN_NAME(op) "pvscreen_" #op,
inline constexpr const char* kOperationNames[] = {PVSCREEN_OPERATIONS(PVSCREEN_NAME)};
#undef PVSCREEN_NAME
inline constexpr int kOperationCount = static_cast<int>(sizeof kOperationNames / sizeof *kOperationNames);

// Every name in the list is an operation declared above.
#define PVSCREEN_DECLARED(op) static_assert(sizeof(&pvscreen_##op) != 0);
PVSCREEN_OPERATIONS(PVSCREEN_DECLARED)
#undef PVSCREEN_DECLARED

}  // namespace pvscreen
#endif
