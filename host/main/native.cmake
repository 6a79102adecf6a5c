# Native half of the start-up code: its portable pieces with their GoogleTest suite, and the
# Wine suites that run build/win/zelta.exe.
include(${CMAKE_CURRENT_LIST_DIR}/portable/sources.cmake)
add_library(zelta_main_portable STATIC ${ZELTA_MAIN_PORTABLE_SOURCES})
target_include_directories(zelta_main_portable PUBLIC ${ZELTA_HOST_DIR})
target_compile_features(zelta_main_portable PUBLIC cxx_std_20)

find_package(Threads REQUIRED)
file(GLOB ZELTA_MAIN_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test/unit/*.cpp)
add_executable(zelta_main_unit ${ZELTA_MAIN_UNIT_TESTS})
target_link_libraries(zelta_main_unit PRIVATE zelta_main_portable Threads::Threads
                      GTest::gtest GTest::gtest_main)
gtest_discover_tests(zelta_main_unit TEST_PREFIX host.main.unit. DISCOVERY_TIMEOUT 60)

# The executable's resources and headers, checked with Debian's tools; no Wine needed.
add_test(NAME host.main.resources
  COMMAND ${ZELTA_NODE} --test --test-reporter=spec ${CMAKE_CURRENT_LIST_DIR}/test/resources/resources.test.js
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(host.main.resources PROPERTIES
  ENVIRONMENT "ZELTA_WIN_DIR=${ZELTA_WIN_DIR};ZELTA_PAGE=${ZELTA_PAGE_HTML}" TIMEOUT 120)

# zelta.exe under Wine, each case in a fresh folder standing for the application-data folder.
zelta_add_wine_node_tests(${CMAKE_CURRENT_LIST_DIR}/test/wine host.main)
