# The program built with Emscripten (scripts/build_web.sh):
#  - the picture and font libraries, built static from Debian's sources by
#    scripts/web_deps.sh into PICTAVINE_WEB_DEPS, under the target names the
#    Linux build gets from pkg-config and CMake's find modules;
#  - pictavine-node.js: the program under node with the real file system, for
#    scripted runs, and the tests run under node the same way;
#  - pictavine.js (pictavine-mt.js with PICTAVINE_WEB_THREADS): the program
#    for the page, with its data, the web backend in src/platform/web/.

option(PICTAVINE_WEB_THREADS "A thread pool (the page must be cross-origin isolated)" OFF)
set(PICTAVINE_WEB_DEPS "$ENV{PICTAVINE_WEB_DEPS}" CACHE PATH "The libraries built with Emscripten")
set(PICTAVINE_WEB_LIBS "${PICTAVINE_WEB_DEPS}")
if(NOT EXISTS "${PICTAVINE_WEB_LIBS}/lib/libspng_static.a")
  message(FATAL_ERROR "No web libraries in '${PICTAVINE_WEB_LIBS}': run scripts/build_web.sh")
endif()

function(pictavine_static_library name file include)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${file}" INTERFACE_INCLUDE_DIRECTORIES "${include}")
endfunction()
set(lib "${PICTAVINE_WEB_LIBS}/lib")
set(inc "${PICTAVINE_WEB_LIBS}/include")
pictavine_static_library(ZLIB::ZLIB "${lib}/libz.a" "${inc}")
pictavine_static_library(PkgConfig::SPNG "${lib}/libspng_static.a" "${inc}")
set_target_properties(PkgConfig::SPNG PROPERTIES INTERFACE_COMPILE_DEFINITIONS SPNG_STATIC
                                                 INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
pictavine_static_library(PkgConfig::FREETYPE "${lib}/libfreetype.a" "${inc}/freetype2")
set_target_properties(PkgConfig::FREETYPE PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
pictavine_static_library(JPEG::JPEG "${lib}/libjpeg.a" "${inc}")
pictavine_static_library(GIF::GIF "${lib}/libgif.a" "${inc}")

# Everything is built with WebAssembly SIMD and with C++ exceptions caught
# (scripts and the colorizer catch them); with threads, with shared memory.
set(PICTAVINE_WEB_FLAGS -msimd128 -fexceptions)
if(PICTAVINE_WEB_THREADS)
  list(APPEND PICTAVINE_WEB_FLAGS -pthread)
endif()
add_compile_options(${PICTAVINE_WEB_FLAGS})
add_link_options(${PICTAVINE_WEB_FLAGS} -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=1MB)
set(THREADS_PREFER_PTHREAD_FLAG ON)
add_library(Threads::Threads INTERFACE IMPORTED)

# The tests run under node, with the real file system. Emscripten's own
# emulator setting passes a flag this node refuses, and node's fetch would
# meet a file path where the loader expects an address.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch)
# They link without the size and speed passes over the whole module, which
# take most of a link (about 40 s each); the objects are as optimised as the page's.
set(PICTAVINE_NODE_LINK -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -O1)
if(PICTAVINE_WEB_THREADS)
  # Workers for the pool, made before the program needs them.
  list(APPEND PICTAVINE_NODE_LINK -sPTHREAD_POOL_SIZE=8)
endif()

# Tests that need what node's build cannot have, each for its reason:
#  - platform/sdl2_window, app/window_*: the SDL2 window under Xvfb;
#  - platform/screen_library: the X11 screen-drawing library, which a page
#    cannot load (platform/web/library.cpp says so instead);
#  - platform/desktop/desktop_services: the Linux desktop's dialogs, zenity and
#    kdialog started as processes (the page's pickers are tested in Chromium);
#  - app/program, app/batch_run: the real program started as a process, and for
#    batches a terminal (pty) and Ctrl+C; scripts/test_web.sh checks the node
#    program's command line, exit codes and workdir instead;
#  - app/drawing_surface: the program started in the X window under Xvfb;
#  - app/replay_command: the replay command read back by /bin/sh and cmd.
# Parts of other tests that fork, kill a run or make FIFOs and device nodes
# are left out under node beside them.
set(PICTAVINE_LINUX_ONLY_TESTS
    "tests/(platform/sdl2_window|platform/desktop/desktop_services|platform/screen_library|app/window_[a-z_]+|app/program|app/drawing_surface|app/replay_command|app/batch_run)_test\\.cpp$")

# GoogleTest from Debian's libgtest-dev sources, built with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "")
set(BUILD_GMOCK OFF CACHE BOOL "")
set(gtest_disable_pthreads ON CACHE BOOL "")
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# The page's program: the browser's file system kept in IndexedDB, the font
# and the starting picture where the program looks for them, and Asyncify,
# so the frame loop and the pickers wait as they do on the desktop while the
# page goes on running.
set(PICTAVINE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(PICTAVINE_PAGE_LINK
    -sENVIRONMENT=web,worker -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072 -lidbfs.js -sFORCE_FILESYSTEM=1
    "-sEXPORTED_RUNTIME_METHODS=[FS,IDBFS,addRunDependency,removeRunDependency]"
    "--preload-file=${PICTAVINE_FONT}@${PICTAVINE_FONT}"
    "--preload-file=${CMAKE_SOURCE_DIR}/assets/def_pic.png@${CMAKE_SOURCE_DIR}/assets/def_pic.png")
if(PICTAVINE_WEB_THREADS)
  # One worker per processor the page reports, made while the page loads:
  # workers started later would only start once the program waits.
  list(APPEND PICTAVINE_PAGE_LINK "-sPTHREAD_POOL_SIZE=Math.min(navigator.hardwareConcurrency||1,16)")
  set(PICTAVINE_PAGE_NAME pictavine-mt)
else()
  set(PICTAVINE_PAGE_NAME pictavine)
endif()

# Run once the whole tree is read, when the programs exist: the node program
# the tests start is `pictavine`; the page's program is built from the same objects.
function(pictavine_web_programs)
  set_target_properties(pictavine PROPERTIES OUTPUT_NAME pictavine-node SUFFIX .js)
  target_link_options(pictavine PRIVATE ${PICTAVINE_NODE_LINK})
  target_link_options(pictavine_tests PRIVATE ${PICTAVINE_NODE_LINK})
  set_target_properties(pictavine_tests PROPERTIES SUFFIX .js)
  # The manual page made from the README is plain text work: its tests run here too.
  add_library(pictavine_manpage STATIC packaging/manpage.cpp)
  target_include_directories(pictavine_manpage PUBLIC packaging)
  target_compile_options(pictavine_manpage PRIVATE ${WARN})
  target_link_libraries(pictavine_tests PRIVATE pictavine_manpage)

  add_executable(pictavine_page src/app/main.cpp)
  target_compile_options(pictavine_page PRIVATE ${WARN})
  target_link_libraries(pictavine_page PRIVATE app platform render)
  target_link_options(pictavine_page PRIVATE ${PICTAVINE_PAGE_LINK})
  set_target_properties(pictavine_page PROPERTIES OUTPUT_NAME ${PICTAVINE_PAGE_NAME} SUFFIX .js)

  # The icon, drawn by the program's own art code under node, for the web app manifest.
  add_executable(pictavine_make_icons packaging/make_icons.cpp)
  target_compile_options(pictavine_make_icons PRIVATE ${WARN})
  target_link_libraries(pictavine_make_icons PRIVATE pictavine_floors)
  target_link_options(pictavine_make_icons PRIVATE ${PICTAVINE_NODE_LINK})
  set_target_properties(pictavine_make_icons PROPERTIES SUFFIX .js)
endfunction()
cmake_language(DEFER CALL pictavine_web_programs)
