#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the core and keyquill-cli.exe for Windows with MinGW-w64 (preset
# windows) and runs their tests under Wine. Arguments go to ctest.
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
cmake --preset windows >/dev/null
cmake --build --preset windows

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-wine.XXXXXX")
export WINEPREFIX=$scratch/prefix
export HOME=$scratch/home
export WINEDLLOVERRIDES=winemenubuilder.exe=d
export WINEDEBUG=-all
# No window: Wine must not look for an X server or start a desktop.
unset DISPLAY WAYLAND_DISPLAY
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

if [ -n "${KEYQUILL_WINDOWS_NAMESPACE:-}" ]; then
  mkdir -p "$small"
  mount -t tmpfs -o size=1m,mode=0777 keyquill-small-disk "$small"
  # A drive is a link in the prefix; the tests themselves make no links.
  ln -sfn "$small" "$WINEPREFIX/dosdevices/k:"
  export KEYQUILL_SMALL_DRIVE=K:
else
  echo "test-windows.sh: not root, so no small drive: the full-disk tests are skipped" >&2
fi

ctest --preset windows "$@"
