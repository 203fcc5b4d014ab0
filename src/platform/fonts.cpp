#include "platform/fonts.h"

#include <filesystem>

#include "platform/paths.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

// Font files are a few megabytes; a larger "font" is no font of ours.
constexpr std::uint64_t kLargestFontFile = 64ull << 20;

}  // namespace

std::string default_font_path() {
#ifdef _WIN32
  // Windows has no DejaVu Sans of its own: the program brings it along.
  const std::string beside = program_folder() + "\\DejaVuSans.ttf";
  std::error_code ec;
  return std::filesystem::is_regular_file(path_of(beside), ec) ? beside : "";
#else
  static const char* const kCandidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
  };
  std::error_code ec;
  for (const char* p : kCandidates)
    if (std::filesystem::is_regular_file(p, ec)) return p;
  return "";
#endif
}

std::unique_ptr<render::Font> load_font(const std::string& path, int pixel_size) {
  // Read through the UTF-16 name on Windows; FreeType gets the bytes.
  std::optional<std::vector<std::uint8_t>> bytes = read_regular_file(path_of(path), kLargestFontFile);
  if (!bytes) return nullptr;
  return render::Font::from_bytes(std::move(*bytes), pixel_size);
}

std::shared_ptr<const render::Font> default_font() {
  static const std::shared_ptr<const render::Font> font = [] {
    const std::string path = default_font_path();
    return path.empty() ? nullptr
                        : std::shared_ptr<const render::Font>(load_font(path, render::kDefaultPixelSize));
  }();
  return font;
}

}  // namespace platform
