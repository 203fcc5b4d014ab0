#include "render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace render {

namespace {

// One decoded code point per glyph; bytes that are not UTF-8 become U+FFFD.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Splits drawn text into lines: "#", "\n", "\r\n" (and a lone "\r") break a
// line; "\#" is a literal "#".
std::vector<std::u32string> split_lines(std::string_view text) {
  std::vector<std::u32string> lines(1);
  const std::u32string cps = decode_utf8(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == U'\\' && i + 1 < cps.size() && cps[i + 1] == U'#') {
      lines.back().push_back(U'#');
      ++i;
    } else if (c == U'#' || c == U'\n') {
      lines.emplace_back();
    } else if (c == U'\r') {
      if (i + 1 < cps.size() && cps[i + 1] == U'\n') ++i;
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

// A rendered glyph: coverage 0..255 with a one-pixel empty border, so bilinear
// sampling fades to nothing at the glyph's edge without bounds checks.
struct Glyph {
  int width = 0, height = 0;  // padded size
  int left = 0, top = 0;      // padded top-left relative to the pen and baseline (y up)
  double advance = 0;
  std::vector<std::uint8_t> coverage;
};

inline std::uint32_t mul255(std::uint32_t c, std::uint32_t a) {
  std::uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

class FreeTypeFont final : public Font {
 public:
  // `file`: the font's bytes when the face reads from memory, kept as long as it.
  FreeTypeFont(FT_Library lib, FT_Face face, std::vector<FT_Byte> file = {})
      : m_lib(lib), m_face(face), m_file(std::move(file)) {
    const FT_Size_Metrics& m = face->size->metrics;
    m_ascender = static_cast<int>((m.ascender + 32) >> 6);
    m_line_height = std::max(1, static_cast<int>((m.height + 32) >> 6));
  }
  ~FreeTypeFont() override {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_lib);
  }
  FreeTypeFont(const FreeTypeFont&) = delete;
  FreeTypeFont& operator=(const FreeTypeFont&) = delete;

  int line_height() const override { return m_line_height; }
  int ascender() const override { return m_ascender; }

  double text_width(std::string_view text) const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    double widest = 0;
    for (const auto& line : split_lines(text)) {
      double pen = 0;
      for (char32_t c : line) pen += glyph(c).advance;
      widest = std::max(widest, pen);
    }
    return widest;
  }

  double text_height(std::string_view text) const override {
    return static_cast<double>(split_lines(text).size()) * m_line_height;
  }

  void draw(Bitmap& dst, double x, double y, std::string_view text, Colour c, double alpha, double xscale,
            double yscale) const override {
    if (dst.empty() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xscale) ||
        !std::isfinite(yscale) || xscale == 0 || yscale == 0 || !(alpha > 0))
      return;
    const std::uint32_t a8 = alpha >= 1 ? 255u : static_cast<std::uint32_t>(std::lround(alpha * 255));
    if (a8 == 0) return;
    // Unstretched text is placed on whole pixels, so it comes out as crisp as
    // FreeType rendered it.
    if (xscale == 1) x = std::floor(x + 0.5);
    if (yscale == 1) y = std::floor(y + 0.5);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto lines = split_lines(text);
    for (std::size_t li = 0; li < lines.size(); ++li) {
      double pen = 0;
      const double baseline = static_cast<double>(li) * m_line_height + m_ascender;
      for (char32_t ch : lines[li]) {
        const Glyph& g = glyph(ch);
        if (!g.coverage.empty())
          blit(dst, g, x + (pen + g.left) * xscale, y + (baseline - g.top) * yscale, xscale, yscale, c, a8);
        pen += g.advance;
      }
    }
  }

 private:
  // The cached glyph for a character (rendered on first use). Caller holds m_mutex.
  const Glyph& glyph(char32_t ch) const {
    auto it = m_glyphs.find(ch);
    if (it != m_glyphs.end()) return it->second;
    Glyph& g = m_glyphs[ch];
    const FT_UInt index = FT_Get_Char_Index(m_face, ch);
    if (FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT) != 0) return g;
    const FT_GlyphSlot slot = m_face->glyph;
    g.advance = slot->advance.x / 64.0;
    // A character the font lacks keeps its space but draws nothing.
    if (index == 0 || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.width = static_cast<int>(bm.width) + 2;
    g.height = static_cast<int>(bm.rows) + 2;
    g.left = slot->bitmap_left - 1;
    g.top = slot->bitmap_top + 1;
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* row = bm.pitch >= 0
                                     ? bm.buffer + r * bm.pitch
                                     : bm.buffer + (bm.rows - 1 - r) * static_cast<unsigned>(-bm.pitch);
      std::copy(row, row + bm.width, g.coverage.begin() + (r + 1) * g.width + 1);
    }
    return g;
  }

  // Blends a glyph whose padded top-left lands at (gx, gy), stretched, with
  // bilinear coverage (exact at scale 1 on whole pixels).
  static void blit(Bitmap& dst, const Glyph& g, double gx, double gy, double xs, double ys, Colour c,
                   std::uint32_t a8) {
    const double ex = gx + g.width * xs, ey = gy + g.height * ys;
    const int x0 = static_cast<int>(std::clamp(std::floor(std::min(gx, ex)), 0.0, double(dst.width())));
    const int x1 = static_cast<int>(std::clamp(std::ceil(std::max(gx, ex)), 0.0, double(dst.width())));
    const int y0 = static_cast<int>(std::clamp(std::floor(std::min(gy, ey)), 0.0, double(dst.height())));
    const int y1 = static_cast<int>(std::clamp(std::ceil(std::max(gy, ey)), 0.0, double(dst.height())));
    if (x1 <= x0 || y1 <= y0) return;
    const Rgba straight = rgba_from_colour(c, 255);
    const double umax = g.width - 1, vmax = g.height - 1;
    for (int j = y0; j < y1; ++j) {
      const double v = std::clamp((j + 0.5 - gy) / ys - 0.5, 0.0, vmax);
      const int iv = static_cast<int>(v * 256 + 0.5);
      const int r0 = std::min(iv >> 8, g.height - 2), fy = iv - (r0 << 8);
      const std::uint8_t* top = &g.coverage[static_cast<std::size_t>(r0) * g.width];
      const std::uint8_t* bot = top + g.width;
      std::uint32_t* out = dst.row(j);
      for (int i = x0; i < x1; ++i) {
        const double u = std::clamp((i + 0.5 - gx) / xs - 0.5, 0.0, umax);
        const int iu = static_cast<int>(u * 256 + 0.5);
        const int c0 = std::min(iu >> 8, g.width - 2), fx = iu - (c0 << 8);
        const std::uint32_t t = top[c0] * (256 - fx) + top[c0 + 1] * fx;
        const std::uint32_t b = bot[c0] * (256 - fx) + bot[c0 + 1] * fx;
        const std::uint32_t cov = (t * (256 - fy) + b * fy + (1u << 15)) >> 16;
        if (cov == 0) continue;
        const std::uint32_t a = mul255(cov, a8);
        const std::uint32_t src =
            (a << 24) | (mul255(straight.r, a) << 16) | (mul255(straight.g, a) << 8) | mul255(straight.b, a);
        const std::uint32_t d = out[i], through = 255 - a;
        std::uint32_t res = src;
        for (int shift = 0; shift < 32; shift += 8) res += mul255((d >> shift) & 0xFF, through) << shift;
        out[i] = res;
      }
    }
  }

  FT_Library m_lib;
  FT_Face m_face;
  int m_ascender = 0;
  int m_line_height = 1;
  // Drawing is const but fills the glyph cache; the lock keeps that safe.
  mutable std::mutex m_mutex;
  mutable std::unordered_map<char32_t, Glyph> m_glyphs;
  std::vector<FT_Byte> m_file;
};

}  // namespace

std::unique_ptr<Font> Font::from_bytes(std::vector<std::uint8_t> file, int pixel_size) {
  if (pixel_size <= 0 || file.empty()) return nullptr;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return nullptr;
  FT_Face face = nullptr;
  // FreeType reads the face from these bytes for as long as it lives: the font keeps them.
  std::vector<FT_Byte> bytes = std::move(file);
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return nullptr;
  }
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return nullptr;
  }
  return std::make_unique<FreeTypeFont>(lib, face, std::move(bytes));
}

}  // namespace render
