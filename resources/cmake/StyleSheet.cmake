# Build step: writes a style sheet with the palette's values put in.
cmake_minimum_required(VERSION 3.25)
#   cmake -DPALETTE=<palette.conf> -DIN=<sheet.qss> -DOUT=<generated.qss> -P StyleSheet.cmake
include("${CMAKE_CURRENT_LIST_DIR}/Palette.cmake")
corvalis_read_palette("${PALETTE}")
file(READ "${IN}" sheet)
corvalis_apply_palette(sheet "${IN}")
file(WRITE "${OUT}" "${sheet}")
