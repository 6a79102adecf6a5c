# Native half of the host build: portable pieces with their GoogleTest suite, the Windows
# cross build as an external project, and the Wine suites that run its programs.
include(ExternalProject)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

set(ZELTA_LOADER_DLL "" CACHE FILEPATH
  "WebView2Loader.dll (x64) that zelta.exe carries and maps from memory when none is on disk; empty: carry none")

set(ZELTA_HOST_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(ZELTA_WIN_DIR ${CMAKE_BINARY_DIR}/win)
set(ZELTA_WINE_STATE_DIR ${CMAKE_BINARY_DIR}/wine)

include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/portable-sources.cmake)
add_library(zelta_portable STATIC ${ZELTA_PORTABLE_SOURCES})
target_include_directories(zelta_portable PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB ZELTA_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test/unit/*.cpp)
add_executable(zelta_host_unit ${ZELTA_UNIT_TESTS})
target_link_libraries(zelta_host_unit PRIVATE zelta_portable GTest::gtest GTest::gtest_main)
gtest_discover_tests(zelta_host_unit TEST_PREFIX host.unit. DISCOVERY_TIMEOUT 60)

# The Windows programs: a second configure of this folder with the mingw-w64 toolchain.
ExternalProject_Add(zelta_win
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/win-build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DZELTA_WINDOWS_BUILD=ON
    -DZELTA_WIN_OUTPUT_DIR=${ZELTA_WIN_DIR}
    -DZELTA_LOADER_DLL=${ZELTA_LOADER_DLL}
    -DZELTA_PAGE_HTML=${ZELTA_PAGE_HTML}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD OFF)
if(TARGET page)
  add_dependencies(zelta_win page)
endif()

include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine-tests.cmake)

# The view layer's Wine suites (host/test/wine/*.test.js), run by Node's test runner.
zelta_add_wine_node_tests(${CMAKE_CURRENT_SOURCE_DIR}/test/wine host.wine)
# The real loader library, when the build was given one, mapped from memory (skipped without).
set_property(TEST host.wine.real-loader APPEND PROPERTY ENVIRONMENT "ZELTA_LOADER_DLL=${ZELTA_LOADER_DLL}")
zelta_add_wine_test(NAME host.wine.vtable-slots EXE zelta-vtable-slots.exe TIMEOUT 60)
string(REPLACE "/" "\\" ZELTA_DOUBLE_DLL_Z "Z:${ZELTA_WIN_DIR}/double/WebView2Loader.dll")
zelta_add_wine_test(NAME host.wine.memory-module EXE zelta-memory-module-test.exe
                    ARGS ${ZELTA_DOUBLE_DLL_Z} TIMEOUT 60)

# The start-up code adds its own native tests and Wine tests here.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main/native.cmake)
  include(${CMAKE_CURRENT_SOURCE_DIR}/main/native.cmake)
endif()
