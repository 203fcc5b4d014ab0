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

// Each side names the namespace of its window and of its services, and its own types.
#ifdef _WIN32
namespace window_side = platform::win32;
namespace services_side = platform::win32;
using Dialogs = platform::win32::FileDialogs;
using System = platform::win32::DesktopSystem;
// The Win32 window opens at the room's size.
inline constexpr double kScaleByScreen = 1;
#elif defined(__EMSCRIPTEN__)
namespace window_side = platform::web;
namespace services_side = platform::web;
using Dialogs = platform::web::WebDialogs;
using System = platform::web::WebSystem;
using platform::web::kScaleByScreen;
#else
namespace window_side = platform::sdl2;
namespace services_side = platform::desktop;
using Dialogs = platform::desktop::ZenityDialogs;
using System = platform::desktop::DesktopSystem;
using platform::sdl2::kScaleByScreen;
#endif

using services_side::last_dialog_folder;
using window_side::open_window;
using window_side::pump;
using window_side::set_window_icon;
#ifdef __EMSCRIPTEN__
// The page's animation frames pace the loop.
using platform::web::FramePacer;
// The page keeps no last work: the pictures it opens are kept for that visit
// only, so the next could not bring them back.
inline constexpr bool kKeepsWork = false;
#else
using platform::FramePacer;
// The window keeps the last work to offer it at the next start.
inline constexpr bool kKeepsWork = true;
#endif

}  // namespace app::desktop_backend
