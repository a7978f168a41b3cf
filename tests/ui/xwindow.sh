#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the program in a fresh X display (Xvfb), finds its window by title
# and checks that the client area is 369 x 329, then leaves through the
# "Выход" button as a user would and checks that the program ends with exit
# status 0. Given a second argument, also saves a picture of the window there.
#   xwindow.sh PROGRAM [SCREENSHOT.png]
set -eu
program=$1
screenshot=${2:-}

if [ -z "${KEYQUILL_XVFB_DISPLAY_READY:-}" ]; then
    exec env KEYQUILL_XVFB_DISPLAY_READY=1 \
        "$(dirname "$0")/../../scripts/with-xvfb.sh" "$0" "$@"
fi

pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi' EXIT

"$program" &
pid=$!

title="Keyquill by QQ0QQ"
info=
for _ in $(seq 600); do
    if info=$(xwininfo -name "$title" 2>/dev/null) && echo "$info" | grep -q IsViewable; then
        break
    fi
    info=
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
    sleep 0.1
done
[ -n "$info" ] || { echo "no window titled '$title' is shown"; exit 1; }

width=$(echo "$info" | awk '$1 == "Width:" { print $2 }')
height=$(echo "$info" | awk '$1 == "Height:" { print $2 }')
echo "window '$title': ${width}x${height}"
if [ "$width" != 369 ] || [ "$height" != 329 ]; then
    echo "expected a client area of 369x329"
    exit 1
fi

window=$(echo "$info" | awk '/Window id:/ { print $4 }')
if [ -n "$screenshot" ]; then
    sleep 1  # let the first paint reach the screen
    import -window "$window" "$screenshot"
    echo "saved $screenshot"
fi

# "Выход" lies at 288,282 and is 75 x 25; click its middle.
xdotool mousemove --window "$window" 325 294 click 1
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program is still running after a click on Выход"
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=
echo "exit status after Выход: $status"
[ "$status" -eq 0 ]
