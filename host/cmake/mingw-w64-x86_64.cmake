# Cross build for Windows x86-64 with Debian's mingw-w64, POSIX thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELTA_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix compilers select the POSIX thread model, without which std::mutex and
# std::shared_mutex are not available.
set(CMAKE_C_COMPILER   ${ZELTA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELTA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZELTA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELTA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
