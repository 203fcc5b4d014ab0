# Cross-building the Windows program with Debian's mingw-w64 (the -posix
# compilers, whose threads std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PICTAVINE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PICTAVINE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PICTAVINE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PICTAVINE_MINGW}-windres)
set(CMAKE_AR ${PICTAVINE_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PICTAVINE_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the mingw root and from the folder the
# cross-built dependencies were installed into; programs from the build machine.
# The environment carries that folder so that CMake's own test projects see it too.
set(CMAKE_FIND_ROOT_PATH /usr/${PICTAVINE_MINGW} $ENV{PICTAVINE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: the program needs no DLL of the compiler's (libstdc++, libgcc, winpthread).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
