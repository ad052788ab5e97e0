# Installs the build into a scratch prefix and checks that every file a desktop needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kestrane bin/kestrane-cli share/applications/io.github.kestrane.Kestrane.desktop
        share/icons/hicolor/scalable/apps/kestrane.svg share/icons/hicolor/48x48/apps/kestrane.png
        share/icons/hicolor/128x128/apps/kestrane.png share/icons/hicolor/256x256/apps/kestrane.png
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
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and found every file")
