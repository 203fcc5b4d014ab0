/*
 * Converts between UTF-8 and wchar_t strings by way of char16_t, one unit at a time, and words
 * system error codes with the same conversion.
 */
#include "platform/text_win32.h"

#include "platform/paths.h"

namespace platform::win32 {

std::wstring wide(const std::string& utf8) {
  std::u16string u = utf16_of(utf8);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const std::wstring& utf16) { return utf8_of(std::u16string(utf16.begin(), utf16.end())); }

std::string message_of(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast; LocalFree()
  // releases it after the copy.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
    w.pop_back();
  return narrow(w);
}

}  // namespace platform::win32
