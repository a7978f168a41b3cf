# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by cpack from everything installed (the install
# rules sit beside their targets).

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyquill)
set(CPACK_PACKAGE_VENDOR QQ0QQ)
set(CPACK_PACKAGE_CONTACT ${KEYQUILL_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "practice texts for learning to receive Morse code")
# Wrapped as Debian's control file wants it; cpack indents each line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Keyquill prepares practice texts for learning to receive Morse code (CW)\n"
  "by ear: random groups of five characters from English or Russian letters,\n"
  "digits, one of seven lesson groups or your own characters, saved as a\n"
  "one-line Windows-1251 text file for a Morse trainer or keyer. Beyond the\n"
  "groups it draws callsigns, common English and Russian words, whole CW\n"
  "contacts and radiograms.\n"
  "\n"
  "The window is in Russian. The keyquill-cli command writes the same texts\n"
  "from the command line.")
if(DEFINED KEYQUILL_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL ${KEYQUILL_HOMEPAGE})
endif()
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the person who builds it, the package's folders and
# files get the modes Debian expects.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link against are found by dpkg-shlibdeps; what
# Qt and the modules load as plug-ins at run time it cannot see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(runtime_plugins qt6-qpa-plugins)
# The history database goes through Qt SQL's SQLite driver, a plug-in too.
foreach(target keyquill keyquill_ui keyquill_practice keyquill_practice_lib keyquill_history)
  if(TARGET ${target})
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "Qt6?::Sql")
      set(uses_sql ON)
    endif()
  endif()
endforeach()
if(uses_sql)
  list(APPEND runtime_plugins libqt6sql6-sqlite)
endif()
list(JOIN runtime_plugins ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The contest operators' callsign list (MASTER.SCP) gives the callsign
# practice real calls; without it the program makes its own by the ITU rules.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hamradio-files)

include(CPack)
