# The Debian package's own files, beside what the top-level install() lines put
# in place: the manual page made from the README, the copyright file and the
# changelog, binaries without build notes, and the package's metadata that
# lintian checks. Included where the CPack settings are made, before include(CPack).

# ---- The manual page, made from the README (packaging/manpage.h) ----
add_library(pictavine_manpage STATIC packaging/manpage.cpp)
target_include_directories(pictavine_manpage PUBLIC packaging)
target_compile_options(pictavine_manpage PRIVATE ${WARN})
add_executable(pictavine_make_manpage packaging/make_manpage.cpp)
target_compile_options(pictavine_make_manpage PRIVATE ${WARN})
target_link_libraries(pictavine_make_manpage PRIVATE pictavine_manpage)
if(TARGET pictavine_tests)
  target_link_libraries(pictavine_tests PRIVATE pictavine_manpage)
endif()

# The release's version and date come from the changelog; the program's version must be its newest entry.
file(STRINGS packaging/changelog PICTAVINE_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]*)\\)" _ "${PICTAVINE_CHANGELOG_TOP}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is ${CMAKE_MATCH_1}, the program is ${PROJECT_VERSION}")
endif()
file(STRINGS packaging/changelog PICTAVINE_CHANGELOG_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z]+) ([0-9]+) " _ "${PICTAVINE_CHANGELOG_TRAILER}")
set(PICTAVINE_RELEASE_DATE "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3}")
set(PICTAVINE_BUGS_URL "${CPACK_PACKAGE_HOMEPAGE_URL}/issues")

find_program(PICTAVINE_GZIP gzip REQUIRED)
set(PICTAVINE_MANPAGE ${CMAKE_BINARY_DIR}/pictavine.1)
# gzip -9n: the smallest file, without a name or time stamp, as Debian wants its pages.
add_custom_command(OUTPUT ${PICTAVINE_MANPAGE}.gz
                   COMMAND pictavine_make_manpage ${CMAKE_SOURCE_DIR}/README.md ${PICTAVINE_MANPAGE}
                           ${PROJECT_VERSION} ${PICTAVINE_RELEASE_DATE} ${CPACK_PACKAGE_HOMEPAGE_URL}
                           ${PICTAVINE_BUGS_URL}
                   COMMAND ${PICTAVINE_GZIP} -9nfk ${PICTAVINE_MANPAGE}
                   DEPENDS pictavine_make_manpage ${CMAKE_SOURCE_DIR}/README.md
                   COMMENT "Making the manual page from the README" VERBATIM)
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/changelog COPYONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
                   COMMAND ${PICTAVINE_GZIP} -9nfk ${CMAKE_BINARY_DIR}/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(pictavine_docs ALL DEPENDS ${PICTAVINE_MANPAGE}.gz ${CMAKE_BINARY_DIR}/changelog.gz)

install(FILES ${PICTAVINE_MANPAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A native package: its changelog is changelog.gz, its copyright file uncompressed.
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The compiler's notes (.comment) are no use in an installed binary; the package strips the rest.
find_program(PICTAVINE_OBJCOPY NAMES objcopy)
if(PICTAVINE_OBJCOPY)
  install(CODE "
    foreach(f bin/pictavine lib/pictavine/libpictavine-screen.so)
      set(p \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\")
      if(EXISTS \"\${p}\")
        execute_process(COMMAND \"${PICTAVINE_OBJCOPY}\" --remove-section=.comment \"\${p}\" RESULT_VARIABLE r)
        if(r)
          message(FATAL_ERROR \"could not strip \${p}\")
        endif()
      endif()
    endforeach()")
endif()

# Package metadata that lintian reads.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
