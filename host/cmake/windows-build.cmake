# Windows half of the host build (mingw-w64, C++20). Programs and DLLs land in
# ZELTA_WIN_OUTPUT_DIR (build/win/).
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(NOT ZELTA_WIN_OUTPUT_DIR)
  set(ZELTA_WIN_OUTPUT_DIR ${CMAKE_BINARY_DIR}/out)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZELTA_WIN_OUTPUT_DIR})

set(ZELTA_HOST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# libgcc, libstdc++ and winpthread linked in: the programs need no DLL that Windows lacks.
add_link_options(-static)

include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/portable-sources.cmake)
add_library(zelta_portable STATIC ${ZELTA_PORTABLE_SOURCES})
target_include_directories(zelta_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

file(GLOB ZELTA_VIEW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/view/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/view/engine/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/view/loader/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/view/win32/*.cpp)
add_library(zelta_view STATIC ${ZELTA_VIEW_SOURCES})
target_include_directories(zelta_view PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zelta_view PUBLIC zelta_portable ole32 shell32 user32 kernel32)
target_compile_options(zelta_portable PRIVATE -Wall -Wextra)
target_compile_options(zelta_view PRIVATE -Wall -Wextra)

include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/carry-image.cmake)

add_subdirectory(test)

option(ZELTA_WITH_MAIN "build the start-up code in host/main (zelta.exe)" ON)
if(ZELTA_WITH_MAIN AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main/CMakeLists.txt)
  add_subdirectory(main)
endif()
