#!/usr/bin/env bash
# Builds the Debian package the way scripts/package.sh does, from a release
# tree of its own, and checks what apt would get: the control fields, the
# dependencies dpkg-shlibdeps computed, the files with their owners and
# modes, and that the programs in it run.
#   check-package.sh SOURCE_DIR WORK_DIR APP_ID VERSION GENERATOR CXX_COMPILER
# Every check runs; the script fails at the end if any of them failed.
set -uo pipefail

source_dir=$1
work=$2
app_id=$3
version=$4
generator=$5
cxx=$6

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
run() {  # LOG COMMAND...: the command's output goes to LOG, shown if it fails
    local log=$1
    shift
    "$@" >"$log" 2>&1 || { cat "$log"; echo "FAIL: $*"; exit 1; }
}

tree=$work/release
mkdir -p "$work"
# Paths relative to the sources, so that another checkout of them reuses
# what ccache holds from this one.
export CCACHE_BASEDIR=$source_dir
# The tree is kept between runs: only what changed is built again.
run "$work/configure.log" cmake -S "$source_dir" -B "$tree" -G "$generator" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
run "$work/build.log" cmake --build "$tree" -j2
rm -f "$tree"/*.deb
run "$work/cpack.log" cpack -G DEB -B "$tree" --config "$tree/CPackConfig.cmake"

arch=$(dpkg --print-architecture)
deb=$tree/keyquill_${version}_$arch.deb
[ -f "$deb" ] || { ls "$tree"; echo "FAIL: cpack made no $(basename "$deb")"; exit 1; }
pass "$(basename "$deb")"

# --- The control fields ------------------------------------------------------
info=$(dpkg-deb --info "$deb")
echo "$info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = keyquill ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
description=$(field Description)
[ "$(echo "$description" | wc -l)" -gt 1 ] || fail "no long Description"
echo "$description" | awk 'length > 80 { exit 1 }' || fail "a Description line is longer than 80 characters"

# What dpkg-shlibdeps found from the programs, with the versions they need,
# and the plug-ins it cannot see.
depends=$(field Depends)
dependencies=" $(echo "$depends" | sed -E 's/\([^)]*\)//g; s/[,|]/ /g' | tr -s ' ') "
has_dependency() { [[ "$dependencies" == *" $1 "* ]]; }
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    has_dependency "$package" && pass "Depends on $package" || fail "Depends lacks $package: $depends"
done
echo "$depends" | grep -qE 'libc6 \(>= [0-9.]+\)' || fail "libc6 without the version the programs need"
# Each dependency is a real package: the build machine has them all.
for package in $dependencies; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        fail "Depends names $package, which is not an installed package here"
done

# The callsign list is recommended, never required: without it the program
# makes calls of its own.
[ "$(field Recommends)" = hamradio-files ] || fail "Recommends: '$(field Recommends)', not hamradio-files"
has_dependency hamradio-files && fail "Depends names hamradio-files, which is only recommended"

# --- The files ---------------------------------------------------------------
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
files=$(echo "$contents" | awk '{ print $NF }')
expected="./usr/bin/keyquill ./usr/bin/keyquill-cli
./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/icons/hicolor/scalable/apps/$app_id.svg
./usr/share/man/man1/keyquill-cli.1.gz ./usr/share/man/man1/keyquill.1.gz"
for size in 16 22 24 32 48 64 128 256; do
    expected="$expected ./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
for path in $expected; do
    echo "$files" | grep -qxF "$path" && pass "$path" || fail "the package lacks $path"
done
echo "$files" | grep -v '^\./$' | grep -v '^\./usr/' | sed 's/^/FAIL: outside \/usr: /' | grep . && failures=$((failures + 1))
echo "$contents" | awk '$2 != "root/root"' | grep . && fail "files not owned by root"
# Programs executable by all, everything else (modules too, as Debian wants
# shared objects) readable by all, nothing writable but by root.
echo "$contents" | awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "FAIL: mode " $1 " of " $NF; bad = 1 }
    $1 ~ /^-/ && $NF ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "FAIL: mode " $1 " of " $NF; bad = 1 }
    $1 ~ /^-/ && $NF !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print "FAIL: mode " $1 " of " $NF; bad = 1 }
    END { exit bad }' || failures=$((failures + 1))

# --- What is in it works -----------------------------------------------------
unpacked=$work/unpacked
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
out=$("$unpacked/usr/bin/keyquill-cli" --seed 0 -n 2 2>&1)
[ "$out" = "WEGRH DJKBL .SOFT BY QQ0QQ TU" ] && pass "the packaged keyquill-cli runs" ||
    fail "the packaged keyquill-cli --seed 0 -n 2 gave '$out'"
for binary in "$unpacked"/usr/bin/* $(find "$unpacked" -name '*.so' -type f); do
    name=${binary#"$unpacked"/}
    file -b "$binary" | grep -q ', stripped' || fail "$name is not stripped"
    missing=$(ldd "$binary" 2>&1 | grep 'not found')
    [ -z "$missing" ] || fail "$name has unresolved libraries: $missing"
    # A path into the build tree would point nowhere on the user's machine.
    grep -qaF "$tree" "$binary" && fail "$name refers to the build tree $tree"
done
# A module brings its own libraries into the dependencies, and the packaged
# program finds it beside itself: this tree has no build-tree fallback.
sound_module=$(find "$unpacked" -name keyquill_sndfile.so)
if [ -n "$sound_module" ]; then
    has_dependency libsndfile1 && pass "the sound module brings libsndfile1" ||
        fail "the package has the sound module but Depends lacks libsndfile1: $depends"
    if "$unpacked/usr/bin/keyquill-cli" --help | grep -q -- '--audio'; then
        (cd "$work" && LD_DEBUG=files "$unpacked/usr/bin/keyquill-cli" --seed 0 -n 1 \
            -o sound.txt --audio sound.wav >"$work/sound.log" 2>&1)
        status=$?
        if [ $status -eq 0 ] && [ "$(head -c 4 "$work/sound.wav")" = RIFF ] &&
            grep -qF "file=$sound_module " "$work/sound.log"; then
            pass "the packaged keyquill-cli writes sound with ${sound_module#"$unpacked"}"
        else
            grep -v '^ *[0-9]*:' "$work/sound.log"
            fail "the packaged keyquill-cli does not write sound with its own module (status $status)"
        fi
    else
        echo "note: this keyquill-cli has no --audio option yet"
    fi
else
    echo "note: the package has no sound module"
fi
report=$(appstreamcli validate-tree --no-net "$unpacked" 2>&1) && pass "appstreamcli validate-tree" ||
    fail "appstreamcli validate-tree on the package: $report"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
