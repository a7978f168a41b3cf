# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Run at install time on Windows builds, after everything else is installed:
# puts beside the programs the DLLs they need, found the way the Windows
# loader finds them, by reading the import tables (objdump -p) of every
# program and DLL in the installed bin folder, and then of whatever that
# brought in, until nothing new is imported. A Qt plug-in is never imported,
# so, as Qt's own deployment tool does, the plug-in folders that go with each
# Qt library the programs import are copied first and scanned with the rest.
#
# Set by the install(CODE) that runs this: KEYQUILL_OBJDUMP, KEYQUILL_STRIP,
# KEYQUILL_QT_PREFIX (empty without Qt), KEYQUILL_DLL_DIRS (where MinGW's
# runtime DLLs are), KEYQUILL_QT_TRANSLATIONS (the host's Qt translations).
# Install scripts run with the oldest policies; this one wants today's.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bin "${root}/bin")

# Qt library -> the plug-in files it loads at run time, as the program uses
# them: the Windows platform and the native style, the image formats, the
# SQLite driver and Multimedia's Windows Media Foundation backend. (Qt
# Multimedia imports Qt Network, but the program opens no connection, so
# Network's TLS plug-ins stay out.)
set(plugins_Qt6Gui platforms/qwindows.dll imageformats/*.dll)
set(plugins_Qt6Widgets styles/*.dll)
set(plugins_Qt6Sql sqldrivers/qsqlite.dll)
set(plugins_Qt6Multimedia multimedia/windowsmediaplugin.dll)

# Every DLL that Qt and MinGW offer, by its name in lower case: Windows
# matches names without regard to case, and the import tables spell them as
# they please (KERNEL32.dll, Qt6Core.dll), while the build's files sit on a
# file system that does not forgive it. (CMake's own GET_RUNTIME_DEPENDENCIES
# looks for the lower-cased names and so finds nothing here.)
set(offered)
foreach(dir IN ITEMS "${KEYQUILL_QT_PREFIX}/bin" LISTS KEYQUILL_DLL_DIRS)
  file(GLOB dlls "${dir}/*.dll")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" key)
    if(NOT DEFINED offered_${key})
      set(offered_${key} "${dll}")
      list(APPEND offered ${key})
    endif()
  endforeach()
endforeach()

# The DLLs that the programs, DLLs and plug-ins in bin import, resolved to
# the files of Qt and MinGW; what is neither is Windows's own (KERNEL32.dll,
# USER32.dll...), and a Qt or MinGW name among those is a broken build.
function(scan out_resolved)
  file(GLOB_RECURSE binaries "${bin}/*.exe" "${bin}/*.dll")
  set(resolved)
  foreach(binary IN LISTS binaries)
    execute_process(COMMAND "${KEYQUILL_OBJDUMP}" -p "${binary}"
      OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "Windows deployment: ${KEYQUILL_OBJDUMP} cannot read ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
    foreach(line IN LISTS names)
      string(REGEX REPLACE "^DLL Name: " "" name "${line}")
      string(STRIP "${name}" name)
      string(TOLOWER "${name}" key)
      if(DEFINED offered_${key})
        list(APPEND resolved "${offered_${key}}")
      elseif(key MATCHES "^(qt6|lib)")
        message(FATAL_ERROR "Windows deployment: ${binary} imports ${name}, found neither in "
                            "${KEYQUILL_QT_PREFIX}/bin nor in ${KEYQUILL_DLL_DIRS}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES resolved)
  set(${out_resolved} ${resolved} PARENT_SCOPE)
endfunction()

# A stripped install (cpack's) strips what it copies too: MinGW's C++
# runtime comes with its debugging symbols, ten times its code.
function(strip_copy file)
  if(CMAKE_INSTALL_DO_STRIP AND KEYQUILL_STRIP)
    execute_process(COMMAND "${KEYQUILL_STRIP}" --strip-unneeded "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Windows deployment: ${KEYQUILL_STRIP} failed on ${file}")
    endif()
  endif()
endfunction()

set(imported)
while(TRUE)
  scan(resolved)
  set(new)
  foreach(path IN LISTS resolved)
    get_filename_component(name "${path}" NAME_WE)
    list(APPEND imported ${name})
    if(NOT EXISTS "${bin}/${name}.dll")
      message(STATUS "Deploying: ${path}")
      file(COPY "${path}" DESTINATION "${bin}")
      get_filename_component(copied "${path}" NAME)
      strip_copy("${bin}/${copied}")
      list(APPEND new ${name})
    endif()
    foreach(pattern IN LISTS plugins_${name})
      file(GLOB plugin_files "${KEYQUILL_QT_PREFIX}/plugins/${pattern}")
      get_filename_component(folder "${pattern}" DIRECTORY)
      foreach(plugin IN LISTS plugin_files)
        get_filename_component(plugin_name "${plugin}" NAME)
        if(NOT EXISTS "${bin}/${folder}/${plugin_name}")
          message(STATUS "Deploying: ${plugin}")
          file(COPY "${plugin}" DESTINATION "${bin}/${folder}")
          strip_copy("${bin}/${folder}/${plugin_name}")
          list(APPEND new ${plugin_name})
        endif()
      endforeach()
    endforeach()
  endforeach()
  # A new DLL or plug-in may import more.
  if(NOT new)
    break()
  endif()
endwhile()

# Qt's Russian texts for its standard dialogs and buttons, in translations/
# beside bin/. A qt.conf beside the programs says where the prefix is: the
# path Qt would work out from Qt6Core.dll's place is not the one it uses.
if("Qt6Core" IN_LIST imported)
  file(WRITE "${bin}/qt.conf" "[Paths]\nPrefix = ..\nTranslations = translations\n")
  foreach(catalogue qtbase_ru.qm qtmultimedia_ru.qm)
    if(EXISTS "${KEYQUILL_QT_TRANSLATIONS}/${catalogue}")
      file(COPY "${KEYQUILL_QT_TRANSLATIONS}/${catalogue}" DESTINATION "${root}/translations")
    endif()
  endforeach()
endif()

cmake_policy(POP)
