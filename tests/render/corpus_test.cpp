// Every file of the shared image corpora, held to the outcome its folder's
// MANIFEST.tsv expects. The corpora live outside the repository; without them
// these tests skip.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture_files.h"
#include "render/image_io.h"

using namespace render;
using platform::load_image_file;

namespace fs = std::filesystem;

namespace {

// The build points at ../shared/testdata; PICTAVINE_TESTDATA in the
// environment overrides that (for checkouts that live elsewhere).
const fs::path kCorpus = [] {
  const char* env = std::getenv("PICTAVINE_TESTDATA");
  return fs::path(env && *env ? env : PICTAVINE_TESTDATA);
}();

struct Entry {
  std::string file;
  std::string dims;      // "WxH" as the header claims, or empty
  std::string expected;  // first word of the expected column
};

std::vector<Entry> read_manifest(const fs::path& folder) {
  std::vector<Entry> entries;
  std::ifstream in(folder / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    if (cols.size() < 6) continue;
    std::string expected = cols[5].substr(0, cols[5].find(';'));
    entries.push_back({cols[0], cols[4], expected});
  }
  return entries;
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string dims_of(const Bitmap& b) { return std::to_string(b.width()) + "x" + std::to_string(b.height()); }

// Largest per-channel difference and mean absolute difference over all pixels.
struct Diff {
  int max = 0;
  double mean = 0;
};

Diff compare(const Bitmap& a, const Bitmap& b) {
  Diff d;
  std::uint64_t sum = 0;
  auto pa = a.read_rgba(a.rect()), pb = b.read_rgba(b.rect());
  for (std::size_t i = 0; i < pa.size(); ++i) {
    int v = std::abs(int{pa[i]} - int{pb[i]});
    d.max = std::max(d.max, v);
    sum += static_cast<std::uint64_t>(v);
  }
  d.mean = pa.empty() ? 0 : static_cast<double>(sum) / static_cast<double>(pa.size());
  return d;
}

class CorpusFolder : public testing::TestWithParam<const char*> {};

TEST_P(CorpusFolder, EveryFileMeetsItsExpectation) {
  const fs::path folder = kCorpus / GetParam();
  if (!fs::exists(folder / "MANIFEST.tsv")) GTEST_SKIP() << "corpus not found at " << folder;
  std::vector<Entry> entries = read_manifest(folder);
  ASSERT_FALSE(entries.empty());
  std::map<std::string, int> counts;
  std::set<std::string> references;
  for (const Entry& e : entries)
    if (e.expected == "reference") references.insert(e.file);

  for (const Entry& e : entries) {
    if (e.expected == "reference") continue;  // compared with its .jpg below
    SCOPED_TRACE(e.file + " (expected " + e.expected + ")");
    std::vector<std::uint8_t> bytes = read_bytes(folder / e.file);
    // Stored with its first byte removed so scanners leave it alone.
    if (e.file.ends_with(".png.bin")) bytes.insert(bytes.begin(), 0x89);

    std::string error;
    std::optional<Bitmap> image = decode_image(bytes.data(), bytes.size(), &error);
    counts[e.expected + (image ? " -> loaded" : " -> refused")]++;
    if (!image) {
      EXPECT_FALSE(error.empty()) << "refused without a reason";
    }

    if (e.expected == "load") {
      ASSERT_TRUE(image) << error;
      if (!e.dims.empty()) {
        EXPECT_EQ(dims_of(*image), e.dims);
      }
      std::string reference = fs::path(e.file).replace_extension(".png").string();
      if (references.count(reference)) {
        std::optional<Bitmap> want = load_image_file((folder / reference).string(), &error);
        ASSERT_TRUE(want) << error;
        ASSERT_EQ(dims_of(*image), dims_of(*want));
        // IDCT and chroma upsampling details differ a little between decoders
        // (measured: at most 2 levels apart, CMYK conversion included).
        Diff d = compare(*image, *want);
        EXPECT_LE(d.max, 3) << "largest channel difference from the reference";
        EXPECT_LE(d.mean, 0.5) << "mean channel difference from the reference";
      }
    } else if (e.expected == "refuse") {
      EXPECT_FALSE(image) << "decoded as " << dims_of(*image);
    } else if (image && !e.dims.empty()) {
      // Either outcome is fine, but a picture must be the size its header says
      // (a GIF its screen): never the extent of some oversized frame.
      EXPECT_EQ(dims_of(*image), e.dims);
    }
  }
  std::string summary;
  for (auto& [what, n] : counts) summary += "  " + what + ": " + std::to_string(n) + "\n";
  std::printf("%s:\n%s", GetParam(), summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Folders, CorpusFolder,
                         testing::Values("pngsuite", "libpng-testpngs", "libspng-crashers", "jpeg-decoder",
                                         "image-gif", "pillow"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// PngSuite pairs every interlaced file with a plain one of the same pixels;
// GIF samples with extra metadata blocks carry the same pixels as the plain one.
TEST(Corpus, VariantsDecodeToTheSamePixels) {
  if (!fs::exists(kCorpus / "pngsuite")) GTEST_SKIP() << "corpus not found at " << kCorpus;
  std::vector<std::pair<fs::path, fs::path>> pairs = {
      {"image-gif/samples/beacon.gif", "image-gif/samples/beacon_icc.gif"},
      {"image-gif/samples/beacon.gif", "image-gif/samples/beacon_xmp.gif"},
      {"pillow/hopper.gif", "pillow/hopper_zero_comment_subblocks.gif"},
  };
  for (const auto& entry : fs::directory_iterator(kCorpus / "pngsuite")) {
    std::string name = entry.path().filename().string();
    // basi0g01.png <-> basn0g01.png, s35i3p04.png <-> s35n3p04.png
    std::size_t i = name.rfind('i', 3);
    if (name.size() < 8 || name[0] == 'x' || i == std::string::npos || i < 2) continue;
    std::string plain = name;
    plain[i] = 'n';
    if (fs::exists(kCorpus / "pngsuite" / plain)) pairs.push_back({"pngsuite/" + plain, "pngsuite/" + name});
  }
  ASSERT_GT(pairs.size(), 20u);
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a.string() + " vs " + b.string());
    std::string error;
    auto x = load_image_file((kCorpus / a).string(), &error);
    ASSERT_TRUE(x) << error;
    auto y = load_image_file((kCorpus / b).string(), &error);
    ASSERT_TRUE(y) << error;
    EXPECT_TRUE(*x == *y);
  }
}

// The relevant part of tRNS: colour-keyed and palette transparency.
TEST(Corpus, TransparencyChunkIsApplied) {
  if (!fs::exists(kCorpus / "pngsuite")) GTEST_SKIP() << "corpus not found at " << kCorpus;
  for (const char* name : {"tbbn3p08.png", "tbrn2c08.png", "tp1n3p08.png"}) {
    SCOPED_TRACE(name);
    std::string error;
    auto image = load_image_file((kCorpus / "pngsuite" / name).string(), &error);
    ASSERT_TRUE(image) << error;
    int transparent = 0;
    for (int y = 0; y < image->height(); ++y)
      for (int x = 0; x < image->width(); ++x) transparent += image->get(x, y).a == 0;
    EXPECT_GT(transparent, 0);
  }
}

}  // namespace
