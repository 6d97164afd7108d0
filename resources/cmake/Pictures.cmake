# Pictures: SVG drawings rendered to PNG at build time by corvalis_svgrender.
#
# corvalis_picture(<resource> SVG <drawing.svg> SIZE <W>x<H> [MAP <from>=<to>...] [NO_2X])
#   Draws svg/<drawing.svg> as the resource <resource> (a .png path inside the resources,
#   e.g. qss/images/clientform/add_h.png) at W x H pixels, and at twice that size as
#   <name>@2x.png, which Qt picks by itself on high-density screens. MAP swaps palette colours
#   by name (accent=ink_faint) before drawing; that is how one drawing gives its hover,
#   disabled and checked variants.
# corvalis_render_file(<file> SVG <drawing.svg> SIZE <W>x<H>)
#   Draws a file outside the resources (the desktop's icon sizes).
#
# corvalis_picture records what it makes in global properties, read by the resource file and
# the tests.

set(CORVALIS_PICTURE_DIR "${CMAKE_CURRENT_BINARY_DIR}/pictures")

function(_corvalis_render svg maps)  # ARGN: <file>=<W>x<H>...; sets "outputs" in the caller
  set(svg_path "${CMAKE_CURRENT_SOURCE_DIR}/svg/${svg}")
  if(NOT EXISTS "${svg_path}")
    message(FATAL_ERROR "No drawing svg/${svg}")
  endif()
  set(args "")
  foreach(map IN LISTS maps)
    if(NOT map MATCHES "^([a-z0-9_]+)=([a-z0-9_]+)$"
       OR NOT CMAKE_MATCH_1 IN_LIST CORVALIS_PALETTE_NAMES
       OR NOT CMAKE_MATCH_2 IN_LIST CORVALIS_PALETTE_NAMES)
      message(FATAL_ERROR "MAP ${map} of ${svg}: both sides must be palette colours")
    endif()
    list(APPEND args --map "${CORVALIS_PALETTE_${CMAKE_MATCH_1}}=${CORVALIS_PALETTE_${CMAKE_MATCH_2}}")
  endforeach()
  set(outputs "")
  set(dirs "")
  foreach(out IN LISTS ARGN)
    string(REGEX REPLACE "=[0-9]+x[0-9]+$" "" file "${out}")
    get_filename_component(dir "${file}" DIRECTORY)
    list(APPEND outputs "${file}")
    list(APPEND dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  add_custom_command(OUTPUT ${outputs}
    COMMAND "${CMAKE_COMMAND}" -E make_directory ${dirs}
    # The tool may be built with the sanitizers; Qt's and fontconfig's caches live until exit.
    COMMAND "${CMAKE_COMMAND}" -E env ASAN_OPTIONS=detect_leaks=0
            "$<TARGET_FILE:corvalis_svgrender>"
            --font "${CORVALIS_FONT_FILE}" --font "${CORVALIS_BOLD_FONT_FILE}"
            ${args} "${svg_path}" ${ARGN}
    DEPENDS corvalis_svgrender "${svg_path}"
    COMMENT "Drawing svg/${svg}"
    VERBATIM)
  set(outputs "${outputs}" PARENT_SCOPE)
endfunction()

function(corvalis_picture resource)
  cmake_parse_arguments(P "NO_2X" "SVG;SIZE" "MAP" ${ARGN})
  if(NOT resource MATCHES "\\.png$" OR NOT P_SVG OR NOT P_SIZE MATCHES "^([0-9]+)x([0-9]+)$")
    message(FATAL_ERROR "corvalis_picture(${resource} SVG <drawing.svg> SIZE <W>x<H> ...)")
  endif()
  math(EXPR w2 "${CMAKE_MATCH_1} * 2")
  math(EXPR h2 "${CMAKE_MATCH_2} * 2")
  get_property(known GLOBAL PROPERTY CORVALIS_PICTURE_RESOURCES)
  if(resource IN_LIST known)
    message(FATAL_ERROR "The picture ${resource} is made twice")
  endif()
  set(file "${CORVALIS_PICTURE_DIR}/${resource}")
  set(outputs "${file}=${P_SIZE}")
  set_property(GLOBAL APPEND PROPERTY CORVALIS_PICTURE_RESOURCES "${resource}")
  set_property(GLOBAL APPEND PROPERTY CORVALIS_PICTURE_SIZES "${resource}=${P_SIZE}")
  if(NOT P_NO_2X)
    string(REGEX REPLACE "\\.png$" "@2x.png" resource2x "${resource}")
    set(file2x "${CORVALIS_PICTURE_DIR}/${resource2x}")
    list(APPEND outputs "${file2x}=${w2}x${h2}")
    set_property(GLOBAL APPEND PROPERTY CORVALIS_PICTURE_RESOURCES "${resource2x}")
    set_property(GLOBAL APPEND PROPERTY CORVALIS_PICTURE_SIZES "${resource2x}=${w2}x${h2}")
  endif()
  _corvalis_render("${P_SVG}" "${P_MAP}" ${outputs})
  set_property(GLOBAL APPEND PROPERTY CORVALIS_PICTURE_OUTPUTS ${outputs})
endfunction()

function(corvalis_render_file file)
  cmake_parse_arguments(P "" "SVG;SIZE" "" ${ARGN})
  _corvalis_render("${P_SVG}" "" "${file}=${P_SIZE}")
endfunction()
