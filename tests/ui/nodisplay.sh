#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the program where it cannot reach an X server and checks that it
# says so in one line and ends with exit status 1 (Qt alone would abort,
# with a core dump).
#   nodisplay.sh PROGRAM
set -eu
program=$1

# A display number with no server behind it, neither a socket file nor an
# abstract socket.
n=84
while [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null; do
    n=$((n + 1))
done

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

# expect MESSAGE DISPLAY-VALUE-OR-"unset" [ARGUMENTS...]
expect() {
    message=$1
    display=$2
    shift 2
    status=0
    if [ "$display" = unset ]; then
        env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE \
            "$program" "$@" >"$out" 2>"$err" || status=$?
    else
        env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE DISPLAY="$display" \
            "$program" "$@" >"$out" 2>"$err" || status=$?
    fi
    if [ "$status" -ne 1 ] || [ "$(cat "$err")" != "keyquill: $message" ] || [ -s "$out" ]; then
        echo "DISPLAY=$display $*: expected exit status 1 and 'keyquill: $message'," \
             "got status $status and:"
        cat "$out" "$err"
        failed=1
    else
        echo "DISPLAY=$display $*: $message"
    fi
}

expect "cannot open the display :$n" ":$n"
expect "cannot open the display :$n.0" ":$n.0"
expect "cannot open the display not-a-display" "not-a-display"
expect "cannot open the display: DISPLAY is not set" unset
# Qt's -display option names the display instead of DISPLAY.
expect "cannot open the display :$n" unset -display ":$n"
exit "$failed"
