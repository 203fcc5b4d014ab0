#include "platform/library.h"

// (open_library and the file's name are each system's own: library_posix.cpp, library_win32.cpp.)

namespace platform {

ScreenLibrarySource installed_screen_library() {
  return {screen_library_file(), [](std::string* why) { return open_library(screen_library_file(), why); }};
}

}  // namespace platform
