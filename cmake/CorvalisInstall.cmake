# The installation: the four programs and libhollowway side by side in <prefix>/lib/corvalis
# (qvclient finds libhollowway, applauncher and update-qv next to itself), qvclient also on the
# PATH as <prefix>/bin/qvclient, the settings templates in <prefix>/share/corvalis, the desktop's
# menu entry (which also registers Corvalis for magnet links and torrent files) and the icon.
#
# Two ways to install:
#   cmake --install build --prefix ~/.local     for one user, no root rights needed: the three
#       settings files are also put next to the programs and used there, as in the build folder
#       (settings already there are kept);
#   DESTDIR=stage cmake --install build --prefix /usr    staged for a package ("cpack"): the
#       programs' folder holds no settings, and each user's first start copies the templates
#       into the user's own folder (~/.local/share/Corvalis).

install(TARGETS qvclient update-qv applauncher RUNTIME DESTINATION "${CORVALIS_INSTALL_DIR}")
install(TARGETS hollowway LIBRARY DESTINATION "${CORVALIS_INSTALL_DIR}" NAMELINK_SKIP)

# The name on the PATH: a relative link, so a staged tree points the same way once unpacked.
file(RELATIVE_PATH corvalis_program_from_bin "/prefix/bin" "/prefix/${CORVALIS_INSTALL_DIR}/qvclient")
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK \"${corvalis_program_from_bin}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/qvclient\"
       SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/qvclient\")")

# The settings templates, read-only for every user.
install(FILES resources/config/user.conf resources/config/app.conf resources/config/clients.conf
        DESTINATION share/corvalis
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# For one user: the settings next to the programs. A reinstall never overwrites settings the
# user already has.
foreach(conf user.conf app.conf clients.conf)
  set(mode OWNER_READ OWNER_WRITE)
  if(NOT conf STREQUAL "user.conf")  # only user.conf holds credentials
    list(APPEND mode GROUP_READ WORLD_READ)
  endif()
  install(CODE "
    set(target \"\${CMAKE_INSTALL_PREFIX}/${CORVALIS_INSTALL_DIR}/${conf}\")
    if(NOT \"\$ENV{DESTDIR}\" STREQUAL \"\")
      # Staged for a package: the users' first starts copy the templates.
    elseif(EXISTS \"\${target}\")
      message(STATUS \"Keeping: \${target}\")
    else()
      file(INSTALL \"${PROJECT_SOURCE_DIR}/resources/config/${conf}\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CORVALIS_INSTALL_DIR}\"
           FILE_PERMISSIONS ${mode})
    endif()")
endforeach()

# The desktop's menu entry and the application icon in the hicolor theme, so that after
# "cmake --install build --prefix ~/.local" the menu lists Corvalis.
install(FILES resources/svg/appicon.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME corvalis.svg)
foreach(size IN LISTS CORVALIS_HICOLOR_SIZES)
  install(FILES "${CORVALIS_HICOLOR_DIR}/${size}/corvalis.png"
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "
  set(CORVALIS_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/resources/desktop/corvalis.desktop.in\")
  set(CORVALIS_PROGRAM_DIR \"${CORVALIS_INSTALL_DIR}\")
  set(CORVALIS_DESKTOP_STAGING \"${CMAKE_BINARY_DIR}/desktop-entry\")")
install(SCRIPT resources/cmake/InstallDesktopEntry.cmake)
