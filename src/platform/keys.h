#pragma once
// The program's key codes, shared by the window backends, the script runner,
// the components and the tests. Letters and digits are their upper-case
// character codes ('A' to 'Z', '0' to '9').

namespace keys {

inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;
inline constexpr int kShift = 16;  // either Shift key
inline constexpr int kCtrl = 17;   // either Ctrl key
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
inline constexpr int kEnd = 35;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
inline constexpr int kF1 = 112;  // opens the manual

// True for the codes the program knows.
constexpr bool known(int code) {
  return code == kBackspace || code == kEnter || code == kShift || code == kCtrl || code == kEscape ||
         code == kSpace || code == kEnd || (code >= kLeft && code <= kDown) || code == kF1 ||
         (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

// The code of a typed character: letters by their upper-case form.
constexpr int of_char(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  return static_cast<unsigned char>(c);
}

}  // namespace keys
