#!/bin/sh
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures for the sound files against ebook2cw: the whole process, start to
# exit, writing the same 50-group text at 20 WPM, 600 Hz and the same sample
# rate, as Ogg Vorbis and as MP3. The two programs run alternately, so that
# whatever else the machine does falls on both alike; the medians of the
# wall time and of the processor time (user + system) are printed. Run by
# hand, from a release build:
#   SoundBench.sh BUILD_DIR [RUNS] [RATE]
# Then the peak memory (VmHWM) of one Keyquill process writing 5 and 255
# groups at 5 WPM (about an hour), which must not grow with the text.
# Each program uses its own encoder settings: ebook2cw its defaults (MP3 at
# 16 kbit/s, raised by LAME to the 32 kbit/s least of 48 kHz; quality 5),
# Keyquill its own (MP3 VBR V6, Vorbis quality 0.4). The file sizes are
# printed beside the times.
set -eu
build=$1
runs=${2:-11}
rate=${3:-48000}
cli=$build/bin/keyquill-cli
bench=$build/bin/keyquill_sound_bench
command -v ebook2cw >/dev/null || { echo "ebook2cw is not installed (Debian package ebook2cw)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cli" --groups 50 --prefix --seed 12345 --output "$work/text.txt"

# median FILE...: the medians of the wall and the processor seconds that
# /usr/bin/time wrote, one run per file.
median() {
    cat "$@" | awk '{ print $1, $2 + $3 }' >"$work/times"
    wall=$(cut -d' ' -f1 "$work/times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    cpu=$(cut -d' ' -f2 "$work/times" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "wall $wall s, cpu $cpu s"
}

echo "text: $(wc -c <"$work/text.txt") bytes, 50 groups with the prefix; 20 WPM, 600 Hz, $rate Hz; $runs runs each"
for format in ogg mp3; do
    ogg=""
    [ "$format" = ogg ] && ogg=-O
    for run in $(seq "$runs"); do
        /usr/bin/time -f "%e %U %S" -o "$work/keyquill.$run" \
            "$bench" write "$work/text.txt" "$work/keyquill.$format" 20 "$rate"
        /usr/bin/time -f "%e %U %S" -o "$work/ebook2cw.$run" \
            ebook2cw $ogg -w 20 -f 600 -s "$rate" -c - -o "$work/ebook2cw" "$work/text.txt" >/dev/null 2>&1
    done
    echo "$format keyquill: $(median "$work"/keyquill.[0-9]*), $(stat -c %s "$work/keyquill.$format") bytes"
    echo "$format ebook2cw: $(median "$work"/ebook2cw.[0-9]*), $(stat -c %s "$work/ebook2cw.$format") bytes"
    rm -f "$work"/keyquill.[0-9]* "$work"/ebook2cw.[0-9]*
done

for groups in 5 255; do
    "$cli" --groups "$groups" --prefix --seed 12345 --output "$work/text$groups.txt"
    for format in wav ogg; do
        /usr/bin/time -f "%M %e" -o "$work/peak" "$bench" write "$work/text$groups.txt" "$work/peak.$format" 5 "$rate"
        echo "peak memory, $groups groups at 5 WPM as $format: $(cut -d' ' -f1 "$work/peak") KiB" \
            "($(stat -c %s "$work/peak.$format") bytes in $(cut -d' ' -f2 "$work/peak") s)"
        rm -f "$work/peak.$format"
    done
done
