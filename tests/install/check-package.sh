#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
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
./usr/share/man/man1/keyquill-cli.1.gz ./usr/share/man/man1/keyquill.1.gz
./usr/share/doc/keyquill/copyright ./usr/share/doc/keyquill/changelog.gz"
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

# --- The changelog -----------------------------------------------------------
# dpkg must read it, and its newest entry must be this version.
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/keyquill/changelog.gz | gzip -dc | \
    dpkg-parsechangelog -l - -S Version 2>&1)
[ "$changelog" = "$version" ] && pass "the changelog names $version" \
    || fail "the changelog: $changelog, not $version"

# --- The copyright file ------------------------------------------------------
# Debian's machine-readable format, checked as lintian would: the format
# line, the header, a licence for every file, every short licence name
# spelt out once and every spelt-out one used, the GPL by reference to the
# system's copy, and the program's own licence for everything of its own.
report=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/keyquill/copyright | python3 -c '
import os, re, sys
text = sys.stdin.read()
problems = []
paragraphs = [p for p in re.split(r"\n[ \t]*\n", text.strip("\n"))]
def fields(paragraph):
    result, name = {}, None
    for line in paragraph.split("\n"):
        if line.startswith((" ", "\t")):
            if name is None:
                problems.append("a continuation line begins a paragraph: " + line)
            elif line.startswith("\t"):
                problems.append("a continuation line begins with a tab: " + line)
            else:
                result[name] += "\n" + line
        elif ":" in line:
            name, value = line.split(":", 1)
            if name in result:
                problems.append("field %s twice in a paragraph" % name)
            result[name] = value.strip()
        else:
            problems.append("not a field: " + line)
    return result
parsed = [fields(p) for p in paragraphs]
header, rest = parsed[0], parsed[1:]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("the first field is not the Format of DEP-5: %r" % header.get("Format"))
for name in ("Upstream-Name", "Upstream-Contact", "Source"):
    if not header.get(name):
        problems.append("the header lacks " + name)
files = [p for p in rest if "Files" in p]
texts = {}
for p in rest:
    if "Files" in p:
        continue
    if set(p) - {"License", "Comment"} or "License" not in p:
        problems.append("neither a Files nor a License paragraph: %s" % sorted(p))
        continue
    name, _, body = p["License"].partition("\n")
    if not body.strip():
        problems.append("the License paragraph of %s has no text" % name)
    if name in texts:
        problems.append("License %s spelt out twice" % name)
    texts[name] = body + p.get("Comment", "")
used = set()
for p in files:
    for name in ("Copyright", "License"):
        if not p.get(name, "").strip():
            problems.append("Files: %s has no %s" % (p["Files"].split()[0], name))
    short, _, body = p.get("License", "").partition("\n")
    for name in re.split(r" (?:and|or) ", short):
        used.add(name)
        if not body.strip() and name not in texts:
            problems.append("License %s (Files: %s) is spelt out nowhere" % (name, p["Files"].split()[0]))
for name in sorted(set(texts) - used):
    problems.append("License %s is spelt out but used by no Files paragraph" % name)
if not files or files[0]["Files"] != "*" or files[0].get("License") != "GPL-3+":
    problems.append("the first Files paragraph is not * under GPL-3+")
for name, body in texts.items():
    if name.startswith(("GPL", "LGPL", "Apache")):
        for path in re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]+", body):
            if not os.path.isfile(path):
                problems.append("License %s refers to %s, which is not there" % (name, path))
        if "/usr/share/common-licenses/" not in body:
            problems.append("License %s does not refer to /usr/share/common-licenses" % name)
print("\n".join(problems))
sys.exit(1 if problems else 0)
' 2>&1) && pass "the copyright file follows DEP-5" || fail "the copyright file: $report"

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
