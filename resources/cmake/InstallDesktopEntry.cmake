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
set(EXEC "\"${argument}\" %f")
string(REPLACE "\\" "\\\\" TRYEXEC "${program}")

file(READ "${CORVALIS_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@EXEC@" "${EXEC}" entry "${entry}")
string(REPLACE "@TRYEXEC@" "${TRYEXEC}" entry "${entry}")
set(staged "${CORVALIS_DESKTOP_STAGING}/corvalis.desktop")
file(WRITE "${staged}" "${entry}")
# file(INSTALL) adds DESTDIR by itself and records the file in install_manifest.txt.
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
