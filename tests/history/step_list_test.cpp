// The step list's bounds: redo steps dropped by a new step, the oldest steps
// dropped past the step count or the bytes of pictures no longer shown.

#include "history/step_list.h"

#include <gtest/gtest.h>

namespace {

using history::Step;
using history::StepList;
using history::Work;

// A work whose background shows a picture of `w` x `h` pixels (none for 0), at x = `x`.
Work work(double x, int w = 0, int h = 0) {
  Work k;
  k.taken = true;
  k.back.x = x;
  if (w > 0) {
    auto p = std::make_shared<render::Picture>(render::Bitmap(w, h), 1);
    k.back.display = {p, *p, p};
  }
  return k;
}

Step step(const Work& before, const Work& after) { return {"move background", before, after}; }

}  // namespace

TEST(StepList, UndoAndRedoWalkTheStepsAndANewStepDropsTheRedoSide) {
  StepList list;
  const Work w0 = work(0), w1 = work(1), w2 = work(2), w3 = work(3);
  list.record(step(w0, w1), w1);
  list.record(step(w1, w2), w2);
  EXPECT_EQ(list.undo_count(), 2u);
  ASSERT_NE(list.undo(), nullptr);
  const Step* s = list.undo();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->before.back.x, 0);
  EXPECT_EQ(list.undo(), nullptr);
  EXPECT_EQ(list.redo_count(), 2u);
  s = list.redo();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->after.back.x, 1);
  // A new step now: the step to 2 can no longer be redone.
  list.record(step(w1, w3), w3);
  EXPECT_EQ(list.redo_count(), 0u);
  EXPECT_EQ(list.redo(), nullptr);
  EXPECT_EQ(list.undo_count(), 2u);
  EXPECT_EQ(list.undo()->after.back.x, 3);
}

TEST(StepList, KeepsAtMostItsStepCountDroppingTheOldest) {
  StepList list(3);
  for (int i = 0; i < 5; ++i) list.record(step(work(i), work(i + 1)), work(i + 1));
  EXPECT_EQ(list.undo_count(), 3u);
  for (double expected : {4, 3, 2}) EXPECT_EQ(list.undo()->before.back.x, expected);
  EXPECT_EQ(list.undo(), nullptr);
}

TEST(StepList, TheProgramsBoundsAreAHundredStepsAnd512MegabytesOfPictures) {
  StepList list;
  for (int i = 0; i < 150; ++i) list.record(step(work(i), work(i + 1)), work(i + 1));
  EXPECT_EQ(list.undo_count(), 100u);
  EXPECT_EQ(StepList::kMaxHeldBytes, std::size_t{512} * 1024 * 1024);
}

TEST(StepList, CountsOnlyPicturesTheWorkNoLongerShowsEachOnce) {
  // Pictures of 100 x 100 pixels: 40000 bytes each.
  constexpr std::size_t kPicture = 100 * 100 * 4;
  StepList list;
  const Work a = work(0, 100, 100), b = work(1, 100, 100);
  list.record(step(a, b), b);
  // a's picture is held by the step alone; b's is the work's own.
  EXPECT_EQ(list.held_bytes(b), kPicture);
  // Moved without a new picture: b's picture is shared, not counted again.
  Work c = b;
  c.back.x = 5;
  list.record(step(b, c), c);
  EXPECT_EQ(list.held_bytes(c), kPicture);
  // The work showing a again: nothing is held apart from it but b.
  EXPECT_EQ(list.held_bytes(a), kPicture);
}

TEST(StepList, DropsTheOldestStepsPastItsBytesOfPictures) {
  constexpr std::size_t kPicture = 100 * 100 * 4;
  // Room for two pictures that the work no longer shows.
  StepList list(100, 2 * kPicture);
  std::vector<Work> works;
  for (int i = 0; i < 5; ++i) works.push_back(work(i, 100, 100));
  for (int i = 0; i + 1 < 5; ++i) list.record(step(works[i], works[i + 1]), works[i + 1]);
  // Each step brings a new picture: only the last two steps' earlier pictures fit.
  EXPECT_LE(list.held_bytes(works[4]), 2 * kPicture);
  EXPECT_EQ(list.undo_count(), 2u);
  EXPECT_EQ(list.undo()->before.back.x, 3);
  EXPECT_EQ(list.undo()->before.back.x, 2);
  EXPECT_EQ(list.undo(), nullptr);
}
