# Installs the build into a scratch prefix and checks that every file a desktop needs is there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kestrane bin/kestrane-cli share/applications/kestrane.desktop
        share/icons/hicolor/scalable/apps/kestrane.svg share/icons/hicolor/48x48/apps/kestrane.png
        share/icons/hicolor/128x128/apps/kestrane.png share/icons/hicolor/256x256/apps/kestrane.png)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/kestrane.desktop entry)
if(NOT entry MATCHES "Exec=kestrane" OR NOT entry MATCHES "Icon=kestrane" OR NOT entry MATCHES "Categories=Office;Utility;")
  message(FATAL_ERROR "the desktop entry lacks Exec, Icon or Categories")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "installed and found every file")
