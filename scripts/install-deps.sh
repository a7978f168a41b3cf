#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing need.
# Does nothing when they are all there already.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libbenchmark-dev libcli11-dev
  libsndfile1-dev
  # Listening: QAudioSink plays through PulseAudio itself; the media backends
  # (FFmpeg and GStreamer plugins) come with libqt6multimedia6. The tests
  # run a private PulseAudio server and record it with parec.
  qt6-multimedia-dev pulseaudio pulseaudio-utils
  # The history of checked copies: SQLite through Qt SQL.
  libqt6sql6-sqlite
  fonts-dejavu-core
  xvfb xauth x11-utils xdotool
  # Qt's own Russian texts for the standard dialogs; the start-up figures
  # (bench/startup.sh) wait for X events and count instructions.
  qt6-translations-l10n libx11-dev valgrind
  # Installing and packaging: the icons are drawn from SVG, and the tests
  # validate the menu entry, the metainfo and the manual pages.
  librsvg2-bin desktop-file-utils appstream man-db groff-base dpkg-dev file
  # The accessibility test works the program as a screen reader does: a
  # session bus, the AT-SPI bus and registry, and Debian's Python with the
  # AT-SPI bindings to drive it.
  dbus-daemon dbus-bin at-spi2-core python3-gi gir1.2-atspi-2.0 procps
  # The README's spectrogram of band conditions (scripts/band-picture.sh).
  sox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
