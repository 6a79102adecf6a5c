# zelta_carry_loader_image(<target> [<image file>] [DEPENDS <targets>...])
#
# Every executable that links zelta_view calls this once. With an image file, the file's bytes
# become read-only data of the executable, handed to the in-memory loader when no
# WebView2Loader.dll is found on disk; with none (or an empty path) the executable carries no
# image and mapping from memory fails with a clear text.
function(zelta_carry_loader_image target)
  cmake_parse_arguments(C "" "" "DEPENDS" ${ARGN})
  set(image "${C_UNPARSED_ARGUMENTS}")
  if(image)
    get_filename_component(image "${image}" ABSOLUTE)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}-loader-image.cpp)
    file(CONFIGURE OUTPUT ${src} CONTENT [=[
// Generated: carries @image@ as read-only data.
#include "view/loader/loader_image.h"

asm(".section .rdata,\"dr\"\n"
    ".p2align 4\n"
    ".globl zelta_loader_image_begin\n"
    "zelta_loader_image_begin:\n"
    ".incbin \"@image@\"\n"
    ".globl zelta_loader_image_end\n"
    "zelta_loader_image_end:\n"
    ".text\n");

extern "C" const unsigned char zelta_loader_image_begin[];
extern "C" const unsigned char zelta_loader_image_end[];

namespace zelta::loader {
std::span<const unsigned char> CarriedLoaderImage() {
  return {zelta_loader_image_begin, zelta_loader_image_end};
}
}  // namespace zelta::loader
]=] @ONLY)
    set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS "${image}")
  else()
    set(src ${ZELTA_HOST_DIR}/view/loader/no_loader_image.cpp.in)
    configure_file(${src} ${CMAKE_CURRENT_BINARY_DIR}/${target}-loader-image.cpp COPYONLY)
    set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}-loader-image.cpp)
  endif()
  target_sources(${target} PRIVATE ${src})
  if(C_DEPENDS)
    add_dependencies(${target} ${C_DEPENDS})
  endif()
endfunction()
