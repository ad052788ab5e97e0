# What an install puts beside the programs: the man pages (compressed, as Debian keeps them), the shell
# completions where bash, zsh and fish look for them, the licence and the changelog in Debian's forms.

find_program(KESTRANE_GZIP gzip REQUIRED)

set(KESTRANE_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/man/kestrane-cli.1)
if(KESTRANE_BUILD_UI)
  list(APPEND KESTRANE_MAN_PAGES ${PROJECT_SOURCE_DIR}/docs/man/kestrane.1)
endif()
set(KESTRANE_COMPRESSED_MAN_PAGES)
foreach(page IN LISTS KESTRANE_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
  # -n leaves the name and time out of the header, so the same page compresses to the same bytes.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${KESTRANE_GZIP} -9 -n -c ${page} > ${compressed}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND KESTRANE_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(kestrane_man_pages ALL DEPENDS ${KESTRANE_COMPRESSED_MAN_PAGES})
install(FILES ${KESTRANE_COMPRESSED_MAN_PAGES} DESTINATION share/man/man1)

set(completions ${PROJECT_SOURCE_DIR}/res/completions)
install(FILES ${completions}/kestrane-cli.bash DESTINATION share/bash-completion/completions RENAME kestrane-cli)
install(FILES ${completions}/_kestrane-cli DESTINATION share/zsh/vendor-completions)
install(FILES ${completions}/kestrane-cli.fish DESTINATION share/fish/vendor_completions.d)

set(KESTRANE_MAINTAINER "The Kestrane developers <developers@kestrane.example>")
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${changelog} -DPACKAGE=kestrane
          -DMAINTAINER=${KESTRANE_MAINTAINER} -P ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake
  COMMAND ${KESTRANE_GZIP} -9 -n -f ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/debian_changelog.cmake
  VERBATIM)
add_custom_target(kestrane_changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}.gz DESTINATION share/doc/kestrane)
