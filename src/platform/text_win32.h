#pragma once
// Text at the Windows API boundary: the program's UTF-8 strings as the
// wchar_t (UTF-16) strings every W function takes, and system messages.

#include <windows.h>

#include <string>

namespace platform::win32 {

// UTF-8 to UTF-16 for a W function, and back.
std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
// The system's words for an error code, in UTF-8.
std::string message_of(DWORD code);

}  // namespace platform::win32
