#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up what the Windows build needs: the MinGW-w64 compiler and Wine from
# Debian, and, built for Windows into build/windows-deps (or
# $KEYQUILL_WINDOWS_DEPS), what Debian does not package for MinGW:
#  - GoogleTest, from the source that Debian's googletest package ships;
#  - libsndfile, from Debian's own source package (apt-get source, after
#    enabling deb-src entries for the archive the machine already uses), with
#    its external codecs off: it writes WAV, and no FLAC, Ogg or MP3;
#  - CLI11's headers, which are the same for every platform.
# Does only what is missing or out of date, so that a second run takes a
# second.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=${KEYQUILL_WINDOWS_DEPS:-$root/build/windows-deps}
export KEYQUILL_WINDOWS_DEPS=$deps
toolchain=$root/cmake/toolchain-mingw-w64.cmake
src=$deps/src

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  g++-mingw-w64-x86-64-posix wine64
  # The installer (makensis, through cpack) and a look into the portable
  # .zip.
  nsis unzip
  # The fonts that stand in under Wine for Windows's own dialog and fixed
  # fonts, with their metrics (see scripts/test-windows.sh), and xclip, which
  # pastes the Cyrillic file name into the window's save dialog.
  fonts-liberation xclip
  # The window's display and its keyboard, and the private sound server
  # whose sink the Windows build plays into and parec records.
  xvfb xdotool pulseaudio pulseaudio-utils
  googletest libcli11-dev
  cmake pkg-config ccache
  # apt-get source unpacks with dpkg-source and applies Debian's patches.
  dpkg-dev
  # A small full disk for the tests: a tmpfs in a mount namespace of its own.
  util-linux
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-deps: installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}"
fi

# ---- deb-src -------------------------------------------------------------
# The source entries mirror the binary ones of the Debian archive in use, so
# that the source matches what the Linux build links against.
has_deb_src() {
  grep -rqsE '^[[:space:]]*(Types:.*\bdeb-src\b|deb-src[[:space:]])' \
    /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
enable_deb_src() {
  local list=/etc/apt/sources.list.d/debian.sources
  local tmp
  tmp=$(mktemp)
  if [ -f "$list" ]; then
    sed -E -e '/^[[:space:]]*#/d' -e 's/^Types:.*/Types: deb-src/' "$list" >"$tmp"
    as_root install -m 644 "$tmp" /etc/apt/sources.list.d/keyquill-deb-src.sources
  elif grep -qsE '^deb[[:space:]].*debian' /etc/apt/sources.list; then
    sed -nE 's/^deb([[:space:]].*debian.*)/deb-src\1/p' /etc/apt/sources.list >"$tmp"
    as_root install -m 644 "$tmp" /etc/apt/sources.list.d/keyquill-deb-src.list
  else
    # shellcheck disable=SC1091
    . /etc/os-release
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$VERSION_CODENAME" "$VERSION_CODENAME" >"$tmp"
    as_root install -m 644 "$tmp" /etc/apt/sources.list.d/keyquill-deb-src.sources
  fi
  rm -f "$tmp"
  as_root apt-get update -qq
}

cmake_for_windows() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # -Wno-dev: libsndfile sets old policies on purpose, and says so at length.
  cmake -Wno-dev -Wno-deprecated -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" "${launcher[@]}" "$@" >/dev/null
}

mkdir -p "$src"

# ---- CLI11 ---------------------------------------------------------------
cli11=$(dpkg-query -W -f='${Version}' libcli11-dev)
if [ "$(cat "$deps/.cli11" 2>/dev/null)" != "$cli11" ]; then
  rm -rf "$deps/include/CLI" "$deps/share/cmake/CLI11"
  mkdir -p "$deps/include" "$deps/share/cmake"
  cp -r /usr/include/CLI "$deps/include/"
  # The package's config finds the headers relative to itself.
  cp -r /usr/share/cmake/CLI11 "$deps/share/cmake/"
  echo "$cli11" >"$deps/.cli11"
fi

# ---- GoogleTest ----------------------------------------------------------
gtest=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$deps/.googletest" 2>/dev/null)" != "$gtest" ]; then
  echo "windows-deps: building GoogleTest $gtest for Windows"
  rm -rf "$src/googletest-build"
  cmake_for_windows -S /usr/src/googletest -B "$src/googletest-build" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
  cmake --build "$src/googletest-build" -j2 >/dev/null
  cmake --install "$src/googletest-build" >/dev/null
  echo "$gtest" >"$deps/.googletest"
fi

# ---- libsndfile ----------------------------------------------------------
if [ ! -f "$deps/.libsndfile" ]; then
  has_deb_src || enable_deb_src
  rm -rf "$src/libsndfile" && mkdir -p "$src/libsndfile"
  # Lists fetched before the deb-src entries existed know no sources yet.
  if ! (cd "$src/libsndfile" && apt-get source -qq libsndfile >/dev/null 2>&1); then
    as_root apt-get update -qq
    (cd "$src/libsndfile" && apt-get source -qq libsndfile >/dev/null)
  fi
  dir=$(find "$src/libsndfile" -mindepth 1 -maxdepth 1 -type d -name 'libsndfile-*' | head -n 1)
  [ -n "$dir" ] || { echo "windows-deps: apt-get source libsndfile unpacked nothing" >&2; exit 1; }
  version=$(basename "$(find "$src/libsndfile" -maxdepth 1 -name '*.dsc' | head -n 1)" .dsc)
  echo "windows-deps: building ${version} for Windows (WAV only)"
  cmake_for_windows -S "$dir" -B "$src/libsndfile-build" \
    -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
    -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=ON -DINSTALL_PKGCONFIG_MODULE=ON \
    -DINSTALL_MANPAGES=OFF
  cmake --build "$src/libsndfile-build" -j2 >/dev/null
  cmake --install "$src/libsndfile-build" >/dev/null
  echo "$version" >"$deps/.libsndfile"
fi
