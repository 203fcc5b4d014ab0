/*
 * Checks the scale panel of the settings page by what reaches the renderer: the words of its
 * cells, the value shown in a highlighted cell, and the pixels of its artwork. A fixture starts
 * the work room, sets the settings state and only then creates the panel at a known place. Tests
 * write the highlight and settings directly, run a frame, then compare the traced texts or screen
 * colours. Since reading the texts itself runs a frame, such reads count towards the key repeat
 * timing.
 */
#include "tools/scaler.h"

#include <gtest/gtest.h>

#include <vector>

#include "art/art.h"
#include "platform/keys.h"
#include "test_app.h"

using testing_app::TestApp;
using tools::scaler;
using Kind = platform::InputEvent::Kind;

namespace {

using render::kBlack;
using render::kWhite;
using Traced = render::Renderer::TracedDraw;

// The settings page on its last row with the panel open at (0, 100).
struct Panel : TestApp {
  scaler* panel;
  Panel() {
    start_work_room();
    st().effect = 11, st().infoman = 1, st().setsel = 5, st().relscl = 1;
    panel = app.engine.create_as<scaler>("scaler", 0, 100);
  }
  // The texts the panel draws in one frame, in order.
  std::vector<Traced> panel_texts() {
    // The trace points at a local vector, so it is switched off again before returning. Keeping
    // only y from 100 up to 133 drops texts drawn above or below the panel.
    std::vector<Traced> trace;
    app.engine.renderer().set_trace(&trace);
    frames(1);
    app.engine.renderer().set_trace(nullptr);
    std::vector<Traced> out;
    for (const Traced& t : trace)
      if (!t.text.empty() && t.y >= 100 && t.y < 133) out.push_back(t);
    return out;
  }
};

Traced text(const char* s, double x, double y, render::Colour c) {
  Traced t;
  t.text = s, t.x = x, t.y = y, t.colour = c;
  return t;
}

}  // namespace

TEST(Scaler, WritesEachCellsWordsOrItsValueWhenHighlighted) {
  // A highlight of 1 to 4 turns one cell white and 0 none. Cells 2 to 4 then swap their two lines
  // of words for one value at y 110, so those lists hold seven texts instead of eight.
  struct Case {
    double shimg, toscl;
    std::vector<Traced> texts;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, {text(" Scale to", 3, 102, kBlack), text("  canvas", 3, 114, kBlack), text(" Scale", 100, 102, kBlack),
              text(" rate", 100, 114, kBlack), text("  Max", 162, 102, kBlack), text(" Scale", 162, 114, kBlack),
              text("  Min", 224, 102, kBlack), text(" Scale", 224, 114, kBlack)}},
      {1, 1, {text(" Scale to", 3, 102, kWhite), text(" other pic", 3, 114, kWhite),
              text(" Scale", 100, 102, kBlack), text(" rate", 100, 114, kBlack), text("  Max", 162, 102, kBlack),
              text(" Scale", 162, 114, kBlack), text("  Min", 224, 102, kBlack), text(" Scale", 224, 114, kBlack)}},
      {2, 0, {text(" Scale to", 3, 102, kBlack), text("  canvas", 3, 114, kBlack), text("0.23", 100, 110, kWhite),
              text("  Max", 162, 102, kBlack), text(" Scale", 162, 114, kBlack), text("  Min", 224, 102, kBlack),
              text(" Scale", 224, 114, kBlack)}},
      {3, 0, {text(" Scale to", 3, 102, kBlack), text("  canvas", 3, 114, kBlack), text(" Scale", 100, 102, kBlack),
              text(" rate", 100, 114, kBlack), text("1.50", 162, 110, kWhite), text("  Min", 224, 102, kBlack),
              text(" Scale", 224, 114, kBlack)}},
      {4, 0, {text(" Scale to", 3, 102, kBlack), text("  canvas", 3, 114, kBlack), text(" Scale", 100, 102, kBlack),
              text(" rate", 100, 114, kBlack), text("  Max", 162, 102, kBlack), text(" Scale", 162, 114, kBlack),
              text("0.30", 224, 110, kWhite)}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Panel t;
    t.panel->shimg = c.shimg;
    t.st().toscl = c.toscl;
    EXPECT_EQ(t.panel_texts(), c.texts) << "shimg " << c.shimg;
  }
}

TEST(Scaler, RateShowsAHundredTimesItsValueAndOneUpStepsIt) {
  Panel t;
  t.st().relscl = 2;
  t.panel->shimg = 2;
  // Index 2 is the rate, because the first cell always draws two lines before it.
  EXPECT_EQ(t.panel_texts().at(2).text, "0.23");
  t.app.engine.input().queue({Kind::KeyDown, keys::kUp, 0, 0, {}});
  EXPECT_EQ(t.panel_texts().at(2).text, "0.24");
  // Held, the next step waits for the repeat delay: the 31st frame of the press.
  t.frames(28);
  // The key is never released. The first read was frame 1 of the press and 28 more passed, so this
  // read is frame 30 and the next is 31.
  EXPECT_EQ(t.panel_texts().at(2).text, "0.24");
  EXPECT_EQ(t.panel_texts().at(2).text, "0.25");
  // Then the guard sets the pace: one step every 5 frames.
  t.frames(3);
  // Three frames after 31 make this read frame 35, and the step shows on 36.
  EXPECT_EQ(t.panel_texts().at(2).text, "0.25");
  EXPECT_EQ(t.panel_texts().at(2).text, "0.26");
}

TEST(Scaler, DrawsTheFrameOfTheHighlightAndTheSwitchBySclon) {
  Panel t;
  const render::Renderer& r = t.app.engine.renderer();
  auto at = [&](double x, double y) { return r.screen_colour(x, y); };
  const render::Bitmap& panel = art::scale_panel_picture()->bitmap();
  const render::Bitmap& sw = art::scale_switch_picture()->bitmap();
  for (int shimg = 0; shimg <= 4; ++shimg) {
    t.panel->shimg = shimg;
    t.st().sclon = shimg % 2;
    t.frames(1);
    // A pixel of each cell's face that no word covers, and the switch's knob.
    for (int cell : {1, 60, 130, 190, 250})
      EXPECT_EQ(at(cell, 130), panel.get(shimg * 315 + cell, 30)) << shimg;
    EXPECT_EQ(at(283 + 22, 116), sw.get(32 * (shimg % 2) + 22, 16)) << shimg;
  }
}
