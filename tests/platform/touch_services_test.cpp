/*
 * Feeds hand-made input events to the touch text modal and checks what it answers, what it draws
 * and which folders the public folder helper makes. The result of handle() tells whether the modal
 * kept an event from the program, while finished answers are appended to a vector the test passes
 * in. One modal and one vector serve the whole input test, so the expected number of answers grows
 * with each reopening. Drawing is judged by single pixels of a white frame.
 */
#include "platform/touch/touch_services.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/keys.h"
#include "test_app.h"

namespace {

using platform::AsyncResult;
using platform::InputEvent;
using platform::touch::TextModal;

InputEvent key(int code) { return {InputEvent::Kind::KeyDown, code, 0, 0, {}}; }
InputEvent text(const char* s) { return {InputEvent::Kind::Text, 0, 0, 0, s}; }
InputEvent button(bool down, int x, int y) {
  return {down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp, 0, x, y, {}};
}

TEST(TextModal, TypedTextIsAnsweredBySaveOrEnterAndNothingByCancel) {
  std::vector<AsyncResult> answers;
  TextModal m;
  EXPECT_FALSE(m.handle(text("x"), answers));  // closed: the program's input
  m.open("Name your picture", "Save", "Cancel");
  EXPECT_TRUE(m.handle(text("Éé"), answers));
  EXPECT_TRUE(m.handle(key(keys::kBackspace), answers));  // one character, two bytes
  EXPECT_TRUE(m.handle(text("e 2"), answers));
  // Backspace took the whole é and left É, so the later text joins on to it; dropping one byte
  // would leave half a character here.
  EXPECT_EQ(m.text(), "Ée 2");
  EXPECT_TRUE(m.handle(key(keys::kEnter), answers));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, AsyncResult::Kind::TextInput);
  EXPECT_TRUE(answers[0].accepted);
  EXPECT_EQ(answers[0].text, "Ée 2");
  EXPECT_FALSE(m.is_open());

  // Buttons: presses belong to the modal, releases reach the program too.
  const auto& ok = TextModal::kOk;
  const auto& cancel = TextModal::kCancel;
  m.open("Name your folder", "Save", "Cancel");
  EXPECT_TRUE(m.handle(text("Trips"), answers));
  EXPECT_TRUE(m.handle(button(true, cancel.x0 + 5, cancel.y0 + 5), answers));
  EXPECT_FALSE(m.handle(button(false, cancel.x0 + 5, cancel.y0 + 5), answers));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[1].accepted);
  // Cancel still gives an answer, but the typed Trips is not in it.
  EXPECT_EQ(answers[1].text, "");
  m.open("Name your folder", "Save", "Cancel");
  m.handle(text("Trips"), answers);
  m.handle(button(false, ok.x0 - 5, ok.y0 + 5), answers);  // beside the button: nothing
  EXPECT_TRUE(m.is_open());
  // No press comes before this release: a release inside the button answers by itself.
  m.handle(button(false, ok.x0 + 5, ok.y0 + 5), answers);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[2].text, "Trips");
}

TEST(TextModal, DrawsOverTheFrameAtItsScale) {
  TextModal m;
  render::Bitmap frame(800, 600);
  frame.fill(render::kWhite);
  m.draw(frame, {1024, 720});
  EXPECT_EQ(render::colour_from_rgba(frame.get(10, 10)), render::kWhite);  // closed: untouched
  m.open("Name your picture", "Save", "Cancel");
  // The frame is smaller than the room, by 800/1024 across and 600/720 down: room point (512, 360)
  // falls on frame pixel (400, 300).
  m.draw(frame, {1024, 720});
  // The panel's corner in room pixels, scaled to the frame's.
  const int px = TextModal::kPanel.x0 * 800 / 1024 + 3, py = TextModal::kPanel.y0 * 600 / 720 + 3;
  EXPECT_NE(render::colour_from_rgba(frame.get(px, py)), render::kWhite);
  EXPECT_NE(render::colour_from_rgba(frame.get(10, 10)), render::kWhite);  // the frame dims behind
}

TEST(PublicFolder, IsAFolderInsideTheWorkingFolderMadeWhenMissing) {
  const std::string dir = testing_app::temp_folder("public");
  using Path = std::filesystem::path;  // compared part by part, whatever the separators
  // An empty second name adds no level below the first.
  EXPECT_EQ(Path(platform::touch::public_folder_in(dir, "Trips", "")), Path(dir + "/Trips"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/Trips"));
  EXPECT_EQ(Path(platform::touch::public_folder_in(dir, "Kestrel Loft", "Pictavine")),
            Path(dir + "/Kestrel Loft/Pictavine"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/Kestrel Loft/Pictavine"));
  std::filesystem::remove_all(dir);
}

}  // namespace
