#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the spectrogram of a band conditions preset as the README shows it:
# keyquill-cli sounds eight groups at 22 WPM under the preset (a fixed seed,
# so the picture is the same every time) and sox draws the first 24 seconds
# up to 1.5 kHz.
#   scripts/band-picture.sh BUILD_DIR [PRESET] [OUT.png]
# PRESET is one of keyquill-cli --conditions (default contest); OUT defaults
# to docs/band-PRESET.png.
set -eu
build=$1
preset=${2:-contest}
cd "$(dirname "$0")/.."
out=${3:-docs/band-$preset.png}
command -v sox >/dev/null || { echo "sox is not installed (scripts/install-deps.sh)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The level note on standard error is expected: the conditions leave room.
"$build/bin/keyquill-cli" --seed 2024 -n 8 --wpm 22 --sample-rate 8000 --conditions "$preset" \
    -o "$work/text.txt" --audio "$work/band.wav" 2>"$work/note"
sox "$work/band.wav" -n trim 0 24 rate 3k \
    spectrogram -x 1200 -Y 360 -z 80 -t "keyquill-cli --conditions $preset" -c "$(cat "$work/text.txt")" \
    -o "$out"
echo "$out: $(cat "$work/text.txt")"
