# Builds the Windows program (64-bit) from Linux with MinGW-w64, as Debian
# and Ubuntu package it (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The tests then run under wine, found here when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZENTHARO_MINGW_TRIPLET x86_64-w64-mingw32)

# The POSIX threads variant of the compilers, which std::thread needs (C
# for GoogleTest, which the Windows tests are built with).
find_program(CMAKE_CXX_COMPILER NAMES ${ZENTHARO_MINGW_TRIPLET}-g++-posix ${ZENTHARO_MINGW_TRIPLET}-g++
             REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${ZENTHARO_MINGW_TRIPLET}-gcc-posix ${ZENTHARO_MINGW_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${ZENTHARO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENTHARO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through tests/wine-start, which starts a program again only when wine
# failed to start it at all.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZENTHARO_WINE NAMES wine64 wine)
  if(ZENTHARO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-start ${ZENTHARO_WINE})
  endif()
endif()
