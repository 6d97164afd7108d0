# Install step: writes the desktop menu entry, naming the installed qvclient by the prefix
# given at install time ("cmake --install build --prefix ~/.local" included).
# Set before this runs: CORVALIS_DESKTOP_TEMPLATE, CORVALIS_PROGRAM_DIR (below the prefix) and
# CORVALIS_DESKTOP_STAGING (a folder of the build tree, where install_manifest.txt goes too).

# The install script runs under old policies, which would expand the @NAME@ below themselves.
cmake_policy(VERSION 3.25)

set(program "${CMAKE_INSTALL_PREFIX}/${CORVALIS_PROGRAM_DIR}/qvclient")
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a line break")
endif()

# Values of a desktop entry are unescaped twice: first as key-file strings ("\\" stands for
# one backslash), then Exec as a command line, where a quoted argument escapes ", `, $ and \
# with a backslash and "%" starts a field code unless doubled.
string(REPLACE "\\" "\\\\" argument "${program}")
string(REPLACE "\"" "\\\"" argument "${argument}")
string(REPLACE "`" "\\`" argument "${argument}")
string(REPLACE "$" "\\$" argument "${argument}")
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "%" "%%" argument "${argument}")
# %U: the desktop hands over files as file:// URLs, and magnet links as they are.
set(EXEC "\"${argument}\" %U")
string(REPLACE "\\" "\\\\" TRYEXEC "${program}")

file(READ "${CORVALIS_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@EXEC@" "${EXEC}" entry "${entry}")
string(REPLACE "@TRYEXEC@" "${TRYEXEC}" entry "${entry}")
set(staged "${CORVALIS_DESKTOP_STAGING}/corvalis.desktop")
file(WRITE "${staged}" "${entry}")
# file(INSTALL) adds DESTDIR by itself and records the file in install_manifest.txt.
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The desktop learns the types the entry opens from the folder's cache. A staged install
# leaves that to the system it is unpacked on (a Debian package's trigger runs the same tool).
if("$ENV{DESTDIR}" STREQUAL "")
  find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
  if(UPDATE_DESKTOP_DATABASE)
    execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${CMAKE_INSTALL_PREFIX}/share/applications"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(WARNING "update-desktop-database failed; the desktop may not offer Corvalis for "
                      "magnet links and torrent files until it runs")
    endif()
  else()
    message(STATUS "update-desktop-database (desktop-file-utils) not found: the desktop learns "
                   "of Corvalis's magnet links and torrent files when it next updates its cache")
  endif()
endif()
