#pragma once
// The colorizer: recolours the edited layer's picture by brightness class.
// Declared with its fields so the menu, the layer keys and the overlay reach it
// by type; its behaviour comes with the colorizer itself.

#include <cstdint>
#include <vector>

#include "core/app.h"
#include "render/renderer.h"

namespace tools {

class colbnw : public core::AppComponent {
 public:
  // Timer slots other components set.
  enum Timer : int { kSaveTimer = 2, kSavedNoticeTimer = 4 };

  explicit colbnw(core::App& a) : AppComponent(a) {}
  void describe(engine::FieldList& out) override;

  double w = 0, h = 0;            // the picture's own size
  double t = 0;                   // w x h
  double donz = 0;                // pixels drawn since the last restart
  double wkg = 0;                 // 1 while a restarted rendering is not yet reported finished
  double shsv = 0;                // 1 for a while after a save request
  double cbit = 1;                // brightness class of the pixel being drawn
  double p = 0;                   // sum of red, green and blue of that pixel
  render::Surface sur;            // the picture as loaded
  std::vector<std::uint8_t> buf;  // the pixels of `sur`, B, G, R, A
  render::Surface sur2;           // an unrecoloured copy
};

}  // namespace tools
