# The start-up code's portable pieces (no Win32 outside #ifdef _WIN32), built natively for the
# unit tests and into zelta.exe.
set(ZELTA_MAIN_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sha256.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/base_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/icon_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_name.cpp)
