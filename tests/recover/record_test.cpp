// The record of the last work as text: every field of the work reads back
// exactly, pictures by where they came from and which of them are one; a text
// cut short or damaged anywhere is no record; the writer leaves the newest text.

#include "recover/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "art/art.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "recover/record_writer.h"
#include "recover/sources.h"
#include "test_app.h"

namespace {

using history::PictureState;
using history::Work;
using recover::PictureSource;
using Kind = PictureSource::Kind;

// A null handle yields an empty default Picture here rather than being dereferenced, so a work may
// hold places with no picture.
PictureState state_of(const render::PictureHandle& h) { return {h, h ? *h : render::Picture(), h}; }

// Every call allocates its own picture, so two of the same size still have different handles and
// different pixels to note a source for.
render::PictureHandle picture_over(int w, int h, int frames, double xo, double yo) {
  return std::make_shared<render::Picture>(render::Bitmap(w, h), frames, xo, yo);
}

// A work with every kind of picture and values that only read back exactly
// when every digit is kept.
struct SampleWork {
  render::PictureHandle shown = picture_over(40, 10, 4, 5, 5);      // a strip from a file, made transparent
  render::PictureHandle measuring = picture_over(40, 10, 1, 0, 0);  // the same file as it is
  render::PictureHandle fore = art::foreground_start_picture();
  render::PictureHandle strip = picture_over(40, 3, 1, 0, 0);      // the baker's
  render::PictureHandle colourised = picture_over(8, 8, 1, 4, 4);  // made at run time, from no file
  // The space, the line end and the "12:" imitate the record's own separators and its
  // length-prefixed texts, as in "16:foreground_start". The path survives only if the reader goes
  // by the stated length.
  std::string path = platform::absolute_text("shots/a b\n12:c.png");
  Work w;

  // Sources are noted by pixels, and this has to happen before the record is written. The strip
  // and the colourised picture are left unnoted on purpose: the first is recognised through the
  // baker, the second must come back as Lost.
  SampleWork() {
    recover::note_source(shown->pixels(), path, true);
    recover::note_source(measuring->pixels(), path, false);
    w.taken = true;
    // 0.1 + 0.2 is 0.30000000000000004 and 1.0000000000000002 is the next double above 1. Printed
    // with six digits they would read back as 0.3 and 1, and the exact comparisons would fail.
    w.back = {0.1 + 0.2, -376.25, 1.0000000000000002, -0.5, 359, 0.37, 905, 1, 0.9, {}, {}, {}};
    w.back.sprite = state_of(shown), w.back.display = state_of(shown), w.back.measuring = state_of(measuring);
    w.fore = {1e-300, 1e300, 2, 3, -45.5, 1, 100, 0, 1, {}, {}, {}};
    // The colourised picture also goes into pic6, so the test can check that sharing survives
    // between a layer and a separate picture.
    w.fore.sprite = state_of(colourised), w.fore.display = state_of(fore),
    w.fore.measuring = state_of(std::make_shared<render::Picture>());
    // The count of 50 matters: the reader is told how many values to expect, and a later test
    // passes 49, 50 and 51 against it. Sevenths have no finite binary form, so they need all their
    // digits.
    for (int i = 0; i < 50; ++i) w.numbers.push_back(i / 7.0 - 3);
    w.pic1 = "", w.pic2 = path;
    w.pic3 = state_of(strip), w.pic6 = state_of(colourised);
    w.baker.present = true, w.baker.of_background = false;
    for (int i = 0; i < 12; ++i) w.baker.values[i] = 100.5 + i / 3.0;
    w.baker.depth = -10;
    w.room_colour = 0xE4E4E4;
    w.selection.bfaoo = 0;
  }
};

// The damage table searches for "\nview 2 ", so changing the leading 2 here means changing that
// row too.
constexpr recover::View kView{2, 11, 3, 0.5};

TEST(Record, EveryFieldReadsBackExactly) {
  SampleWork s;
  const std::string text = recover::record_text(s.w, kView);
  const std::optional<recover::Record> r = recover::read_record(text, s.w.numbers.size());
  ASSERT_TRUE(r) << text;
  const Work& w = r->work;
  // Both layers go through the same checks. EXPECT_EQ on doubles allows no tolerance, which is
  // what exact reading back demands.
  for (auto [was, now] : {std::pair{&s.w.back, &w.back}, std::pair{&s.w.fore, &w.fore}}) {
    EXPECT_EQ(now->x, was->x);
    EXPECT_EQ(now->y, was->y);
    EXPECT_EQ(now->xscale, was->xscale);
    EXPECT_EQ(now->yscale, was->yscale);
    EXPECT_EQ(now->angle, was->angle);
    EXPECT_EQ(now->alpha, was->alpha);
    EXPECT_EQ(now->vBlur, was->vBlur);
    EXPECT_EQ(now->turn, was->turn);
    EXPECT_EQ(now->tsk, was->tsk);
  }
  EXPECT_EQ(w.numbers, s.w.numbers);
  EXPECT_EQ(w.pic1, s.w.pic1);
  EXPECT_EQ(w.pic2, s.w.pic2);
  EXPECT_EQ(w.baker, s.w.baker);
  EXPECT_EQ(w.room_colour, s.w.room_colour);
  EXPECT_EQ(w.selection.bfaoo, 0);
  EXPECT_EQ(r->view, kView);
  // A picture held in two places is one picture again; none stays none.
  EXPECT_EQ(w.back.sprite.handle, w.back.display.handle);
  EXPECT_EQ(w.fore.sprite.handle, w.pic6.handle);
  // These two came from the same path, yet they were separate pictures with different
  // transparency, so they must not be merged.
  EXPECT_NE(w.back.sprite.handle, w.back.measuring.handle);
  EXPECT_FALSE(w.pic7.handle);
  EXPECT_FALSE(w.pic4.handle);  // the sketch pad's pictures are not kept

  // Finds a picture's source by handle. A miss fails the test but returns a default source, so the
  // remaining comparisons still run.
  auto source = [&](const PictureState& p) {
    for (const auto& [h, src] : r->pictures)
      if (h == p.handle) return src;
    ADD_FAILURE() << "a picture without a source";
    return PictureSource{};
  };
  // The last three values are the frames and origin given to picture_over, 4 and 5, 5; the true
  // before them is the flag passed to note_source.
  EXPECT_EQ(source(w.back.display), (PictureSource{Kind::File, s.path, true, 4, 5, 5}));
  EXPECT_EQ(source(w.back.measuring), (PictureSource{Kind::File, s.path, false, 1, 0, 0}));
  EXPECT_EQ(source(w.fore.display),
            (PictureSource{Kind::Art, art::kForegroundStartName, false, 1, 100, 100}));
  // A handle to a picture without pixels is recorded as Empty, which differs from a null handle
  // such as pic7's.
  EXPECT_EQ(source(w.fore.measuring), (PictureSource{Kind::Empty, "", false, 1, 0, 0}));
  EXPECT_EQ(source(w.pic3), (PictureSource{Kind::Strip, "", false, 1, 0, 0}));
  // Even a Lost picture keeps its frame count and origin, here 1 and 4, 4.
  EXPECT_EQ(source(w.fore.sprite), (PictureSource{Kind::Lost, "", false, 1, 4, 4}));
}

// The same unnoted pixels in pic3 count as a strip only while the baker is present. Without it the
// record must still read, with that picture Lost.
TEST(Record, AStripWithoutItsBakerIsNoStrip) {
  SampleWork s;
  s.w.baker.present = false;
  const auto r = recover::read_record(recover::record_text(s.w, kView), s.w.numbers.size());
  ASSERT_TRUE(r);
  for (const auto& [h, src] : r->pictures)
    if (h == r->work.pic3.handle) {
      EXPECT_EQ(src.kind, Kind::Lost);
    }
}

// Tries every prefix from the empty text up to two characters short of the whole. For a text of 10
// characters, n runs from 0 to 8.
TEST(Record, ATextCutShortIsNoRecord) {
  SampleWork s;
  const std::string text = recover::record_text(s.w, kView);
  // Only the line end after "end" may go.
  for (std::size_t n = 0; n + 1 < text.size(); ++n)
    EXPECT_FALSE(recover::read_record(text.substr(0, n), s.w.numbers.size()))
        << n << ": " << text.substr(0, n);
}

struct Damage {
  const char* label;
  const char* from;  // the first place this text appears is changed
  const char* to;
};

// Rows rely on the sample's exact text, and a leading "\n" ties a match to the start of a line.
// The values sit just past a limit where there is one: 16777216 is 0xFFFFFF + 1, and 1e999 exceeds
// the largest double, about 1.8e308. "foreground_start" has 16 characters, so a stated 17 takes in
// the character after it.
const Damage kDamage[] = {
    {"another version", "pictavine-last-work 1", "pictavine-last-work 2"},
    {"another kind of file", "pictavine-last-work", "pictavine-notes"},
    {"pictures out of order", "picture 2 ", "picture 3 "},
    {"an unknown kind of picture", " art ", " photo "},
    {"a picture no line lists", "\nforeground ", "\nforeground 1 1 1 1 1 1 1 1 1 99 1 1\nx "},
    {"a number that is none", "\nroom ", "\nroom nan "},
    {"a number beyond any double", "\nroom ", "\nroom 1e999 "},
    {"a colour out of range", "\nroom ", "\nroom 16777216 "},
    {"a text longer than the record", "16:foreground_start", "999:foreground_start"},
    {"a text shorter than it says", "16:foreground_start", "17:foreground_start"},
    {"no frames", " 1 100 100\n", " 0 100 100\n"},
    {"a menu item beyond the menu", "\nview 2 ", "\nview 13 "},
    {"a line missing", "\nkept ", "\nbaker "},
    {"more after the end", "\nend", "\nend end"},
};

class RecordDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(RecordDamage, IsNoRecord) {
  SampleWork s;
  std::string text = recover::record_text(s.w, kView);
  const std::size_t at = text.find(GetParam().from);
  // A row whose text no longer occurs stops here with the record printed; replace would throw at
  // npos.
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, std::strlen(GetParam().from), GetParam().to);
  EXPECT_FALSE(recover::read_record(text, s.w.numbers.size())) << text;
}

// Test names may hold only letters, digits and underscores, so "no frames" becomes "no_frames".
// Labels must stay distinct after this. The cast matters because isalnum is undefined for negative
// char values.
INSTANTIATE_TEST_SUITE_P(Record, RecordDamage, ::testing::ValuesIn(kDamage), [](const auto& info) {
  std::string n = info.param.label;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(Record, AnotherNumberOfValuesIsAnotherProgramsRecord) {
  SampleWork s;
  const std::string text = recover::record_text(s.w, kView);
  EXPECT_TRUE(recover::read_record(text, 50));
  EXPECT_FALSE(recover::read_record(text, 51));
  EXPECT_FALSE(recover::read_record(text, 49));
}

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string.
std::string contents(const std::string& path) {
  std::ifstream in(platform::path_of(path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(RecordWriter, TheNewestTextIsTheOneLeft) {
  const std::string dir = testing_app::temp_folder("record-writer");
  const std::string path = platform::join_path(dir, "lastwork.txt");
  {
    recover::RecordWriter writer(path);
    for (int i = 0; i < 200; ++i) writer.write("text " + std::to_string(i));
    writer.wait();
    EXPECT_EQ(contents(path), "text 199");
    // Only a lower bound, since a newer text may replace one still waiting; 200 calls need not
    // mean 200 writes.
    EXPECT_GE(writer.written(), 1);
    EXPECT_FALSE(writer.take_failure());
    // Handed over and not waited for: the writer's end still writes it.
    writer.write("the last");
  }
  // Read only after the scope has closed, because the writer's destructor is what guarantees this
  // last text is on disk.
  EXPECT_EQ(contents(path), "the last");
  // Nothing of the writes is left beside the record.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(platform::path_of(dir))) files += e.exists();
  EXPECT_EQ(files, 1);
  std::filesystem::remove_all(platform::path_of(dir));
}

TEST(RecordWriter, AFailedWriteIsToldOnceAndKeepsWhatWasThere) {
  const std::string dir = testing_app::temp_folder("record-writer-folder");
  // A folder where the record would go cannot be replaced by it.
  const std::string path = platform::join_path(dir, "lastwork.txt");
  std::filesystem::create_directory(platform::path_of(path));
  recover::RecordWriter writer(path);
  writer.write("text");
  writer.wait();
  // Taking the failure also clears it, so the second call below must find nothing.
  const std::optional<std::string> why = writer.take_failure();
  ASSERT_TRUE(why);
  EXPECT_NE(why->find("is a folder"), std::string::npos) << *why;
  EXPECT_FALSE(writer.take_failure());
  EXPECT_EQ(writer.written(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(platform::path_of(path)));
  std::filesystem::remove_all(platform::path_of(dir));
}

}  // namespace
