// The names a batch gives its outputs and the words it shows while it runs.

#include "app/batch.h"

#include <gtest/gtest.h>

TEST(BatchNames, OutputsTakeThePicturesNameAndACountFromTheSecondSave) {
  struct Case {
    std::string picture;
    int save;
    std::string name;
  };
  // The folder goes, and only the last ending gives way to .png, so archive.tar.gif keeps its
  // .tar. The first save has no number; save 2 adds -2.
  const Case cases[] = {
      {"holiday/IMG_0042.jpg", 1, "IMG_0042.png"}, {"holiday/IMG_0042.jpg", 2, "IMG_0042-2.png"},
      {"/abs/photo.png", 11, "photo-11.png"},      {"archive.tar.gif", 1, "archive.tar.png"},
      {"no_ending", 3, "no_ending-3.png"},         {"Bilder é/Größe.jpg", 1, "Größe.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::batch::output_name(c.picture, c.save), c.name) << c.picture;
}

TEST(BatchNames, TheProgressLineEstimatesFromThePaceSoFar) {
  using app::batch::Tally;
  struct Case {
    Tally t;
    std::string progress;
  };
  // Tally holds total, done, failed and seconds. Failures count towards the pace: (9 + 1) / 5.0 s
  // is 2.0 pictures/s, and the 90 left take 45 s. With nothing finished there is no pace to divide
  // by, hence the question mark.
  const Case cases[] = {
      {{100, 0, 0, 2.0}, "0/100 done, 0 failed, 0.0 pictures/s, ? left"},
      {{100, 9, 1, 5.0}, "9/100 done, 1 failed, 2.0 pictures/s, 0:45 left"},
      {{10000, 10, 0, 10.0}, "10/10000 done, 0 failed, 1.0 pictures/s, 2:46:30 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::batch::progress_text(c.t), c.progress);
  EXPECT_EQ(app::batch::summary_text({5, 5, 0, 2.0}, false),
            "5 of 5 pictures done, 0 failed, in 2.0 s (2.50 pictures/s)");
  // Interrupted, the rest is named: 5 - 2 - 1 = 2 not done.
  EXPECT_EQ(app::batch::summary_text({5, 2, 1, 3.0}, true),
            "2 of 5 pictures done, 1 failed, 2 not done (interrupted), in 3.0 s (1.00 pictures/s)");
}
