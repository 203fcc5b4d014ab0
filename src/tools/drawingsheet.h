#pragma once
// The sketch sheet: straight lines placed by two clicks over the pictures.
// Declared with its fields so the menu and the overlay reach it by type; its
// behaviour comes with the sketch pad itself.

#include "core/app.h"
#include "render/renderer.h"

namespace tools {

class drawingsheet : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int { kPenSizeTimer = 0 };

  explicit drawingsheet(core::App& a) : AppComponent(a) {}
  void on_create() override { sdp = app.touch() ? 1 : 0; }
  void describe(engine::FieldList& out) override;

  double canpen = 1;         // a click may place a point
  double pensizeadjust = 1;  // the pen width may change
  double firln = 1;          // until the first line is committed
  double setup = 0;          // the first commit has built the canvas
  double sdp = 0;            // (1 on the touch variant) show the on-screen sketching marker while waiting
  double trkmse = 1;         // the next marker remembers the pointer
  double mx = 0, my = 0;     // pointer position remembered with the last marker
  double scdrawx = 0, scdrawy = 0;  // end of the last on-screen line
  render::Surface sur1, sur2;       // canvas and line drawing, within one commit
};

}  // namespace tools
