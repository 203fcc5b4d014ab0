#include "platform/console_win32.h"

#include <windows.h>

#include <cstdio>

namespace platform::win32 {

namespace {

// A GUI program started from a console has no standard handles of its own;
// one started with its output redirected has them and keeps them.
bool leads_nowhere(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
  const bool out = leads_nowhere(STD_OUTPUT_HANDLE), err = leads_nowhere(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console, no output
  // The C streams, and std::cout and std::cerr with them (they are synchronised with stdio).
  FILE* ignored = nullptr;
  if (out) freopen_s(&ignored, "CONOUT$", "w", stdout);
  if (err) freopen_s(&ignored, "CONOUT$", "w", stderr);
}

}  // namespace platform::win32
