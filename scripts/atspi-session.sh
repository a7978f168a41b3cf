#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# A private desktop session for the accessibility tests: an X display
# (Xvfb), a D-Bus session bus and the AT-SPI bus with its registry, in a
# folder of their own, so that no desktop's session or settings are touched
# and nothing is left behind.
#
#   eval "$(scripts/atspi-session.sh start)"  # prints the exports a client needs
#   scripts/atspi-session.sh start FOLDER     # in that folder (made anew), for ctest
#   scripts/atspi-session.sh stop [FOLDER]    # default: $KEYQUILL_ATSPI_SESSION_DIR
#
# FOLDER/session.env then holds DISPLAY and DBUS_SESSION_BUS_ADDRESS, one
# NAME=VALUE a line.
set -euo pipefail

# Seconds each part may take to come up.
readonly kStartSeconds=20

# wait_for WHAT PID COMMAND...: until COMMAND succeeds, as long as the
# process PID that brings it runs.
wait_for() {
    local what=$1 pid=$2
    shift 2
    local tries=$((kStartSeconds * 10))
    for _ in $(seq "$tries"); do
        "$@" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "atspi-session.sh: $what did not start: its process ended" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "atspi-session.sh: $what did not start within ${kStartSeconds} s" >&2
    return 1
}

start() {
    local dir=${1:-}
    if [ -n "$dir" ]; then
        stop "$dir"
        mkdir -p "$dir"
    else
        dir=$(mktemp -d "${TMPDIR:-/tmp}/keyquill-atspi.XXXXXX")
    fi
    dir=$(cd "$dir" && pwd)
    mkdir -p "$dir/home" "$dir/runtime"
    chmod 700 "$dir/runtime"

    # Everything runs in a session of its own, whose id is kept: stop ends
    # every process in it, those the buses start on demand too (the
    # registry, a dconf service), and nothing else.
    setsid -w env -i PATH="$PATH" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
        XDG_CONFIG_HOME="$dir/home/.config" XDG_DATA_HOME="$dir/home/.local/share" \
        XDG_CACHE_HOME="$dir/home/.cache" GSETTINGS_BACKEND=memory \
        "$0" run "$dir" </dev/null >"$dir/session.log" 2>&1 &

    if ! wait_for "the session" $! started "$dir" || [ -e "$dir/failed" ]; then
        cat "$dir/session.log" >&2 || true
        stop "$dir"
        exit 1
    fi
    echo "export KEYQUILL_ATSPI_SESSION_DIR='$dir'"
    sed -e "s/^\([A-Z_]*\)=\(.*\)$/export \1='\2'/" "$dir/session.env"
}

# The session's leader: starts the three and waits, so that stop finds them
# in its session.
run() {
    local dir=$1
    ps -o sid= -p $$ | tr -d ' ' >"$dir/session.id"
    trap 'touch "$dir/failed"' ERR
    # -displayfd: Xvfb takes the first free display and names it; with
    # -noreset it keeps the root window's properties (the accessibility
    # bus's address) when its last client leaves.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" &
    wait_for "Xvfb" $! test -s "$dir/display"
    export DISPLAY=":$(head -n 1 "$dir/display")"

    dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/runtime/bus" \
        --print-address=4 4>"$dir/bus" &
    wait_for "the session bus" $! test -s "$dir/bus"
    export DBUS_SESSION_BUS_ADDRESS
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$dir/bus")

    # The launcher starts the accessibility bus and says where it is, on
    # the session bus (org.a11y.Bus) and on the display's root window.
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    local launcher=$!
    wait_for "the accessibility bus" $launcher a11y_bus_ready
    # The registry (the desktop object that lists the applications) comes
    # on the accessibility bus at the first call; one now keeps that call
    # out of the tests' time.
    wait_for "the AT-SPI registry" $launcher registry_ready "$(a11y_bus_address)"

    printf 'DISPLAY=%s\nDBUS_SESSION_BUS_ADDRESS=%s\n' "$DISPLAY" "$DBUS_SESSION_BUS_ADDRESS" \
        >"$dir/session.env.new"
    mv "$dir/session.env.new" "$dir/session.env"
    wait
}

a11y_bus_address() {
    dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' '
}

a11y_bus_ready() {
    [ -n "$(a11y_bus_address)" ]
}

registry_ready() {
    dbus-send --bus="$1" --print-reply --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
        string:org.a11y.atspi.Accessible string:ChildCount >/dev/null 2>&1
}

stop() {
    local dir=$1
    [ -n "$dir" ] && [ -d "$dir" ] || return 0
    if [ -s "$dir/session.id" ]; then
        local session
        session=$(cat "$dir/session.id")
        session_kill "$dir" "$session" TERM
        for _ in $(seq 50); do
            [ -z "$(session_pids "$dir" "$session")" ] && break
            sleep 0.1
        done
        session_kill "$dir" "$session" KILL
    fi
    rm -rf "$dir"
}

started() {
    test -s "$1/session.env" || test -e "$1/failed"
}

# The processes of the session in folder dir: in its session, and with its
# runtime folder, so that a session id left from long ago and since taken
# by others never reaches theirs.
session_pids() {
    local dir=$1 session=$2 pid
    for pid in $(ps -e -o pid=,sid= | awk -v sid="$session" '$2 == sid { print $1 }'); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$dir/runtime" &&
            echo "$pid"
    done
    return 0
}

session_kill() {
    local pid
    for pid in $(session_pids "$1" "$2"); do
        kill "-$3" "$pid" 2>/dev/null || true
    done
}

case "${1:-}" in
start) start "${2:-}" ;;
run) run "$2" ;;
stop) stop "${2:-${KEYQUILL_ATSPI_SESSION_DIR:-}}" ;;
*)
    echo "usage: $0 start [FOLDER] | stop [FOLDER]" >&2
    exit 2
    ;;
esac
