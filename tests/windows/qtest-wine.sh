#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Qt Test program cross-built for Windows under Wine, on Qt's Windows
# platform in the X display of the run, with the DLLs from DLL-FOLDERS
# (Windows paths, comma-separated) and Qt's plug-ins from PLUGIN-FOLDER:
#   qtest-wine.sh WINE DLL-FOLDERS PLUGIN-FOLDER PROGRAM.exe [ARGUMENTS...]
# Under Wine, what a Windows program writes to its standard output does not
# come through a pipe, so Qt Test writes its report into a file (-o), which
# is shown afterwards; the program's own exit status is the test's.
set -u
. "$(dirname "$0")/wine-env.sh"
QT_QPA_PLATFORM=windows
export QT_QPA_PLATFORM
program=$4
shift 4
report=$(mktemp "${TMPDIR:-/tmp}/keyquill-qtest.XXXXXX")
output=$(mktemp "${TMPDIR:-/tmp}/keyquill-qtest-output.XXXXXX")
trap 'rm -f "$report" "$output"' EXIT
# Wine's drive Z: is the root of the Linux file system. Wine's own output
# goes to a file too: the first program that makes a window starts Wine's
# desktop process, which inherits it and lives on with the server, so that
# a pipe from ctest would never close.
"$wine" "$program" -o "Z:$report,txt" "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output" "$report"
exit $status
