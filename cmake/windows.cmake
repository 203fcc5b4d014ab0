# The Windows program, cross-built with cmake/mingw-w64-x86_64.cmake:
#  - the picture and font libraries, cross-built static from Debian's sources by
#    scripts/windows_deps.sh into PICTAVINE_WIN_DEPS, under the target names the
#    Linux build gets from pkg-config and CMake's find modules;
#  - the Win32 backend's system libraries;
#  - GoogleTest built from Debian's sources, the tests run under Wine;
#  - the screen-drawing library pictavine-screen.dll;
#  - pictavine.exe (a GUI-subsystem program, stripped) with its data (the font and
#    the demo), the library beside it, the licence notices, and a ZIP of them.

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
# the real window and dialogs under Wine. The Debian package's manual page and
# the README's screenshot are Linux's too.
set(PICTAVINE_LINUX_ONLY_TESTS
    "tests/(platform/library|platform/sdl2_window|platform/desktop/desktop_services|platform/atomic_file|app/window_[a-z_]+|app/program|app/batch_run|app/drawing_surface|app/recorder|packaging/[a-z_]+)_test\\.cpp$")

# GoogleTest from Debian's libgtest-dev sources, built for Windows with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "")
set(BUILD_GMOCK OFF CACHE BOOL "")
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# The program's data, beside the programs as in the ZIP: Windows has no DejaVu Sans.
set(PICTAVINE_WIN_DATA /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "${CMAKE_SOURCE_DIR}/assets/demo.script"
                       "${CMAKE_SOURCE_DIR}/assets/def_pic.png")
file(COPY ${PICTAVINE_WIN_DATA} DESTINATION "${CMAKE_BINARY_DIR}")

# The Windows API in its UTF-16 form for every floor (not for GoogleTest above).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Called once the floors exist: their system libraries, and the screen-drawing library.
function(pictavine_windows_backend)
  target_link_libraries(platform PRIVATE user32 gdi32 shell32 ole32 uuid)
  target_link_libraries(win32 PRIVATE user32 gdi32 shell32 ole32 uuid)
  # The screen-drawing library, loaded by file name from beside the program
  # (no "lib" prefix: Windows programs look for pictavine-screen.dll).
  pictavine_include_root(screen platform/screen FILES_OF platform)
  add_library(screen SHARED src/platform/screen/screen_front.cpp src/platform/screen/win32_screen.cpp
                            src/platform/regular_file.cpp)
  set_target_properties(screen PROPERTIES OUTPUT_NAME pictavine-screen PREFIX "" CXX_VISIBILITY_PRESET hidden
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  target_include_directories(screen PRIVATE ${FLOOR_ROOTS}/screen)
  target_compile_options(screen PRIVATE ${WARN})
  target_link_libraries(screen PRIVATE user32 gdi32 Threads::Threads)
  # For scripts/wine_window_test.sh: one line drawn with the library, then cleared.
  add_executable(pictavine_screen_line tests/wine/screen_line.cpp)
  set_target_properties(pictavine_screen_line PROPERTIES OUTPUT_NAME screen_line)
  target_compile_options(pictavine_screen_line PRIVATE ${WARN})
  add_dependencies(pictavine_screen_line screen)
endfunction()

# Release binaries are stripped; what a crash report needs stays beside them
# in the build folder (NAME.debug, linked by .gnu_debuglink), out of the ZIP.
find_program(PICTAVINE_WIN_OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)
function(pictavine_strip_keeping_debug target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${PICTAVINE_WIN_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                             $<TARGET_FILE_NAME:${target}>.debug
                     COMMAND ${PICTAVINE_WIN_OBJCOPY} --strip-all
                             --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
                     WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
                     COMMENT "Stripping ${target}, its debug data kept beside it" VERBATIM)
endfunction()

# The licence notices of what is linked into the programs: the libraries built
# from Debian's sources (written by scripts/windows_deps.sh from those very
# source trees), and Debian's copyright files of the ready-made parts linked
# statically: zlib, the mingw-w64 runtime and winpthreads, and GCC's runtime
# (libstdc++, libgcc).
set(PICTAVINE_WIN_LICENSES
    "${PICTAVINE_WIN_DEPS}/licenses/libspng.txt" "${PICTAVINE_WIN_DEPS}/licenses/libjpeg-turbo.txt"
    "${PICTAVINE_WIN_DEPS}/licenses/giflib.txt" "${PICTAVINE_WIN_DEPS}/licenses/freetype.txt")
foreach(f ${PICTAVINE_WIN_LICENSES})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "No licence notice ${f}: run scripts/windows_deps.sh again")
  endif()
endforeach()

# Run once the whole tree is read, when the programs exist.
function(pictavine_windows_package)
  # A Windows program: started from Explorer no console opens beside it, and
  # from a console it attaches to it (platform/console_win32.h).
  set_target_properties(pictavine PROPERTIES WIN32_EXECUTABLE ON)
  add_dependencies(pictavine screen)
  pictavine_strip_keeping_debug(pictavine)
  pictavine_strip_keeping_debug(screen)
  install(TARGETS pictavine RUNTIME DESTINATION .)
  install(FILES "$<TARGET_FILE:screen>" DESTINATION .)
  install(FILES ${PICTAVINE_WIN_DATA} DESTINATION .)
  install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME DejaVuSans-LICENSE.txt)
  install(FILES ${PICTAVINE_WIN_LICENSES} DESTINATION licenses)
  install(FILES /usr/share/doc/libz-mingw-w64-dev/copyright DESTINATION licenses RENAME zlib.txt)
  install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenses RENAME mingw-w64-runtime.txt)
  install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses RENAME gcc-runtime.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "pictavine-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
endfunction()
cmake_language(DEFER CALL pictavine_windows_package)
