#!/bin/sh
# Figures for the program's start: the time from launch until its window is
# shown, and its peak memory, in a fresh X display (Xvfb). Run by hand.
#   startup.sh PROGRAM [RUNS]
set -eu
program=$1
runs=${2:-5}

if [ -z "${KEYQUILL_XVFB_DISPLAY_READY:-}" ]; then
    exec env KEYQUILL_XVFB_DISPLAY_READY=1 \
        xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

for run in $(seq "$runs"); do
    start=$(date +%s%N)
    "$program" &
    pid=$!
    until xwininfo -name "Keyquill by QQ0QQ" 2>/dev/null | grep -q IsViewable; do
        kill -0 "$pid" 2>/dev/null || { echo "the program ended before showing its window"; exit 1; }
        sleep 0.005
    done
    shown=$(date +%s%N)
    sleep 1  # the first paint and the idle loop count towards the peak
    peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "run $run: window shown after $(( (shown - start) / 1000000 )) ms, peak RSS ${peak} KiB"
done
