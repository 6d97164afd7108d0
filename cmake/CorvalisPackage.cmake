# The Debian package, made from the installation above:
#
#   cmake --build build && (cd build && cpack -G DEB)
#
# gives build/corvalis_<version>_amd64.deb, installed to /usr with "dpkg -i" (or "apt install
# ./corvalis_….deb", which fetches what it depends on). The system's own triggers register the
# menu entry's MIME types and the icon once the files are unpacked.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvalis")
set(CPACK_PACKAGE_VENDOR "Corvalis")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send your torrent client's traffic through a private tunnel")
set(CPACK_PACKAGE_DESCRIPTION "Corvalis signs you in to the Corvalis service, opens an SSH tunnel \
to one of its servers and points a torrent client at it: an installed client, or its own \
built-in one. It lives in the tray, opens magnet links and torrent files, and can start when \
you log in.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Debugging symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Corvalis maintainers <maintainers@corvalis.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries the programs link, as dpkg-shlibdeps finds them; libhollowway is the package's
# own, in its private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CPACK_PACKAGING_INSTALL_PREFIX}/${CORVALIS_INSTALL_DIR}")
# The programs it starts: the tunnel's ssh, ping and ps for the servers and clients, the
# desktop's tools for default applications and browser pages; Qt's platform plugins.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "openssh-client, iputils-ping, procps, xdg-utils, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, hicolor-icon-theme")

include(CPack)
