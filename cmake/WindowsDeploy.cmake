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
# Set by the install(CODE) that runs this: KEYQUILL_OBJDUMP, KEYQUILL_QT_PREFIX
# (empty without Qt), KEYQUILL_DLL_DIRS (where MinGW's runtime DLLs are),
# KEYQUILL_QT_TRANSLATIONS (the host's Qt translations folder).
# Install scripts run with the oldest policies; this one wants today's.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bin "${root}/bin")

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${KEYQUILL_OBJDUMP}")

# Qt library -> the plug-in files it loads at run time, as the program uses
# them: the Windows platform and the native style, the image formats, the
# SQLite driver, Multimedia's Windows Media Foundation backend, and
# Network's.
set(plugins_Qt6Gui platforms/qwindows.dll imageformats/*.dll)
set(plugins_Qt6Widgets styles/*.dll)
set(plugins_Qt6Sql sqldrivers/qsqlite.dll)
set(plugins_Qt6Multimedia multimedia/windowsmediaplugin.dll)
set(plugins_Qt6Network tls/*.dll networkinformation/*.dll)

function(scan out_resolved)
  file(GLOB executables "${bin}/*.exe")
  file(GLOB libraries "${bin}/*.dll")
  file(GLOB_RECURSE modules "${bin}/*/*.dll")
  file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${executables}
    LIBRARIES ${libraries}
    MODULES ${modules}
    RESOLVED_DEPENDENCIES_VAR resolved
    UNRESOLVED_DEPENDENCIES_VAR unresolved
    DIRECTORIES ${KEYQUILL_QT_PREFIX}/bin ${KEYQUILL_DLL_DIRS}
    # Windows's own API sets resolve inside the system, never to a file.
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-")
  # What is neither here nor in Qt or MinGW is Windows's own (KERNEL32.dll,
  # USER32.dll, ...). A Qt or MinGW library among them is a broken build.
  foreach(name IN LISTS unresolved)
    if(name MATCHES "^(Qt6|lib)")
      message(FATAL_ERROR "Windows deployment: ${name} is imported but found neither in "
                          "${KEYQUILL_QT_PREFIX}/bin nor in ${KEYQUILL_DLL_DIRS}")
    endif()
  endforeach()
  set(${out_resolved} ${resolved} PARENT_SCOPE)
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

# Qt's Russian texts for its standard dialogs and buttons. Without a qt.conf,
# Qt looks for them in translations/ beside the folder of Qt6Core.dll.
if("Qt6Core" IN_LIST imported)
  foreach(catalogue qtbase_ru.qm qtmultimedia_ru.qm)
    if(EXISTS "${KEYQUILL_QT_TRANSLATIONS}/${catalogue}")
      file(COPY "${KEYQUILL_QT_TRANSLATIONS}/${catalogue}" DESTINATION "${root}/translations")
    endif()
  endforeach()
endif()

cmake_policy(POP)
