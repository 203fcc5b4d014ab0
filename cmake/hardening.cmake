# Debian's hardening flags in release builds: fortified string and memory
# functions, the stack protector, and read-only relocations bound at start
# (relro, now). dpkg-buildflags gives them as Debian builds its own packages;
# its optimisation and debug choices (-O2, -g) stay ours.
# (Emscripten's WebAssembly has no stack protector library; its sandbox checks memory itself.)
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT PICTAVINE_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "Release")
  find_program(PICTAVINE_DPKG_BUILDFLAGS dpkg-buildflags)
  if(PICTAVINE_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${PICTAVINE_DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O|g|ffile-prefix-map|fdebug-prefix-map)")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
      list(APPEND PICTAVINE_HARDENING_FLAGS ${flags})
    endforeach()
    message(STATUS "Hardening: ${PICTAVINE_HARDENING_FLAGS}")
  else()
    message(WARNING "dpkg-buildflags not found (Debian: dpkg-dev): building without Debian's hardening flags")
  endif()
endif()
