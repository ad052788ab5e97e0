# `make package`: kestrane_VERSION_ARCH.deb through CPack, with its dependencies read from the shared libraries
# the programs link (dpkg-shlibdeps) and its binaries stripped.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrane developers")
set(CPACK_PACKAGE_CONTACT ${KESTRANE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icons are SVG, drawn by Qt's svg image and icon plugins, which no library the program links names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "merge a manual split over many HTML pages into one HTML file
Kestrane turns a document that is split over many HTML pages into one HTML
file, so that a whole manual can be read, printed, searched, archived or
converted at once: from its contents page, along its Next chain, or from a
list of files. Links between the pages jump inside the merged file, and its
images and style sheets can go into it, so that it stands alone.
.
The package holds the window (kestrane) and the command line program
(kestrane-cli), with their man pages and completions for bash, zsh and fish.")

include(CPack)
