#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures for the window program's start, each beside a minimal Qt window of
# ten widgets (bench/MinimalWindow.cpp) measured in the same run, so that
# the figure is a ratio that another machine can compare:
#  - the time from launch until the window is mapped, waited for by its X
#    map event (keyquill_mapwait), RUNS runs of each program, alternating,
#    with the peak memory of each run;
#  - the instructions up to the first paint (KEYQUILL_QUIT_AFTER_PAINT=1),
#    counted by callgrind, CALLGRIND_RUNS runs of each.
# In a fresh X display (Xvfb) with no window manager. Run by hand on a
# release build:
#   bench/startup.sh BUILD_DIR [RUNS] [CALLGRIND_RUNS]
set -eu
build=$(cd "$1" && pwd)
runs=${2:-30}
callgrind_runs=${3:-3}

if [ -z "${KEYQUILL_XVFB_DISPLAY_READY:-}" ]; then
    exec env KEYQUILL_XVFB_DISPLAY_READY=1 \
        "$(dirname "$0")/../scripts/with-xvfb.sh" "$0" "$@"
fi

program=$build/bin/keyquill
minimal=$build/bin/keyquill_minimal_window
mapwait=$build/bin/keyquill_mapwait
title="Keyquill by QQ0QQ"
minimal_title="Minimal Qt window"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# The median of the numbers on standard input.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Once each to warm the file cache; not counted.
"$mapwait" "$title" "$program" >/dev/null
"$mapwait" "$minimal_title" "$minimal" >/dev/null

for run in $(seq "$runs"); do
    "$mapwait" -s 300 "$title" "$program" >>"$work/program"
    "$mapwait" -s 300 "$minimal_title" "$minimal" >>"$work/minimal"
done
p_ms=$(cut -d' ' -f1 "$work/program" | median)
m_ms=$(cut -d' ' -f1 "$work/minimal" | median)
p_kib=$(cut -d' ' -f2 "$work/program" | median)
m_kib=$(cut -d' ' -f2 "$work/minimal" | median)

# Instructions (callgrind's "Collected"), to the first paint, of the program's
# own process: without a session bus, D-Bus forks a helper, which callgrind
# reports apart.
count() {
    KEYQUILL_QUIT_AFTER_PAINT=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 \
        | awk '/Command:/ { main = $1 } /Collected :/ && $1 == main { print $NF }'
}
for run in $(seq "$callgrind_runs"); do
    count "$program" >>"$work/program.ir"
    count "$minimal" >>"$work/minimal.ir"
done
p_ir=$(median <"$work/program.ir")
m_ir=$(median <"$work/minimal.ir")

echo "window mapped (median of $runs paired runs, X map event):"
echo "  keyquill        $p_ms ms    peak RSS $p_kib KiB"
echo "  minimal window  $m_ms ms    peak RSS $m_kib KiB"
echo "  ratio           $(awk -v a="$p_ms" -v b="$m_ms" 'BEGIN { printf "%.2f", a / b }')x time," \
     "$(awk -v a="$p_kib" -v b="$m_kib" 'BEGIN { printf "%.2f", a / b }')x memory"
echo "instructions to the first paint (median of $callgrind_runs callgrind runs):"
echo "  keyquill        $p_ir"
echo "  minimal window  $m_ir"
echo "  ratio           $(awk -v a="$p_ir" -v b="$m_ir" 'BEGIN { printf "%.3f", a / b }')x"
