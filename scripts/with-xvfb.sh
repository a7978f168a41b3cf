#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in an X display of its own, 1024 x 768 unless --screen
# says otherwise, which is gone afterwards; the command's exit status is
# this one's.
#   with-xvfb.sh [--screen=WIDTHxHEIGHTxDEPTH] COMMAND [ARGUMENTS...]
# The server picks a free display number and names it (-displayfd). A
# number guessed from lock files, as xvfb-run -a does, can be taken by
# another server starting meanwhile, and the command then finds no display.
set -u
screen=1024x768x24
case "${1:-}" in
    --screen=*) screen=${1#--screen=}; shift ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-xvfb.XXXXXX")
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "with-xvfb.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
"$@"
