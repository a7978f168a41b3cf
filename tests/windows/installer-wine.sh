#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the installer and the portable .zip with cpack from a Windows build
# tree, installs silently under Wine (in the prefix of the run, which
# scripts/test-windows.sh makes private), checks that the installed programs
# run, then uninstalls silently and checks that nothing of ours is left.
#   installer-wine.sh BUILD-TREE WINE
set -eu
build=$1
wine=$2
: "${WINEPREFIX:?installer-wine.sh installs into WINEPREFIX, which must be a private prefix}"

work=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
setup=$(ls "$work"/keyquill-*-setup.exe)
zip=$(ls "$work"/keyquill-*-portable.zip)
echo "installer: $(basename "$setup"), $(du -k "$setup" | cut -f1) KiB"
echo "portable:  $(basename "$zip"), $(du -k "$zip" | cut -f1) KiB"

fail() { echo "$*"; exit 1; }

# The portable .zip holds the same programs and the licences.
listing=$(unzip -Z1 "$zip")
for file in bin/keyquill-cli.exe bin/keyquill_sndfile.dll doc/COPYING.txt doc/copyright.txt; do
    echo "$listing" | grep -q "/$file\$" || fail "the portable .zip has no $file"
done

folder=$WINEPREFIX/drive_c/keyquill-test
# /D must come last and unquoted: it is the rest of the command line.
"$wine" "$setup" /S '/D=C:\keyquill-test' </dev/null
[ -f "$folder/bin/keyquill-cli.exe" ] || fail "the silent install put no keyquill-cli.exe into C:\\keyquill-test\\bin"
echo "installed: $(du -sk "$folder" | cut -f1) KiB"

# The installed program draws the same text as the one in the build tree.
installed=$("$wine" "$folder/bin/keyquill-cli.exe" --seed 4242 --utf8 </dev/null | tr -d '\r')
built=$("$wine" "$build/bin/keyquill-cli.exe" --seed 4242 --utf8 </dev/null | tr -d '\r')
[ -n "$installed" ] && [ "$installed" = "$built" ] ||
    fail "the installed keyquill-cli.exe wrote '$installed', the built one '$built'"

# Registered for Windows's list of programs, with its uninstaller in the
# Start menu.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Keyquill'
"$wine" reg query "$uninstall_key" </dev/null 2>/dev/null | grep -q UninstallString ||
    fail "the install registered no uninstaller under $uninstall_key"
menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
[ -f "$menu/Keyquill/Uninstall.lnk" ] || fail "no Start-menu folder Keyquill with the uninstaller"
if [ -f "$build/bin/keyquill.exe" ]; then
    # The Start menu's entry, by its Russian name.
    ls "$menu"/Keyquill/Keyquill\ —\ тексты*.lnk >/dev/null 2>&1 ||
        fail "no Start-menu entry with the Russian name in $(ls "$menu"/Keyquill 2>&1)"
    # The installed window program starts and shows its window: it finds
    # its Qt DLLs and the platform plug-in beside it.
    KEYQUILL_QUIT_AFTER_PAINT=1 timeout 120 "$wine" "$folder/bin/keyquill.exe" </dev/null ||
        fail "the installed keyquill.exe did not show its window and end (status $?)"
fi

# The uninstaller runs a copy of itself from the temporary folder, so that
# it can remove itself; wait for the folder to go.
"$wine" "$folder/Uninstall.exe" /S </dev/null
for _ in $(seq 120); do
    [ -e "$folder" ] || break
    sleep 0.5
done
[ ! -e "$folder" ] || fail "left behind after the uninstall: $(cd "$folder" && find . | head -20)"
[ ! -e "$menu/Keyquill" ] || fail "the Start-menu folder is left behind after the uninstall"
! "$wine" reg query "$uninstall_key" </dev/null >/dev/null 2>&1 ||
    fail "the uninstall left $uninstall_key behind"
echo "uninstalled: nothing left"
