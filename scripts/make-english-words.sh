#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes data/words/english.txt from SCOWL's word lists as Debian's scowl
# package installs them (apt-get install scowl; only this script needs it).
# Size class 10 is tier 1, class 20 tier 2: SCOWL's smaller classes hold the
# commoner words. Only words of plain letters are kept (no possessives,
# capitals or accents), written in capitals as the practice texts send them.
set -euo pipefail

scowl=${SCOWL_DIR:-/usr/share/dict/scowl}
out=${1:-"$(dirname "$0")/../data/words/english.txt"}
for f in english-words.10 american-words.10 english-words.20 american-words.20; do
  [ -r "$scowl/$f" ] || { echo "make-english-words.sh: $scowl/$f is missing (apt-get install scowl)" >&2; exit 1; }
done

# Words a teacher would not want to hand a class.
excluded='^(ass|bastard|crap|damn|rape|pornography)$'

words() { cat "$@" | grep -x '[a-z]*' | grep -Ev "$excluded" | LC_ALL=C sort -u; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
words "$scowl/english-words.10" "$scowl/american-words.10" >"$tmp/1"
words "$scowl/english-words.20" "$scowl/american-words.20" | LC_ALL=C comm -23 - "$tmp/1" >"$tmp/2"

{
  echo "# Common English words for Keyquill's word practice, commonest tier first."
  echo "# Derived from SCOWL 2020.12.07 (size classes 10 and 20, English and American)"
  echo "# by scripts/make-english-words.sh; see README.md in this folder for the"
  echo "# source and its licence. One word a line, in capitals; [N] starts tier N."
  echo "[1]"
  tr '[:lower:]' '[:upper:]' <"$tmp/1"
  echo "[2]"
  tr '[:lower:]' '[:upper:]' <"$tmp/2"
} >"$out"
echo "$(wc -l <"$tmp/1") + $(wc -l <"$tmp/2") words written to $out"
