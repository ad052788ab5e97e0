# Installs the build into a scratch prefix and checks that every file a desktop needs is there, and the man pages,
# the shell completions and the licence where man, bash, zsh, fish and Debian look for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kestrane bin/kestrane-cli share/applications/io.github.kestrane.Kestrane.desktop
        share/icons/hicolor/scalable/apps/kestrane.svg share/icons/hicolor/48x48/apps/kestrane.png
        share/icons/hicolor/128x128/apps/kestrane.png share/icons/hicolor/256x256/apps/kestrane.png
        share/man/man1/kestrane.1.gz share/man/man1/kestrane-cli.1.gz
        share/bash-completion/completions/kestrane-cli share/zsh/vendor-completions/_kestrane-cli
        share/fish/vendor_completions.d/kestrane-cli.fish share/doc/kestrane/copyright
        share/doc/kestrane/changelog.gz
        share/metainfo/io.github.kestrane.Kestrane.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/io.github.kestrane.Kestrane.desktop entry)
if(NOT entry MATCHES "Exec=kestrane" OR NOT entry MATCHES "Icon=kestrane" OR NOT entry MATCHES "Categories=Office;")
  message(FATAL_ERROR "the desktop entry lacks Exec, Icon or Categories")
endif()
file(READ ${PREFIX}/share/metainfo/io.github.kestrane.Kestrane.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<release version=\"${VERSION}\"" OR NOT metainfo MATCHES "io.github.kestrane.Kestrane.desktop")
  message(FATAL_ERROR "the metainfo lacks this version's release or the desktop entry's name")
endif()
# The man pages are compressed with gzip, as man reads them and Debian keeps them.
foreach(page kestrane kestrane-cli)
  file(READ ${PREFIX}/share/man/man1/${page}.1.gz magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "1f8b")
    message(FATAL_ERROR "share/man/man1/${page}.1.gz is not compressed with gzip")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and found every file")
