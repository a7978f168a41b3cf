#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The practice window's player on Windows, heard. Under Wine, Windows's
# audio (WASAPI, which Qt Multimedia plays through) goes to PulseAudio: here
# the private server of scripts/sound-server.sh with its null sink. The
# sink's monitor is recorded with parec while play_text.exe plays a text.
# The recording must be that text's sound, sample for sample as rendered,
# apart from the glitches of Wine's driver, and read back as the text
# (decode_recording, from the Linux build of the tests, as the Linux sound
# tests read theirs).
#   sound-wine.sh WINE DLL-FOLDERS PLUGIN-FOLDER play_text.exe LINUX-decode_recording SERVER-SCRIPT
# (the folders as for qtest-wine.sh).
set -u
. "$(dirname "$0")/wine-env.sh"
player=$4
decode=$5
server=$6
[ -x "$decode" ] || { echo "no Linux decode_recording at $decode: build the test preset first"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-sound-wine.XXXXXX")
parec_pid=
cleanup() {
    if [ -n "$parec_pid" ]; then kill "$parec_pid" 2>/dev/null; fi
    "$server" stop "$work/server" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
started=$("$server" start "$work/server") || { echo "the private sound server did not start"; exit 1; }
eval "$started"
export PULSE_SERVER

# Letters and digits that no shorter pattern hides, at the speed of a
# learner's first weeks and the default tone.
text="PARIS QZXJK 73"
wpm=20
tone=700
parec --device=@DEFAULT_MONITOR@ --raw --format=s16le --rate=48000 --channels=1 \
    --latency-msec=10 >"$work/recording.raw" &
parec_pid=$!
sleep 0.5
# Wine's output into a file, as in qtest-wine.sh: a process it starts may
# live on with the server and would hold a pipe open. Windows mixes in a
# process of its own at a high priority; Wine moves the sound to PulseAudio
# from a thread of the program, with a few periods of 10 ms in the server.
# Beside two busy processes on two cores that thread fell behind, the output
# ran dry in the middle of a dash, and A was heard as U. A tenth of a second
# in the server gives Wine's thread the slack that Windows's engine gets from
# its priority.
PULSE_LATENCY_MSEC=100 "$wine" "$player" "$text" $wpm $tone </dev/null >"$work/output" 2>&1
status=$?
# The last element and its lead-out, still on their way to the monitor.
sleep 1
kill "$parec_pid" 2>/dev/null
wait "$parec_pid" 2>/dev/null
parec_pid=
if [ "$status" -ne 0 ]; then
    grep -v -e '^$' -e 'fixme:' "$work/output"
    echo "play_text.exe ended with status $status"
    exit 1
fi
heard=$("$decode" "$work/recording.raw" $wpm $tone "$text") || exit 1
[ "$heard" = "$text" ] || { echo "recorded '$heard' where '$text' was played"; exit 1; }
echo "heard '$heard' through Wine's PulseAudio driver"
