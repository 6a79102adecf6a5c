# Registering tests that run the cross-built programs under Wine.
#
# The Wine prefix, its wineserver and the Xvfb display are started before ctest by
# tools/test-env/wine.sh, which leaves their settings in build/wine/env; every Wine test reads
# that file (host/test/run-wine.sh does). All Wine tests share one display and one wineserver,
# so they take the resource lock "zelta_wine" and never run at the same time. Together they
# take minutes one after another, so they are marked costly (ZELTA_WINE_COST): a parallel run
# starts their chain first instead of leaving it to run alone at the end.
find_program(ZELTA_NODE node)
set(ZELTA_WINE_COST 1000)

# zelta_add_wine_test(NAME <ctest name> EXE <program in build/win> [ARGS ...] [ENV k=v ...]
#                     [TIMEOUT s])
# Runs build/win/<EXE> under Wine; the test passes when the program's exit status is 0.
function(zelta_add_wine_test)
  cmake_parse_arguments(W "" "NAME;EXE;TIMEOUT" "ARGS;ENV" ${ARGN})
  if(NOT W_TIMEOUT)
    set(W_TIMEOUT 120)
  endif()
  add_test(NAME ${W_NAME}
    COMMAND ${ZELTA_HOST_DIR}/test/run-wine.sh ${ZELTA_WIN_DIR}/${W_EXE} ${W_ARGS})
  set_tests_properties(${W_NAME} PROPERTIES
    ENVIRONMENT "ZELTA_WINE_ENV=${ZELTA_WINE_STATE_DIR}/env;${W_ENV}"
    RESOURCE_LOCK zelta_wine COST ${ZELTA_WINE_COST} TIMEOUT ${W_TIMEOUT})
endfunction()

# zelta_add_wine_node_tests(<folder> <prefix>): every <folder>/*.test.js becomes the test
# <prefix>.<name>, run by Node's test runner with ZELTA_WIN_DIR and ZELTA_WINE_ENV set.
function(zelta_add_wine_node_tests dir prefix)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*.test.js)
  foreach(t ${tests})
    get_filename_component(name ${t} NAME)
    string(REGEX REPLACE "\\.test\\.js$" "" name ${name})
    add_test(NAME ${prefix}.${name}
      COMMAND ${ZELTA_NODE} --test --test-reporter=spec ${t}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(${prefix}.${name} PROPERTIES
      ENVIRONMENT "ZELTA_WIN_DIR=${ZELTA_WIN_DIR};ZELTA_WINE_ENV=${ZELTA_WINE_STATE_DIR}/env"
      RESOURCE_LOCK zelta_wine COST ${ZELTA_WINE_COST} TIMEOUT 300)
  endforeach()
endfunction()
