#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Qt that keyquill.exe needs, for 64-bit Windows with MinGW-w64,
# from the sources of Debian's own Qt 6.4.2 packages (Debian ships no Qt for
# MinGW): qtbase (Core, Gui, Widgets, Sql with SQLite, Test, Network, the
# qwindows platform plugin), qtshadertools, and qtmultimedia with Windows
# Media Foundation, which plays through WASAPI.
#
# It installs into a cache folder keyed by the source versions, the options
# and patches below and the MinGW version:
#   ${XDG_CACHE_HOME:-~/.cache}/keyquill/qt-mingw-<key>
# (KEYQUILL_CACHE names another folder than .../keyquill). A second run with
# the same key does nothing. An interrupted run resumes: the build folder,
# qt-mingw-<key>.build beside the prefix, stays until the install is
# complete. Every compile runs at the lowest priority (nice 19) through
# ccache, two at a time.
#
# KEYQUILL_QT_MINGW_PREBUILT may name a folder holding a prefix built
# elsewhere with exactly the same key, either as qt-mingw-<key>/ or packed
# as qt-mingw-<key>.tar.xz (see --pack); it is used instead of building.
#
#   scripts/windows-qt.sh           build if needed, then print the prefix
#   scripts/windows-qt.sh --prefix  print the prefix if it is complete (or
#                                   take a prebuilt one, as above), else
#                                   fail; builds nothing
#   scripts/windows-qt.sh --pack DIR   pack the complete prefix into DIR
#
# A cold build takes over an hour on two shared cores; see the README.
set -euo pipefail
# All of it in a function, read whole before it runs: the script may be
# edited while a build of hours goes on.
main() {
cd "$(dirname "$0")/.."
mode=build
case ${1:-} in
  --prefix) mode=prefix ;;
  --pack) mode=pack; packdir=${2:?--pack needs a folder} ;;
  "") ;;
  *) echo "windows-qt.sh: unknown argument $1" >&2; exit 2 ;;
esac

# Lowest priority for everything a build starts: the machine is shared.
[ $mode = prefix ] || renice -n 19 -p $$ >/dev/null

cache=${KEYQUILL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/keyquill}
mingw=x86_64-w64-mingw32
sysroot=/usr/$mingw

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
log() { echo "windows-qt: $(date -u +%H:%M:%S) $*"; }

# Qt's Russian texts for its own dialogs and buttons, which Qt looks for in
# the prefix's translations folder. They are data, the same for every
# platform, so they come from Debian's package of this Qt version rather
# than from a build; copied at every use, as they cost nothing, so that a
# prefix built before they were added gets them too.
add_translations() {
  local host=/usr/share/qt6/translations
  mkdir -p "$1/translations"
  for catalogue in qtbase_ru.qm qtmultimedia_ru.qm; do
    [ -f "$1/translations/$catalogue" ] || [ ! -f "$host/$catalogue" ] ||
      cp "$host/$catalogue" "$1/translations/"
  done
}

# ---- what is built, and how ----------------------------------------------
qt_sources=(qt6-base qt6-shadertools qt6-multimedia)

# qtbase. Shared release libraries; the host's Qt 6.4.2 tools (moc, rcc,
# uic, qsb) from Debian do the code generation, so nothing is built for
# Linux.
qtbase_options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  # MinGW has none of these libraries: Qt's bundled copies, linked in.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  # Debian's tarball removed Qt's SQLite: the driver links the one built
  # below from Debian's sqlite3 source.
  -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF
  -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  # The program paints with the raster engine and needs no GPU API; with
  # OpenGL off "dynamicgl" must be off from the start, or the windows
  # plugin includes the dynamic GL context that was never built.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF
  -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  # Not used by the program: D-Bus (a Linux desktop bus), printing, TLS
  # (no https), zstd and ICU (Windows has its own collation).
  -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  # Debian's "+dfsg" tarball removed the Wintab headers tablets need.
  -DFEATURE_tabletevent=OFF
)

# qtmultimedia. Its FindWMF looks for "Mf", "Mfplat" and so on, which
# MinGW names in lower case: without these paths WMF is "not found" and
# Multimedia builds with no audio output at all.
qtmultimedia_options=(
  -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_spatialaudio=OFF
  -DFEATURE_wmf=ON
  "-DWMF_MF_LIBRARY=$sysroot/lib/libmf.a"
  "-DWMF_MFUUID_LIBRARY=$sysroot/lib/libmfuuid.a"
  "-DWMF_MFPLAT_LIBRARY=$sysroot/lib/libmfplat.a"
  "-DWMF_MFCORE_LIBRARY=$sysroot/lib/libmfcore.a"
  "-DWMF_PROPSYS_LIBRARY=$sysroot/lib/libpropsys.a"
)

# The options of the SQLite amalgamation are those Qt uses for its own copy.
sqlite_defines=(
  -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
  -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1
  -DSQLITE_ENABLE_RTREE -DSQLITE_OMIT_COMPLETE -DSQLITE_THREADSAFE=1
  -DNDEBUG -O2
)

# Changes to the sources, each of one line.
patch_sources() {
  local base multimedia
  base=$(srcdir qt6-base)
  multimedia=$(srcdir qt6-multimedia)
  # The windows plugin offers the DirectWrite font database whenever
  # "directwrite3" is on, but Gui compiles that database only together with
  # "direct2d": ask for both, as Gui does, so that the plugin links either
  # way. The GDI font database, the default, is what the program uses.
  sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$base/src/plugins/platforms/windows/qwindowsintegration.cpp"
  # QSystemLibrary adds ".dll" itself, so Multimedia looked for
  # "Mfplat.dll.dll", never had Media Foundation, and so no resampler:
  # every audio output whose format was not the device's own mix format
  # failed to open (QTBUG-108383, mended in Qt 6.4.3).
  sed -i 's/m_mfplat(QStringLiteral("Mfplat.dll"))/m_mfplat(QStringLiteral("Mfplat"))/' \
    "$multimedia/src/multimedia/windows/qwindowsmediafoundation_p.h"
  grep -q 'QStringLiteral("Mfplat")' "$multimedia/src/multimedia/windows/qwindowsmediafoundation_p.h"
}

# ---- the key ---------------------------------------------------------------
# Building needs deb-src entries and MinGW, which windows-deps.sh sets up;
# only asking where the prefix is changes nothing on the machine.
if [ $mode = build ]; then
  scripts/windows-deps.sh >&2
fi

# The versions apt-get source would fetch, read from the .dsc files it would
# fetch (one call: apt reads its lists once).
declare -A version
read_versions() {
  local uris p
  uris=$(apt-get source --print-uris -qq "${qt_sources[@]}" sqlite3 2>/dev/null || true)
  for p in "${qt_sources[@]}" sqlite3; do
    version[$p]=$(sed -nE "s/.* ${p}_([^ ]+)\.dsc .*/\1/p" <<<"$uris" | head -n 1)
    [ -n "${version[$p]}" ] || return 1
  done
}
if ! read_versions; then
  [ $mode = build ] || exit 1
  as_root apt-get update -qq
  read_versions || { echo "windows-qt: apt-get source finds no ${qt_sources[*]} sqlite3" >&2; exit 1; }
fi

key_text() {
  for p in "${qt_sources[@]}" sqlite3; do echo "$p ${version[$p]}"; done
  echo "mingw $($mingw-g++-posix -dumpfullversion) $(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"
  printf '%s\n' "${qtbase_options[@]}" -- "${qtmultimedia_options[@]}" -- "${sqlite_defines[@]}"
  declare -f patch_sources
}
key=$(key_text | sha256sum | cut -c1-12)
name=qt-mingw-$key
prefix=$cache/$name
build=$cache/$name.build
stamp=$prefix/.keyquill-qt

complete() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(key_text)" ]; }

if [ $mode = pack ]; then
  complete || { echo "windows-qt: $prefix is not complete" >&2; exit 1; }
  mkdir -p "$packdir"
  tar -C "$cache" -cJf "$packdir/$name.tar.xz" "$name"
  echo "$packdir/$name.tar.xz"
  exit 0
fi

if complete; then
  add_translations "$prefix"
  echo "$prefix"
  exit 0
fi

# ---- a prefix built elsewhere ----------------------------------------------
prebuilt=${KEYQUILL_QT_MINGW_PREBUILT:-}
if [ -n "$prebuilt" ]; then
  mkdir -p "$cache"
  if [ -f "$prebuilt/$name/.keyquill-qt" ]; then
    log "copying the prebuilt $prebuilt/$name" >&2
    rm -rf "$prefix.part" && cp -a "$prebuilt/$name" "$prefix.part"
  elif [ -f "$prebuilt/$name.tar.xz" ]; then
    log "unpacking the prebuilt $prebuilt/$name.tar.xz" >&2
    rm -rf "$prefix.part" && mkdir -p "$prefix.part"
    tar -C "$prefix.part" --strip-components=1 -xJf "$prebuilt/$name.tar.xz"
  else
    echo "windows-qt: $prebuilt holds no $name (built with other sources or options?)" >&2
  fi
  if [ -d "$prefix.part" ]; then
    if [ "$(cat "$prefix.part/.keyquill-qt" 2>/dev/null)" = "$(key_text)" ]; then
      rm -rf "$prefix" && mv "$prefix.part" "$prefix"
      add_translations "$prefix"
      echo "$prefix"
      exit 0
    fi
    rm -rf "$prefix.part"
    echo "windows-qt: the prebuilt $name was made differently" >&2
  fi
fi
[ $mode = build ] || exit 1

# ---- build dependencies ------------------------------------------------------
packages=(
  # The host's Qt of the same version: moc, rcc, uic and the CMake files
  # that a cross build of Qt reads through QT_HOST_PATH.
  qt6-base-dev qt6-base-dev-tools
  # qsb, which compiles Qt Multimedia's video shaders.
  qt6-shadertools-dev
  # Qt's Russian texts (add_translations).
  qt6-translations-l10n
  # Qt's build is generated for Ninja.
  ninja-build
  # SQLite's amalgamation is generated by Tcl scripts.
  tcl
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${missing[@]}"
fi
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case $host_qt in
  "${version[qt6-base]%%+*}"*) ;;
  *) echo "windows-qt: the host's Qt $host_qt differs from the source ${version[qt6-base]}" >&2; exit 1 ;;
esac

log "building $name into $prefix"
mkdir -p "$build" "$prefix"
export CCACHE_BASEDIR=$build
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Qt records its toolchain file and chains to it when the other modules are
# configured, so it lives in the prefix.
toolchain=$prefix/share/keyquill/mingw-toolchain.cmake
mkdir -p "$(dirname "$toolchain")"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $mingw-gcc-posix)
set(CMAKE_CXX_COMPILER $mingw-g++-posix)
set(CMAKE_RC_COMPILER $mingw-windres)
set(CMAKE_FIND_ROOT_PATH $sysroot \${CMAKE_CURRENT_LIST_DIR}/../..)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

done_step() { [ -f "$build/.done-$1" ]; }
mark_done() { touch "$build/.done-$1"; }

# ---- sources -----------------------------------------------------------------
for p in "${qt_sources[@]}" sqlite3; do
  if ! done_step "source-$p"; then
    log "fetching the source of $p ${version[$p]}"
    rm -rf "$build/src/$p" && mkdir -p "$build/src/$p"
    (cd "$build/src/$p" && apt-get source -qq "$p=${version[$p]}" >/dev/null)
    mark_done "source-$p"
  fi
done
srcdir() { find "$build/src/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1; }
if ! done_step patch; then
  patch_sources
  mark_done patch
fi

# ---- SQLite --------------------------------------------------------------------
if ! done_step sqlite; then
  log "building SQLite ${version[sqlite3]}"
  rm -rf "$build/sqlite" && mkdir -p "$build/sqlite"
  # The amalgamation is generated with host tools, then compiled for Windows.
  (cd "$build/sqlite" && "$(srcdir sqlite3)/configure" --disable-tcl >configure.log &&
    make -j2 sqlite3.c sqlite3.h >make.log)
  launch=()
  command -v ccache >/dev/null && launch=(ccache)
  "${launch[@]}" $mingw-gcc-posix "${sqlite_defines[@]}" -c "$build/sqlite/sqlite3.c" -o "$build/sqlite/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  mkdir -p "$prefix/lib" "$prefix/include"
  $mingw-ar rcs "$prefix/lib/libsqlite3.a" "$build/sqlite/sqlite3.o"
  cp "$build/sqlite/sqlite3.h" "$(srcdir sqlite3)/src/sqlite3ext.h" "$prefix/include/"
  mark_done sqlite
fi

# ---- the Qt modules ----------------------------------------------------------------
build_module() {
  local step=$1 src=$2
  shift 2
  done_step "$step" && return 0
  local dir=$build/$step
  if [ ! -f "$dir/build.ninja" ]; then
    log "configuring $step"
    cmake -G Ninja -S "$src" -B "$dir" "${launcher[@]}" "$@" >"$build/$step-configure.log" 2>&1 ||
      { tail -n 40 "$build/$step-configure.log" >&2; exit 1; }
  fi
  log "building $step"
  cmake --build "$dir" -j2
  cmake --install "$dir" >/dev/null
  mark_done "$step"
}

build_module qtbase "$(srcdir qt6-base)" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
  "${qtbase_options[@]}"

# The other modules configure through the toolchain file qtbase installed.
qt_toolchain=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)
build_module qtshadertools "$(srcdir qt6-shadertools)" "${qt_toolchain[@]}"
# MinGW's Windows headers are all in lower case; Qt Multimedia includes some
# as the Windows SDK spells them (Mferror.h, InitGuid.h...), and one of Qt's
# own as "QUrl.h", which only a case-insensitive file system forgives. Links
# with those spellings let them resolve. What is compiled stays the same, so
# the key does too.
shims=$build/case-shims
mkdir -p "$shims"
for h in Dbt.h Functiondiscoverykeys_devpkey.h InitGuid.h Mferror.h Mfidl.h Mfreadwrite.h Wmcodecdsp.h; do
  ln -sfn "$sysroot/include/${h,,}" "$shims/$h"
done
ln -sfn "$prefix/include/QtCore/qurl.h" "$shims/QUrl.h"
build_module qtmultimedia "$(srcdir qt6-multimedia)" "${qt_toolchain[@]}" "${qtmultimedia_options[@]}" \
  "-DCMAKE_CXX_FLAGS=-isystem $shims"

[ -f "$prefix/plugins/multimedia/windowsmediaplugin.dll" ] ||
  { echo "windows-qt: Qt Multimedia has no Windows backend (WMF not found?)" >&2; exit 1; }

add_translations "$prefix"
key_text >"$stamp"
rm -rf "$build"
log "done: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
}
main "$@"
