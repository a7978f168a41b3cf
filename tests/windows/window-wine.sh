#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# keyquill.exe under Wine, driven as a user would with xdotool in the X
# display of the run: Generate, then Save to a Cyrillic file name typed into
# the save dialog. The file must hold the very bytes that the Linux build's
# keyquill-cli writes for the same seed. The window draws its seed from the
# clock (milliseconds of the day), so the seeds of the moments around the
# click are tried.
#   window-wine.sh WINE DLL-FOLDERS PLUGIN-FOLDER keyquill.exe LINUX-keyquill-cli
# (the folders as for qtest-wine.sh).
set -eu
. "$(dirname "$0")/wine-env.sh"
program=$4
linux_cli=$5
[ -x "$linux_cli" ] || { echo "no Linux keyquill-cli at $linux_cli: build the test preset first"; exit 1; }
: "${DISPLAY:?window-wine.sh needs the X display that scripts/test-windows.sh starts}"

work=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-window.XXXXXX")
"$wine" "$program" </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

title="Keyquill by QQ0QQ"
window=
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "keyquill.exe ended before showing its window"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled '$title' is shown"; exit 1; }

# Wine draws the frame itself when no window manager does: the client area
# (369 x 329) sits at the bottom, in the middle.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(( (WIDTH - 369) / 2 ))
top=$(( HEIGHT - 329 - border ))
click() { xdotool mousemove --window "$window" $((border + $1)) $((top + $2)) click 1; }

ms_of_day() { echo $(( $(date -u +%s%3N) % 86400000 )); }
before=$(ms_of_day)
click 79 204        # Генерировать текст
sleep 1
after=$(ms_of_day)
click 79 258        # Сохранить текст

dialog=
for _ in $(seq 300); do
    dialog=$(xdotool search --onlyvisible --name "Сохран" 2>/dev/null | head -n 1) && [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || { echo "no save dialog after a click on Сохранить текст"; exit 1; }
# The file name field has the focus: a Windows path with a Cyrillic name,
# pasted, as Wine reads no Cyrillic from xdotool's borrowed key codes. Keys
# go to the focused window: Wine ignores keys sent to a window by id.
name="урок-приёма.txt"
printf '%s' "Z:$work/$name" | tr / '\\' | xclip -selection clipboard >/dev/null 2>&1
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a ctrl+v
sleep 0.5
xdotool key Return
for _ in $(seq 100); do
    [ -s "$work/$name" ] && break
    sleep 0.1
done
[ -s "$work/$name" ] || { echo "nothing was saved as $work/$name"; ls -la "$work"; exit 1; }

seed=$before
found=
while [ "$seed" -le "$after" ]; do
    if "$linux_cli" --seed "$seed" -o "$work/linux.txt" && cmp -s "$work/linux.txt" "$work/$name"; then
        found=$seed
        break
    fi
    seed=$((seed + 1))
done
[ -n "$found" ] || { echo "no seed from $before to $after gives the saved bytes: $(cat "$work/$name")"; exit 1; }
echo "saved '$name': the Linux build's bytes for seed $found"

xdotool mousemove --window "$window" $((border + 325)) $((top + 294)) click 1   # Выход
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
! kill -0 "$pid" 2>/dev/null || { echo "keyquill.exe still runs after a click on Выход"; exit 1; }
