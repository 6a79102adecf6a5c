# The icon: host/res/zelta-icon.svg drawn at the seven sizes of the icon group, each a 32-bit
# PNG, packed in that order into one .ico. Sets ZELTA_ICO to the packed file.
find_program(ZELTA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZELTA_NODE_FOR_ICON node REQUIRED)

set(ZELTA_ICON_SIZES 16 24 32 48 64 128 256)
set(_svg ${CMAKE_CURRENT_LIST_DIR}/zelta-icon.svg)
set(_dir ${CMAKE_CURRENT_BINARY_DIR}/icon)
set(ZELTA_ICO ${_dir}/zelta.ico)
set(_pngs)
set(_draw)
foreach(size ${ZELTA_ICON_SIZES})
  list(APPEND _pngs ${_dir}/zelta-${size}.png)
  list(APPEND _draw COMMAND ${ZELTA_RSVG_CONVERT} --format=png --width=${size} --height=${size}
       --output=${_dir}/zelta-${size}.png ${_svg})
endforeach()
add_custom_command(
  OUTPUT ${ZELTA_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
  ${_draw}
  COMMAND ${ZELTA_NODE_FOR_ICON} ${CMAKE_CURRENT_LIST_DIR}/pack-ico.js ${ZELTA_ICO} ${_pngs}
  DEPENDS ${_svg} ${CMAKE_CURRENT_LIST_DIR}/pack-ico.js
  COMMENT "Drawing and packing the icon"
  VERBATIM)
add_custom_target(zelta_icon DEPENDS ${ZELTA_ICO})
