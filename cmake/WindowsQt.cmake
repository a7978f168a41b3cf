# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The Qt for MinGW that scripts/windows-qt.sh builds from Debian's sources
# into a cache folder named by a key of what went into it. The script alone
# knows the key, so it is asked; KEYQUILL_QT_MINGW names a prefix instead.
# With no Qt, the Windows build is the core and keyquill-cli.exe only, unless
# KEYQUILL_GUI was given.
if(NOT KEYQUILL_QT_MINGW)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-qt.sh --prefix
    OUTPUT_VARIABLE qt_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE qt_missing ERROR_QUIET)
  if(qt_missing EQUAL 0 AND IS_DIRECTORY "${qt_prefix}")
    set(KEYQUILL_QT_MINGW ${qt_prefix})
  endif()
endif()

# MinGW's runtime DLLs, which Qt's DLLs import (the programs themselves link
# the C++ runtime statically).
set(KEYQUILL_MINGW_DLL_DIRS)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}")
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND KEYQUILL_MINGW_DLL_DIRS "${dir}")
  endif()
endforeach()
list(REMOVE_DUPLICATES KEYQUILL_MINGW_DLL_DIRS)

# Chosen again at each configure until somebody sets it otherwise, so that a
# build folder configured before the Qt was built picks it up once it is.
if(NOT DEFINED CACHE{KEYQUILL_GUI} OR "${KEYQUILL_GUI}" STREQUAL "${KEYQUILL_GUI_CHOSEN}")
  if(KEYQUILL_QT_MINGW)
    set(chosen ON)
  else()
    set(chosen OFF)
    message(STATUS "No Qt for MinGW (scripts/windows-qt.sh builds it): keyquill-cli.exe and the core only")
  endif()
  set(KEYQUILL_GUI ${chosen} CACHE BOOL
    "Build the window and its Qt parts; OFF builds the core and keyquill-cli only, without Qt" FORCE)
  set(KEYQUILL_GUI_CHOSEN ${chosen} CACHE INTERNAL "KEYQUILL_GUI as chosen by whether the Qt is there")
endif()

if(KEYQUILL_GUI)
  if(NOT KEYQUILL_QT_MINGW)
    message(FATAL_ERROR "KEYQUILL_GUI needs Qt for MinGW: run scripts/windows-qt.sh, "
                        "or name its prefix with -DKEYQUILL_QT_MINGW=...")
  endif()
  message(STATUS "Qt for MinGW: ${KEYQUILL_QT_MINGW}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${KEYQUILL_QT_MINGW})
  list(APPEND CMAKE_PREFIX_PATH ${KEYQUILL_QT_MINGW})
  # The code generators (moc, rcc, uic) are the Linux host's Qt of the same
  # version, as when the prefix was built.
  set(QT_HOST_PATH /usr)
  file(GLOB host_core_tools LIST_DIRECTORIES true /usr/lib/*/cmake/Qt6CoreTools)
  if(NOT host_core_tools)
    message(FATAL_ERROR "The host's Qt tools are missing: scripts/windows-qt.sh installs them")
  endif()
  list(GET host_core_tools 0 host_core_tools)
  get_filename_component(QT_HOST_PATH_CMAKE_DIR ${host_core_tools} DIRECTORY)
endif()
