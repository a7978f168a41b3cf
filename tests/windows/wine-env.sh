# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run a Windows program of the Qt build under
# Wine, whose first three arguments are always WINE DLL-FOLDERS
# PLUGIN-FOLDER: sets wine, and exports where the program finds its DLLs
# (Windows paths, comma-separated in the argument since CMake lists take
# the semicolon) and Qt's plug-ins; the script reads its own arguments
# from $4 on.
wine=$1
WINEPATH=$(echo "$2" | tr , ';')
QT_PLUGIN_PATH=$3
export WINEPATH QT_PLUGIN_PATH
