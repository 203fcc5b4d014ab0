# The Windows program, cross-built with cmake/mingw-w64-x86_64.cmake:
#  - the picture and font libraries, cross-built static from Debian's sources by
#    scripts/windows_deps.sh into PICTAVINE_WIN_DEPS, under the target names the
#    Linux build gets from pkg-config and CMake's find modules;
#  - the Win32 backend's system libraries;
#  - GoogleTest built from Debian's sources, the tests run under Wine;
#  - the screen-drawing library pictavine-screen.dll;
#  - pictavine.exe with its data (the font and the demo) and the library beside it, and a ZIP of them.

set(PICTAVINE_WIN_DEPS "$ENV{PICTAVINE_WIN_DEPS}" CACHE PATH "The cross-built Windows libraries")
if(NOT EXISTS "${PICTAVINE_WIN_DEPS}/lib/libspng_static.a")
  message(FATAL_ERROR "No Windows libraries in '${PICTAVINE_WIN_DEPS}': run scripts/build_windows.sh")
endif()
set(PICTAVINE_MINGW_ROOT /usr/x86_64-w64-mingw32)

function(pictavine_static_library name file include)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${file}" INTERFACE_INCLUDE_DIRECTORIES "${include}")
endfunction()

pictavine_static_library(ZLIB::ZLIB "${PICTAVINE_MINGW_ROOT}/lib/libz.a" "${PICTAVINE_MINGW_ROOT}/include")
pictavine_static_library(PkgConfig::SPNG "${PICTAVINE_WIN_DEPS}/lib/libspng_static.a" "${PICTAVINE_WIN_DEPS}/include")
set_target_properties(PkgConfig::SPNG PROPERTIES INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
                                                 INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
pictavine_static_library(PkgConfig::FREETYPE "${PICTAVINE_WIN_DEPS}/lib/libfreetype.a"
                         "${PICTAVINE_WIN_DEPS}/include/freetype2")
set_target_properties(PkgConfig::FREETYPE PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
pictavine_static_library(JPEG::JPEG "${PICTAVINE_WIN_DEPS}/lib/libjpeg.a" "${PICTAVINE_WIN_DEPS}/include")
pictavine_static_library(GIF::GIF "${PICTAVINE_WIN_DEPS}/lib/libgif.a" "${PICTAVINE_WIN_DEPS}/include")
find_package(Threads REQUIRED)

# The tests run through Wine, headless: WINEPREFIX and WINEDEBUG come from the caller.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Tests that need what only Linux has: Xvfb and the SDL2 window, zenity,
# fork and posix_spawn, FIFOs and device files; recorded runs are written from
# the SDL2 window and tested there. scripts/test_windows.sh covers
# the real window and dialogs under Wine.
set(PICTAVINE_LINUX_ONLY_TESTS
    "tests/(platform/sdl2_window|platform/desktop/desktop_services|platform/atomic_file|app/window_[a-z_]+|app/program|app/batch_run|app/drawing_surface|app/recorder)_test\\.cpp$")

# GoogleTest from Debian's libgtest-dev sources, built for Windows with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "")
set(BUILD_GMOCK OFF CACHE BOOL "")
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# The program's data, beside the programs as in the ZIP: Windows has no DejaVu Sans.
set(PICTAVINE_WIN_DATA /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "${CMAKE_SOURCE_DIR}/assets/demo.script"
                       "${CMAKE_SOURCE_DIR}/assets/def_pic.png")
file(COPY ${PICTAVINE_WIN_DATA} DESTINATION "${CMAKE_BINARY_DIR}")

# Called where Linux builds the SDL2 backend: the Win32 one is part of the core,
# which then needs these system libraries.
function(pictavine_windows_backend)
  target_link_libraries(pictavine_core PUBLIC user32 gdi32 shell32 ole32 uuid)
  target_compile_definitions(pictavine_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                   _WIN32_WINNT=0x0A00)
  # The screen-drawing library, loaded by file name from beside the program
  # (no "lib" prefix: Windows programs look for pictavine-screen.dll).
  add_library(pictavine_screen SHARED src/platform/screen/win32_screen.cpp)
  set_target_properties(pictavine_screen PROPERTIES OUTPUT_NAME pictavine-screen PREFIX "" CXX_VISIBILITY_PRESET hidden
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(pictavine_screen PRIVATE src)
  target_compile_options(pictavine_screen PRIVATE ${WARN})
  target_compile_definitions(pictavine_screen PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_libraries(pictavine_screen PRIVATE user32 gdi32 Threads::Threads)
  # For scripts/wine_window_test.sh: one line drawn with the library, then cleared.
  add_executable(pictavine_screen_line scripts/wine_screen_line.cpp)
  set_target_properties(pictavine_screen_line PROPERTIES OUTPUT_NAME screen_line)
  target_compile_options(pictavine_screen_line PRIVATE ${WARN})
  target_compile_definitions(pictavine_screen_line PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  add_dependencies(pictavine_screen_line pictavine_screen)
endfunction()

# Run once the whole tree is read, when the programs exist.
function(pictavine_windows_package)
  set_target_properties(pictavine PROPERTIES WIN32_EXECUTABLE OFF)
  add_dependencies(pictavine pictavine_screen)
  install(TARGETS pictavine RUNTIME DESTINATION .)
  install(FILES "$<TARGET_FILE:pictavine_screen>" DESTINATION .)
  install(FILES ${PICTAVINE_WIN_DATA} DESTINATION .)
  install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME DejaVuSans-LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "pictavine-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
endfunction()
cmake_language(DEFER CALL pictavine_windows_package)
