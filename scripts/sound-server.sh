#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio server for the sound tests: one null sink at 48 kHz
# mono, whose monitor the tests record, in a runtime folder of its own, so
# that no desktop's sound is touched and nothing is left behind.
#
#   eval "$(scripts/sound-server.sh start)"  # prints the exports the tests need
#   scripts/sound-server.sh start FOLDER     # in that folder (made anew), for ctest
#   scripts/sound-server.sh stop [FOLDER]    # default: $KEYQUILL_SOUND_SERVER_DIR
set -euo pipefail

start() {
    local dir=${1:-}
    if [ -n "$dir" ]; then
        stop "$dir"
        mkdir -p "$dir"
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-sound.XXXXXX")
    fi
    mkdir -p "$dir/pulse" "$dir/home"
    # It is the tests' runtime folder too, which Qt wants private.
    chmod 700 "$dir"
    local socket="$dir/pulse/native"
    # -n: none of the default script's modules (no hardware, no D-Bus, no
    # idle suspend); the two loaded here are all there is. The server runs
    # as root on CI, which it allows with --system=false.
    env HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir" \
        PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/state" \
        pulseaudio --daemonize=yes --system=false -n --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=yes --realtime=no --high-priority=no \
        --log-target="file:$dir/server.log" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
        --load="module-null-sink sink_name=keyquill_test format=s16le rate=48000 channels=1" \
        >/dev/null 2>&1 || true
    for _ in $(seq 50); do
        PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; then
        echo "sound-server.sh: the PulseAudio server did not start" >&2
        cat "$dir/server.log" >&2 2>/dev/null || true
        stop "$dir"
        exit 1
    fi
    echo "export KEYQUILL_SOUND_SERVER_DIR='$dir' PULSE_SERVER='unix:$socket' XDG_RUNTIME_DIR='$dir'"
}

stop() {
    local dir=$1
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    local pid=""
    [ -f "$dir/pulse/pid" ] && pid=$(cat "$dir/pulse/pid")
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}

case "${1:-}" in
start) start "${2:-}" ;;
stop) stop "${2:-${KEYQUILL_SOUND_SERVER_DIR:-}}" ;;
*)
    echo "usage: $0 start [FOLDER] | stop [FOLDER]" >&2
    exit 2
    ;;
esac
