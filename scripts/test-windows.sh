#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the program for Windows with MinGW-w64 (preset windows) and runs
# its tests under Wine. Arguments go to ctest. With the Qt for MinGW that
# scripts/windows-qt.sh builds (over an hour, once; it is cached), that is
# keyquill.exe, the practice module, the history and their Qt Test suites,
# besides keyquill-cli.exe, the core and the installer; without it, all but
# the window, and the last lines say so.
#
# Wine gets a prefix and a home folder of its own in a temporary folder,
# removed afterwards, so that nothing lands in the user's home; its server
# and its first start (about 20 s: the prefix and its services) come before
# ctest, so that no test pays for them and no service keeps ctest's output
# open. Run as root, everything happens in a mount namespace of its own,
# where a 1 MiB tmpfs becomes drive K: for the full-disk tests; otherwise
# those tests are skipped, and say so.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${KEYQUILL_WINDOWS_NAMESPACE:-}" ] && [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
  export KEYQUILL_WINDOWS_NAMESPACE=1
  exec unshare --mount --propagation private "$PWD/scripts/test-windows.sh" "$@"
fi

scripts/windows-deps.sh
# The Qt for MinGW, if it is built (or KEYQUILL_QT_MINGW_PREBUILT has it);
# the windows preset finds it the same way.
qt=$(scripts/windows-qt.sh --prefix || true)
# The window and its Qt Test suites need an X display for Wine's windows: an
# Xvfb of their own, for the whole run. Without Qt nothing opens a window,
# and Wine must not look for an X server or start a desktop. The display
# comes before Wine's server and prefix: a prefix made without one measures
# the screen as none and lays windows out from that.
if [ -n "$qt" ] && [ -z "${KEYQUILL_WINDOWS_DISPLAY_READY:-}" ]; then
  export KEYQUILL_WINDOWS_DISPLAY_READY=1
  exec scripts/with-xvfb.sh --screen=1280x1024x24 "$PWD/scripts/test-windows.sh" "$@"
fi
cmake --preset windows >/dev/null
cmake --build --preset windows

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-wine.XXXXXX")
# The caches stay the user's: a build that cpack starts finds the Qt of
# scripts/windows-qt.sh and ccache's objects under them, not under HOME.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
export WINEPREFIX=$scratch/prefix
export HOME=$scratch/home
export WINEDLLOVERRIDES=winemenubuilder.exe=d
export WINEDEBUG=-all
unset WAYLAND_DISPLAY
if [ -z "$qt" ]; then unset DISPLAY; fi
mkdir -p "$WINEPREFIX" "$HOME"

small=$scratch/small-disk
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  if mountpoint -q "$small" 2>/dev/null; then umount "$small" || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

"$wineserver" -p
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
# Windows has Tahoma and Courier New; Qt under Wine lists neither of Wine's
# own fonts and would draw the window in a serif and the copy in a
# proportional face. Fonts with their widths stand in: Liberation Sans
# (Arial's, close to Tahoma's) and Liberation Mono (Courier New's).
replacements='HKCU\Software\Wine\Fonts\Replacements'
"$wine" reg add "$replacements" /v Tahoma /d "Liberation Sans" /f </dev/null >/dev/null 2>&1
"$wine" reg add "$replacements" /v "Courier New" /d "Liberation Mono" /f </dev/null >/dev/null 2>&1

if [ -n "${KEYQUILL_WINDOWS_NAMESPACE:-}" ]; then
  mkdir -p "$small"
  mount -t tmpfs -o size=1m,mode=0777 keyquill-small-disk "$small"
  # A drive is a link in the prefix; the tests themselves make no links.
  ln -sfn "$small" "$WINEPREFIX/dosdevices/k:"
  export KEYQUILL_SMALL_DRIVE=K:
else
  echo "test-windows.sh: not root, so no small drive: the full-disk tests are skipped" >&2
fi

status=0
ctest --preset windows "$@" || status=$?
if [ -z "$qt" ]; then
  echo
  echo "NOT RUN: the Windows window tests (keyquill.exe, the practice module, the history"
  echo "and their Qt Test suites under Wine): there is no Qt for MinGW in the cache."
  echo "Build it once (over an hour) with scripts/windows-qt.sh, then run scripts/test-windows.sh."
fi
exit $status
