#pragma once
// Paths are UTF-8 text everywhere in the program. These make and read
// std::filesystem paths from that text, so that on Windows the system sees the
// same names in UTF-16 (spaces, accents and emoji included); on Linux a path's
// bytes pass through unchanged.

#include <filesystem>
#include <string>

namespace platform {

// ---- Paths and text -----------------------------------------------------------

// The path named by UTF-8 text.
std::filesystem::path path_of(const std::string& text);
// A path as UTF-8 text.
std::string text_of(const std::filesystem::path& path);
// The absolute form of a path's text (a relative one is read from the current
// folder), made from the wide name on Windows; the text itself when the system cannot say.
std::string absolute_text(const std::string& text);

// UTF-8 to UTF-16 and back; a malformed sequence becomes U+FFFD.
std::u16string utf16_of(const std::string& text);
std::string utf8_of(const std::u16string& text);

// ---- The program's own files --------------------------------------------------

// The folder that holds the running program ("" when the system does not say).
std::string program_folder();

}  // namespace platform
