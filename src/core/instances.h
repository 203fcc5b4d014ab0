#pragma once
// The names of the program's component instances and rooms, as the rooms place
// them, scripts name them and components find each other by them.

namespace instance {

// ---- Rooms ----
inline constexpr const char* kStartRoom = "startroom";
inline constexpr const char* kWorkRoom = "alpharm1";

// ---- Placed with the work room, there for the whole run ----
inline constexpr const char* kBasePicture = "base_picture";  // the background layer
inline constexpr const char* kPicture1 = "picture1";         // the foreground layer
inline constexpr const char* kMenuselect = "menuselect";
inline constexpr const char* kWatcher = "watcher";
inline constexpr const char* kImagePlayer = "image_player";
inline constexpr const char* kLoader = "loader";
inline constexpr const char* kLoader2 = "loader2";
inline constexpr const char* kEditpic1 = "editpic1";
inline constexpr const char* kEditpic2 = "editpic2";
inline constexpr const char* kChoosesaves = "choosesaves";
inline constexpr const char* kPictureOpener = "picture_opener";
inline constexpr const char* kTooltip = "tooltip";
inline constexpr const char* kHistory = "history";    // the undo history
inline constexpr const char* kLastwork = "lastwork";  // the record of the last work
// The top bar's plain pieces.
inline constexpr const char* kObject11 = "object11";
inline constexpr const char* kObject12 = "object12";
inline constexpr const char* kObject13 = "object13";
inline constexpr const char* kObject14 = "object14";
inline constexpr const char* kObject16 = "object16";

// ---- Created and removed by other components ----
inline constexpr const char* kController = "controller";
inline constexpr const char* kCamera = "camera";
inline constexpr const char* kNummon = "nummon";
inline constexpr const char* kDctrl = "dctrl";
inline constexpr const char* kColbnw = "colbnw";
inline constexpr const char* kCurserObj = "curser_obj";
inline constexpr const char* kColorchart = "colorchart";
inline constexpr const char* kFiller = "filler";
inline constexpr const char* kDrawingsheet = "drawingsheet";
inline constexpr const char* kScaler = "scaler";
inline constexpr const char* kSplitrap = "splitrap";
inline constexpr const char* kNotice = "notice";

}  // namespace instance
