# Sources of the portable pieces (no Win32), built natively for the unit tests and in the
# Windows build as part of zelta_portable.
set(ZELTA_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../portable/json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/rpc_call.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/open_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/error_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/utf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../portable/diag_log.cpp)
