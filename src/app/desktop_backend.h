#pragma once
// The desktop backend of the system the program was built for: the Win32
// window and services on Windows, the page's canvas and the browser's
// services in a browser, the SDL2 window and the Linux desktop services
// elsewhere. Every side offers the same names.

#include "platform/frame_pacer.h"

#ifdef _WIN32
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_window.h"
#elif defined(__EMSCRIPTEN__)
#include "platform/web/web_services.h"
#include "platform/web/web_window.h"
#else
#include "platform/desktop/desktop_services.h"
#include "platform/sdl2/sdl_window.h"
#endif

namespace app::desktop_backend {

#ifdef _WIN32
using platform::win32::last_dialog_folder;
// The Win32 window opens at the room's size.
inline constexpr double kScaleByScreen = 1;
using platform::win32::open_window;
using platform::win32::pump;
using platform::win32::set_window_icon;
using Dialogs = platform::win32::FileDialogs;
using System = platform::win32::DesktopSystem;
using platform::FramePacer;
// The window keeps the last work to offer it at the next start.
inline constexpr bool kKeepsWork = true;
#elif defined(__EMSCRIPTEN__)
using platform::web::kScaleByScreen;
using platform::web::last_dialog_folder;
using platform::web::open_window;
using platform::web::pump;
using platform::web::set_window_icon;
using Dialogs = platform::web::WebDialogs;
using System = platform::web::WebSystem;
// The page's animation frames pace the loop.
using platform::web::FramePacer;
// The page keeps no last work: the pictures it opens are kept for that visit
// only, so the next could not bring them back.
inline constexpr bool kKeepsWork = false;
#else
using platform::desktop::last_dialog_folder;
using platform::sdl2::kScaleByScreen;
using platform::sdl2::open_window;
using platform::sdl2::pump;
using platform::sdl2::set_window_icon;
using Dialogs = platform::desktop::ZenityDialogs;
using System = platform::desktop::DesktopSystem;
using platform::FramePacer;
inline constexpr bool kKeepsWork = true;
#endif

}  // namespace app::desktop_backend
