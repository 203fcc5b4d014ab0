#pragma once
// The one record of application-wide state. Every component reads and writes
// it directly; there are no accessors. Numbers are doubles, flags 0 and 1,
// colours 0xBBGGRR integers held as numbers, texts strings.

#include <string>

#include "core/layout.h"
#include "engine/fields.h"
#include "platform/library.h"
#include "render/picture.h"

// Menu items, the values of `effect`: 1 to 8 change pictures, 9 to 12 are pages.
namespace effect {
inline constexpr int kNone = 0;  // nothing chosen; the number entry jumps from here
inline constexpr int kBlur = 1;
inline constexpr int kStretch = 2;
inline constexpr int kAlpha = 3;
inline constexpr int kRotate = 4;
inline constexpr int kGreyscale = 5;
inline constexpr int kHueShift = 6;
inline constexpr int kSketch = 7;
inline constexpr int kColorizer = 8;
inline constexpr int kManual = 9;
inline constexpr int kAbout = 10;
inline constexpr int kSettings = 11;
inline constexpr int kHomepage = 12;
}  // namespace effect

// Stretch sub-modes, the values of `stretchy`; 3 to 6 move one edge.
namespace stretch {
inline constexpr int kNone = -1;
inline constexpr int kSize = 0;
inline constexpr int kWidth = 1;
inline constexpr int kHeight = 2;
inline constexpr int kTop = 3;
inline constexpr int kRight = 4;
inline constexpr int kBtm = 5;
inline constexpr int kLeft = 6;
}  // namespace stretch

// Load and save state, the values of `saveorload`.
namespace saveorload {
inline constexpr int kEditing = 0;
inline constexpr int kLoadFore = 1;  // the load bar is open for the foreground
inline constexpr int kLoadBack = 2;  // the load bar is open for the background
inline constexpr int kSave = 3;      // save mode, choosing by `savechoice` 1 to 3
inline constexpr int kSketch = 4;    // the sketch effect's own state, `savechoice` 5 to 7
}  // namespace saveorload

// What a save writes, the values of `savechoice`.
namespace savechoice {
inline constexpr int kNone = 0;
inline constexpr int kBoth = 1;  // both layers as placed
inline constexpr int kBack = 2;  // the background alone
inline constexpr int kFore = 3;  // the foreground alone
// In the sketch effect:
inline constexpr int kCanvas = 5;    // the whole canvas
inline constexpr int kBackArea = 6;  // the background's area; the foreground is positioned
inline constexpr int kForeArea = 7;  // the foreground's area; the background is positioned
}  // namespace savechoice

namespace core {

struct AppState {
  // ---- Platform and display ----
  double osys = 0;             // platform: 0 the desktop, 1 the touch variant
  double dw = kDisplayWidth;   // display width in pixels (touch: the device's)
  double dh = kDisplayHeight;  // display height in pixels

  // ---- Effect selection, pages and locks ----
  double effect = 0;             // current menu item, 0 to 12
  double selecteffect = 0;       // 1 while an effect number is being typed
  std::string didgomiter = "0";  // text of the open number entry
  double infoman = 0;            // 1 while the page of item 9, 10, 11 or 12 is open
  std::string instruct;          // text of the open page, or a short status
  double setsel = 0;             // selected settings row (0, 1, 4, 5; 2 and 3 around the height entry)
  double relscl = 0;             // relative-scale row: 0 closed, 1 open, 2 rate, 3 maximum, 4 minimum
  double lock = 0;               // 1 hides the menu, overlay and buttons during a save or a line commit
  double lock2 = 0;              // 1 hides both layers (pages, colorizer, on-screen sketching)
  double shdg = 0;               // 1 while a layer is dragged
  double stamp = 0;              // stamp mode: the screen is not cleared outside the settings page
  double txtcol = 0;             // colour of page texts, contrasting with the background colour

  // ---- Layer selection and placement ----
  double bfaoo = 1;               // edited layer: 1 the background, 0 the foreground
  double p1mx = 0, p1my = 0;      // grab offset of the background
  double p2mx = 0, p2my = 0;      // grab offset of the foreground
  double wabtx = 0, wabty = 0;    // sketch: origin subtracted from the shown pen coordinates
  double wabtx7 = 0, wabty7 = 0;  // sketch: offset between the two pictures' top-left corners

  // ---- Effects of each layer (background / foreground) ----
  double canblur = 0, canblur2 = 0;              // blur switched on in the menu
  double bluron = 0, bluron2 = 0;                // drawn through the blur shader
  double blured = 0, blured2 = 1;                // shown blur value
  double canstretch = 0, canstretch2 = 0;        // stretch switched on in the menu
  double stretched = 100, stretched2 = 1;        // shown stretch percentage
  double canalpha = 0, canalpha2 = 0;            // opacity adjustment switched on in the menu
  double rotarydegrees = 0, rotarydegrees2 = 0;  // the rotation angle negated, shown
  double blacknwhite1 = 0, blacknwhite2 = 0;     // greyscale switched on in the menu
  double bnwon = 0, bnwon2 = 0;                  // drawn through the greyscale shader
  double cansat1 = 0, cansat2 = 0;               // hue shift on
  double sat1 = 0, sat2 = 0;                     // hue position, 0 to 1
  double holdp1sx = 1, holdp1sy = 1;             // background scales kept when relative scaling began
  double holdp2sx = 1, holdp2sy = 1;             // foreground scales kept when relative scaling began
  double graytocol1 = 0, graytocol2 = 0;         // colorizer running on the layer

  // ---- Stretch state, shared ----
  double stretchy = -1;           // -1 off, 0 size, 1 width, 2 height, 3 top, 4 right, 5 bottom, 6 left
  double tpos[4] = {0, 0, 0, 0};  // left, top, right, bottom of the edited layer's box (or strip)
  double tce[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // corner points: TL x,y; TR x,y; BR x,y; BL x,y
  double xtscl = 1, ytscl = 1;               // share of width / height forming the edge strip
  double iw = 100, ih = 100;                 // xtscl and ytscl as percentages

  // ---- Relative scaling, shared ----
  double sclon = 0;         // relative scaling on
  double toscl = 0;         // 0 follows the layer's own y, 1 the sum of both layers' y
  double sclrate = 0.0023;  // scale per pixel of y
  double maxscl = 1.5;      // largest scale
  double minscl = 0.3;      // smallest scale

  // ---- Animation ----
  double play = 0;    // player: 0 stopped, 2 playing, 3 stepping
  double imgmon = 0;  // which layer the overlay reports: 0 none, 1 foreground, 2 background
  double changespeed2 = 1, changespeed = 1;       // playing speed (background / foreground)
  double changeslide2 = 0, changeslide = 0;       // stepping position
  double numimages2 = 1, numimages1 = 1;          // number of sub-images
  double shownumimages2 = 1, shownumimages1 = 1;  // shown count: sub-images plus one
  double imgspeed2 = 100, imgspeed1 = 100;        // shown speed in percent
  double statoption2 = 0, statoption = 0;         // while playing show the speed (0) or the count (1)

  // ---- Loading and saving ----
  double saveorload = 0;               // 0 editing, 1 loading fore, 2 loading back, 3 save choice, 4 sketch
  double savechoice = 1;               // what a save writes (1-3; sketch 5-7; 0 none)
  double sc = 0, sol = 0;              // savechoice and saveorload kept across a load in the sketch effect
  std::string savename;                // path of the PNG file to write
  double xboarder = 0, yboarder = 32;  // left and top edge of the area to save
  double xfarboarder = 0, yfarboarder = 1;  // right and bottom edge, one past the last pixel
  std::string pic2, pic1;                   // path last loaded into the background / foreground
  double anime1 = 0, anime2 = 0;            // load choice: animated strip (background / foreground)
  double trans1 = 0, trans2 = 0;            // load choice: background colour made transparent
  double ctimg = 0;                         // 1 when the sub-image count of the next load is typed
  double getnum = 0;                        // the typed sub-image count
  double opener = 0;                        // touch: 1 opens the gallery picker at the end of the frame

  // ---- Sketch ----
  double candraw = 0;                     // desktop on-screen sketching
  double curse = 0;                       // pointer tool: 0 none, 2 pen, 3 colour picker
  double droidraw = 0;                    // touch sketch step: 0 idle, 1 picker shown, 2 drawing
  double penset = 0, lineset = 0;         // a line's start is placed; a line is being drawn
  double startpenx = 32, startpeny = 64;  // start of the current line
  double endpenx = 1, endpeny = 1;        // end of the last placed line
  double endpenxt = 1, endpenyt = 1;      // end following the pointer
  double wideload = 1;                    // pen width in pixels
  double colorforms = render::kWhite;     // the colour last picked
  double lenstr = 100;                    // width of the coordinate text on the overlay
  double mylines = 0;                     // number of the current line drawing
  double adjw = 600, adjy = 592;          // on-screen sketch box: width and bottom edge
  render::SharedPicture pic4;             // the line drawing being extended
  render::PictureHandle pic5;             // the sketch's background picture

  // ---- Screen-drawing library ----
  platform::LibraryFunction _01 = nullptr, _02 = nullptr, _03 = nullptr, _04 = nullptr;  // bound operations,
  platform::LibraryFunction _05 = nullptr, _06 = nullptr, _07 = nullptr, _08 = nullptr;  // none until
  platform::LibraryFunction _09 = nullptr, _10 = nullptr, _11 = nullptr, _12 = nullptr;  // init_drawscreen
  platform::LibraryFunction _13 = nullptr;
  std::string _dll = "screendraw";               // the library's file name
  std::shared_ptr<platform::Library> screenlib;  // the library the operations were bound from
  std::string screenwhy;                         // why drawing on the screen is off ("" when it works)

  // ---- Colorizer ----
  double palrgb = 0;                 // palette: 0 own colours, 1-5 channel swaps
  double trim = 255;                 // value written into the replaced channel
  double cent = 0;                   // rendering progress, 0 to 95
  double snshop = 0;                 // the rendered picture may be saved
  double inc1 = 0, inc2 = 0;         // number of the last colourised background / foreground file
  std::string savebnwa, savebnwb;    // the counter files of inc1 and inc2
  render::PictureHandle pic6, pic7;  // colourised background / foreground pictures
  render::PictureHandle pic3;        // the edge strip cut from the edited layer

  // ---- Touch save folder ----
  double namefolder = 1;  // 1: the next text typed names the save folder
  std::string folder1;    // full path of the save folder ("" the working folder)
  std::string fldrname;   // the folder's name as shown after a save
  std::string str4;       // the folder name typed last

  // Lists every field by name for scripts and dumps (picture handles excluded).
  void describe(engine::FieldList& out);
};

}  // namespace core
