#pragma once
// The sketch sheet: straight lines placed by two clicks over the pictures, at
// the colour picker's position. Each committed line goes into the canvas file
// "bkg.png" (background colour, both layers and the sketch's lines), which the
// sheet then shows, and into the sketch's line drawing "Line_draw" + N + ".png"
// (the lines alone, cut to the save region). With on-screen sketching the
// line is drawn on the computer's screen instead and no file is written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/notice.h"
#include "engine/held_step.h"
#include "render/image_io.h"
#include "render/renderer.h"

namespace tools {

// The starting picture of a line drawing, as the program ships it: in the
// data folder, copied into the working folder when missing there.
inline constexpr const char* kStartingPictureFile = "def_pic.png";

// The sketch file's counter: where it is kept.
inline constexpr const char* kSketchCounterFile = "ldcheck.txt";
// A sketch ends: the counter goes one on and, when `write` says so, into its file;
// a write that fails is told in the window's notice ("Sketch count not saved: why").
enum class CountFile { Keep, Write };
void count_sketch(core::App& app, CountFile write);

class drawingsheet : public core::AppComponent {
 public:
  // Timer slots; the touch strip sets the pen width's.
  // A commit's files are written off its frame; kWrittenTimer, kWrittenFrames later, takes their outcome.
  enum Timer : int {
    kPenSizeTimer = 0,
    kClickTimer = 1,
    kCommitTimer = 2,
    kMarkerTimer = 3,
    kWrittenTimer = 4
  };
  static constexpr int kWrittenFrames = 2;

  explicit drawingsheet(core::App& a);
  ~drawingsheet() override;
  void on_create() override;
  void on_destroy() override;
  void on_step() override;
  void on_timer(int n) override;
  void on_key_held(int code) override;
  void on_key_pressed(int code) override;
  void on_pointer_pressed(platform::MouseButton b) override;
  void on_draw() override;
  void describe(engine::FieldList& out) override;

  double canpen = 1;         // a click may place a point
  double pensizeadjust = 1;  // the pen width may change
  double firln = 1;          // until the first line is committed
  double setup = 0;          // the first commit has built the canvas
  double sdp = 0;            // (1 on the touch variant) show the on-screen sketching marker while waiting
  double trkmse = 1;         // the next marker remembers the pointer
  double mx = 0, my = 0;     // pointer position remembered with the last marker
  double scdrawx = 0, scdrawy = 0;          // end of the last on-screen line
  render::Surface sur1, sur2;               // canvas and line drawing, within one commit
  double dim_x = 0, dim_y = 0;              // save region's top-left, kept between commits
  double dim_width = 50, dim_height = 100;  // save region's size

 private:
  // The picker's position plus (1, 1): where a point goes; none without a picker.
  std::optional<render::PointF> pen_point() const;
  // Room coordinates on the computer's screen (on-screen sketching).
  render::PointF to_screen(double x, double y) const;
  void draw_marker();
  void draw_line_on_screen();
  // A committed line: into the canvas file and the line drawing, each drawn afresh.
  void commit();
  // The canvas's size, from the room's top-left to the farther edges of the layers; none, with `why`, when it
  // cannot be drawn.
  std::optional<render::IntRect> canvas_rect(const engine::Component& fore, const engine::Component& back,
                                             std::string& why) const;
  // The part of the canvas the line drawing keeps, by the save choice (kept in dim_*); none, with `why`, when
  // it lies outside the canvas.
  std::optional<render::IntRect> save_region(const engine::Component& fore, const engine::Component& back,
                                             const render::IntRect& canvas, std::string& why);
  // The pen's line into the current render target.
  void draw_pen_line();
  // sur1: the canvas with the new line.
  void compose_canvas(const engine::Component& fore, const engine::Component& back,
                      const render::IntRect& canvas, const std::string& canvas_path);
  // sur2: the line drawing with the new line.
  void compose_drawing(const render::IntRect& canvas, const render::IntRect& region,
                       const std::string& drawing_path);
  // After a commit: waits for its files, then shows the canvas and says "Saved", or why not.
  void finish_commit();
  // Ends a commit that could not be saved: the pen waits again, and `words` tell the
  // user why (and standard error, unless the writer has told it already).
  enum class Logged { No, Yes };
  void fail_commit(const std::string& words, Logged logged = Logged::No);
  void pen_waits();
  std::string line_drawing_path(double n) const;

  bool m_shows_canvas = false;  // a commit has made the canvas the sheet's picture
  engine::HeldKeys m_held;      // a tap steps the pen width once; a held key repeats after a delay

  // A file's size and time of writing: what the sheet wrote last is known by
  // it, and is not decoded again while the file still has it.
  struct FileStamp {
    std::uintmax_t size = 0;
    long long written = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> stamp_of(const std::string& path);
  std::optional<FileStamp> m_canvas_stamp;   // of "bkg.png" as written with st.pic5's pixels
  std::optional<FileStamp> m_drawing_stamp;  // of the line drawing as written with m_drawing's
  std::string m_drawing_path;
  render::PictureHandle m_drawing;
  // The two files' last encodes: a line changes few of their bands, and only those are deflated again.
  // Their grain is coded as literals: a long line crosses most bands of a photo's canvas.
  render::PngEncodeCache m_canvas_png, m_drawing_png;

  // The files of the commit under way: their writes (and the canvas as shown) are made off the frame.
  struct PendingWrite;
  std::unique_ptr<PendingWrite> m_pending;
};

}  // namespace tools
