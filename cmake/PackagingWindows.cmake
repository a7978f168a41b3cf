# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows installer keyquill-<version>-setup.exe (NSIS) and the portable
# keyquill-<version>-portable.zip, made by cpack from everything installed,
# with the DLLs and Qt plug-ins the programs need found and copied beside
# them at install time (cmake/WindowsDeploy.cmake).

file(GLOB host_translations LIST_DIRECTORIES true /usr/share/qt6/translations)
install(CODE "
  set(KEYQUILL_OBJDUMP \"${CMAKE_OBJDUMP}\")
  set(KEYQUILL_STRIP \"${CMAKE_STRIP}\")
  set(KEYQUILL_QT_PREFIX \"${KEYQUILL_QT_MINGW}\")
  set(KEYQUILL_DLL_DIRS \"${KEYQUILL_MINGW_DLL_DIRS}\")
  set(KEYQUILL_QT_TRANSLATIONS \"${host_translations}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/WindowsDeploy.cmake\")")

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME keyquill)
set(CPACK_PACKAGE_VENDOR QQ0QQ)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "practice texts for learning to receive Morse code")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KEYQUILL_HOMEPAGE})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Keyquill)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Keyquill)
set(CPACK_STRIP_FILES ON)
# The file names differ by generator, so a small script run by cpack sets them.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackWindowsNames.cmake.in
  ${PROJECT_BINARY_DIR}/CPackWindowsNames.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackWindowsNames.cmake)

# The licence page: Keyquill's licence, then what is bundled and under which
# terms (the same text as the Debian package's copyright file).
set(CPACK_RESOURCE_FILE_LICENSE ${KEYQUILL_LICENCE_TEXT})

# Also the Start menu's folder, which is better without the version.
set(CPACK_NSIS_PACKAGE_NAME Keyquill)
set(CPACK_NSIS_DISPLAY_NAME Keyquill)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_URL_INFO_ABOUT ${KEYQUILL_HOMEPAGE})
set(CPACK_NSIS_CONTACT ${KEYQUILL_CONTACT})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
if(TARGET keyquill)
  # The Start menu's entry has the program's name in Russian, like its window.
  set(CPACK_PACKAGE_EXECUTABLES keyquill "Keyquill — тексты для тренировки приёма на слух")
  set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\keyquill.exe)
endif()

# CMake's own NSIS script, with three changes: it is a 64-bit Unicode
# installer, as the program is 64-bit (and wine64 runs it in the tests), so
# that the Russian name survives; it asks for the highest rights the user has rather
# than always for an administrator's, so that one without them installs for
# himself; and such a per-user install goes where Windows keeps per-user
# programs rather than into Documents. An administrator installs for every
# user, into Program Files, as before.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
foreach(change
    "RequestExecutionLevel admin|RequestExecutionLevel highest"
    "$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@|$LOCALAPPDATA\\Programs\\@CPACK_PACKAGE_INSTALL_DIRECTORY@"
    "!define VERSION |Target amd64-unicode\n  !define VERSION ")
  string(REPLACE "|" ";" change "${change}")
  list(GET change 0 from)
  list(GET change 1 to)
  string(FIND "${nsis_template}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "CMake's NSIS template has no \"${from}\" to change")
  endif()
  string(REPLACE "${from}" "${to}" nsis_template "${nsis_template}")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${nsis_template}")
file(COPY ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.InstallOptions.ini.in
  DESTINATION ${PROJECT_BINARY_DIR}/nsis)
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)

include(CPack)
