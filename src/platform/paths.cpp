/*
 * Converts between the program's UTF-8 text and std::filesystem paths, and finds the running
 * program's folder. On Windows path_of() and text_of() go through utf16_of() and utf8_of();
 * elsewhere they hand the bytes over directly. Both converters replace malformed input and carry
 * on, so such text does not survive a round trip.
 */
#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <vector>

namespace platform {

// ---- Paths and text -----------------------------------------------------------

#ifdef _WIN32
// A std::string path would be read in the ANSI code page, which cannot hold
// most names; wchar_t is UTF-16 here.
std::filesystem::path path_of(const std::string& text) {
  std::u16string wide = utf16_of(text);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string text_of(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  return utf8_of(std::u16string(wide.begin(), wide.end()));
}
#else
std::filesystem::path path_of(const std::string& text) { return std::filesystem::path(text); }
std::string text_of(const std::filesystem::path& path) { return path.string(); }
#endif

std::string absolute_text(const std::string& text) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(path_of(text), ec);
  // On failure the caller gets its own text back, which may still be relative.
  return ec ? text : text_of(p);
}

std::u16string utf16_of(const std::string& text) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    // The sequence's length and its first bits; continuation bytes add six bits each.
    int extra = 0;
    // `least` is the smallest code point that needs this length. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    char32_t cp = 0, least = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c < 0xE0) {
      extra = 1, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c < 0xF0) {
      extra = 2, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c < 0xF5) {
      extra = 3, cp = c & 0x07, least = 0x10000;
    } else {
      // Stray continuation bytes, C0, C1 and F5 upwards cannot start a sequence; each costs one
      // byte and gives one U+FFFD.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Stops at the first byte that does not continue the sequence. E2 82 AC goes from 2 to 0x82 to
    // 0x20AC.
    for (; j < n && j <= i + static_cast<std::size_t>(extra) && (s[j] & 0xC0) == 0x80; ++j)
      cp = (cp << 6) | (s[j] & 0x3F);
    // Short, overlong, surrogate or out-of-range sequences are malformed.
    if (j != i + 1 + static_cast<std::size_t>(extra) || cp < least || (cp >= 0xD800 && cp < 0xE000) ||
        cp > 0x10FFFF) {
      out.push_back(u'\uFFFD');
      // Resumes at the byte that broke the sequence, so E2 82 41 gives one U+FFFD and then 'A'.
      i = j > i + 1 ? j : i + 1;
      continue;
    }
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i = j;
  }
  return out;
}

std::string utf8_of(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Reverses the split in utf16_of(): D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // second unit is consumed here as well.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // U+1F600 becomes F0 9F 98 80.
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// ---- The program's own files --------------------------------------------------

std::string program_folder() {
#ifdef _WIN32
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    // A result equal to the buffer's size means the name was cut off, so the loop doubles the
    // buffer and asks again.
    if (n < buf.size()) return text_of(std::filesystem::path(std::wstring(buf.data(), n)).parent_path());
    buf.resize(buf.size() * 2);
  }
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? "" : text_of(exe.parent_path());
#endif
}

}  // namespace platform
