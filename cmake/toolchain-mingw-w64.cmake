# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the flavour with
# POSIX threads, which std::thread and std::mutex need), and running what it
# builds under Wine: ctest runs every test program through wine64.
#
# The libraries Debian does not package for MinGW (GoogleTest, libsndfile)
# come from scripts/windows-deps.sh, which installs them into
# build/windows-deps; KEYQUILL_WINDOWS_DEPS names another place.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KEYQUILL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KEYQUILL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEYQUILL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KEYQUILL_MINGW}-windres)

if(NOT KEYQUILL_WINDOWS_DEPS)
  if(DEFINED ENV{KEYQUILL_WINDOWS_DEPS})
    set(KEYQUILL_WINDOWS_DEPS $ENV{KEYQUILL_WINDOWS_DEPS})
  else()
    get_filename_component(KEYQUILL_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps ABSOLUTE)
  endif()
endif()
# try_compile projects read this file again and need the same place.
set(ENV{KEYQUILL_WINDOWS_DEPS} ${KEYQUILL_WINDOWS_DEPS})

# Headers, libraries and CMake packages come from MinGW and the folder above
# only, never from the Linux system; programs (pkg-config, wine) from Linux.
set(CMAKE_FIND_ROOT_PATH /usr/${KEYQUILL_MINGW} ${KEYQUILL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${KEYQUILL_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The C and C++ runtimes and winpthreads linked in: keyquill-cli.exe runs on
# a bare Windows without libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

find_program(KEYQUILL_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT KEYQUILL_WINE)
  find_program(KEYQUILL_WINE NAMES wine64 wine)
endif()
if(KEYQUILL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEYQUILL_WINE})
endif()
