#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 QQ0QQ and the Keyquill contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch folder (DESTDIR) and checks it the way a
# desktop and a user meet it: the programs run from there and find their
# modules there, the menu entry and the software-centre description pass
# their validators and point at files that exist, the manual pages render
# without a warning and describe every option the program has, and the
# installed window program starts with its window and opens its help.
#   check-install.sh BUILD_DIR WORK_DIR APP_ID VERSION
# Every check runs; the script fails at the end if any of them failed.
set -uo pipefail

if [ "${1:-}" = --window ]; then
    # Inside an X display: PROGRAM WM_CLASS
    program=$2
    wm_class=$3
    # Started from an empty folder, as from a menu: nothing to find nearby.
    start=$(mktemp -d) && cd "$start" || exit 1
    QT_QPA_PLATFORM=xcb "$program" >window.log 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$start"' EXIT
    wait_for() {  # NAME_REGEX: prints the first window so named
        local id=
        for _ in $(seq 300); do
            id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
            [ -n "$id" ] && { echo "$id"; return 0; }
            kill -0 "$pid" 2>/dev/null || return 1
            sleep 0.1
        done
        return 1
    }
    status=0
    if ! main=$(wait_for '^Keyquill by QQ0QQ$'); then
        echo "FAIL: the installed program shows no window 'Keyquill by QQ0QQ'"
        cat window.log
        exit 1
    fi
    size=$(xwininfo -id "$main" | awk '$1 == "Width:" { w = $2 } $1 == "Height:" { h = $2 } END { print w "x" h }')
    echo "window: $size"
    [ "$size" = 369x329 ] || { echo "FAIL: the window's client area is $size, not 369x329"; status=1; }
    class=$(xprop -id "$main" WM_CLASS)
    echo "$class"
    # The task bar matches the menu entry's StartupWMClass against the class.
    echo "$class" | grep -q "\"$wm_class\"\$" ||
        { echo "FAIL: the window's class is not the menu entry's StartupWMClass '$wm_class'"; status=1; }
    # The help button; its page travels inside the program.
    xdotool mousemove --window "$main" 41 292 click 1
    if help=$(wait_for 'Tikolo'); then
        echo "help window: $(xprop -id "$help" _NET_WM_NAME)"
    else
        echo "FAIL: the help button of the installed program opens no help page"
        status=1
    fi
    exit $status
fi

build=$1
work=$2
app_id=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# The same folders a package uses, so that the validators find the files
# where they look for them.
prefix=/usr
dest=$work/root
root=$dest$prefix
rm -rf "$work"
mkdir -p "$dest"
if ! DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi
echo "installed into $dest:"
(cd "$dest" && find . -type f -o -type l | sort)

# --- What is installed, and where -------------------------------------------
outside=$(cd "$dest" && find . -mindepth 1 -not -path ".$prefix" -not -path ".$prefix/*" -not -path ./usr)
[ -z "$outside" ] || fail "installed outside $prefix: $outside"

for program in keyquill keyquill-cli; do
    [ -x "$root/bin/$program" ] && pass "bin/$program" || fail "no executable bin/$program"
done
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml
svg=$root/share/icons/hicolor/scalable/apps/$app_id.svg
for f in "$desktop" "$metainfo" "$svg" "$root/share/doc/keyquill/copyright"; do
    [ -f "$f" ] && pass "${f#"$root"/}" || fail "missing ${f#"$root"/}"
done
grep -q '<svg' "$svg" 2>/dev/null || fail "the scalable icon is not an SVG picture"
for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    kind=$(file -b "$png" 2>&1)
    case $kind in
        "PNG image data, $size x $size,"*) pass "${size}x${size} icon" ;;
        *) fail "${size}x${size} icon: $kind" ;;
    esac
done

# --- The installed programs run from where they are ---------------------------
cli=$root/bin/keyquill-cli
out=$("$cli" --seed 0 -n 2 2>&1)
[ "$out" = "WEGRH DJKBL .SOFT BY QQ0QQ TU" ] && pass "keyquill-cli --seed 0 -n 2" ||
    fail "keyquill-cli --seed 0 -n 2 gave '$out'"
out=$("$cli" --version 2>&1)
[ "$out" = "keyquill-cli $version" ] && pass "keyquill-cli --version" ||
    fail "keyquill-cli --version gave '$out'"

for binary in "$root"/bin/* $(find "$root" -name '*.so' -type f); do
    missing=$(ldd "$binary" 2>&1 | grep 'not found')
    [ -z "$missing" ] || fail "${binary#"$root"/} has unresolved libraries: $missing"
    # A run path into the build tree would work here and nowhere else.
    runpath=$(readelf -d "$binary" | grep -E 'RPATH|RUNPATH')
    [ -z "$runpath" ] || fail "${binary#"$root"/} keeps a run path: $runpath"
done

help_text=$("$cli" --help 2>&1)
echo "$help_text" | grep -q -- '--audio' || fail "keyquill-cli --help lists no --audio option"
# The installed program must load the installed module, not the one in the
# build tree it was built in.
(cd "$work" && LD_DEBUG=files "$cli" --seed 0 -n 1 -o sound.txt --audio sound.wav \
    >"$work/sound.log" 2>&1)
status=$?
loaded=$(grep -o 'file=[^ ]*keyquill_sndfile[^ ]*' "$work/sound.log" | sort -u)
if [ $status -ne 0 ] || [ "$(head -c 4 "$work/sound.wav" 2>/dev/null)" != RIFF ]; then
    grep -v '^ *[0-9]*:' "$work/sound.log"
    fail "the installed keyquill-cli writes no WAV file (status $status)"
elif [ -z "$loaded" ] || echo "$loaded" | grep -vq "file=$root/"; then
    fail "the installed keyquill-cli loaded its sound module from elsewhere: ${loaded:-nothing}"
else
    pass "the installed keyquill-cli writes sound with ${loaded#file="$dest"}"
fi
# Text alone never loads the module, nor libsndfile and its codecs.
loaded=$(cd "$work" && LD_DEBUG=files "$cli" --seed 0 -n 255 -o text.txt 2>&1 >/dev/null |
    grep -oE 'file=[^ ]*(keyquill_sndfile|libsndfile)[^ ]*' | sort -u)
[ -z "$loaded" ] && pass "keyquill-cli writing text alone loads no sound library" ||
    fail "keyquill-cli writing text alone loads $loaded"

# --- The menu entry ----------------------------------------------------------
report=$(desktop-file-validate "$desktop" 2>&1)
status=$?
# Hints are suggestions; errors and warnings are not.
if [ $status -ne 0 ] || echo "$report" | grep -v ': hint: ' | grep -q .; then
    fail "desktop-file-validate: $report"
else
    pass "desktop-file-validate ${report:+($report)}"
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_program=$(entry Exec | cut -d' ' -f1)
[ -x "$root/bin/$exec_program" ] && pass "Exec=$exec_program is installed" ||
    fail "Exec=$exec_program is not an installed program"
icon=$(entry Icon)
icons=$(cd "$root/share/icons/hicolor" 2>/dev/null && ls -- */apps/"$icon".* 2>/dev/null | wc -l)
[ "$icons" -eq 9 ] && pass "Icon=$icon in 9 sizes" || fail "Icon=$icon: $icons of 9 icon files"
for key in 'Name\[ru\]' 'Comment' 'Comment\[ru\]'; do
    [ -n "$(entry "$key")" ] || fail "the menu entry has no $key"
done
categories=$(entry Categories)
for category in Education HamRadio; do
    [[ ";$categories" == *";$category;"* ]] || fail "Categories=$categories lacks $category"
done
wm_class=$(entry StartupWMClass)

# --- The software-centre description -----------------------------------------
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) && pass "appstreamcli validate" ||
    fail "appstreamcli validate: $report"
# The whole tree: the description, its menu entry and its icon together.
report=$(appstreamcli validate-tree --no-net "$dest" 2>&1) && pass "appstreamcli validate-tree" ||
    fail "appstreamcli validate-tree: $report"
for want in "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
            '<screenshot type="default">' "<release version=\"$version\"" \
            '<summary xml:lang="ru">' '<p xml:lang="ru">' \
            '<project_license>GPL-3.0-or-later</project_license>'; do
    grep -qF "$want" "$metainfo" || fail "the metainfo has no $want"
done

# --- The manual pages --------------------------------------------------------
export LC_ALL=C.UTF-8
for page in keyquill-cli keyquill; do
    file=$root/share/man/man1/$page.1.gz
    [ -f "$file" ] || { fail "no manual page man1/$page.1.gz"; continue; }
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] && pass "man -l $page.1.gz renders without warnings" ||
        fail "man $page: $warnings"
done
manual=$(MANWIDTH=80 man -l "$root/share/man/man1/keyquill-cli.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES; do
    echo "$manual" | grep -q "^$section\$" || fail "the manual page has no $section section"
done
# Every option --help lists, as an entry of its own in the manual page
# (a short option with its long one, as --help pairs them).
documented=0
while IFS='|' read -r short long; do
    short=${short%, }
    if [ -n "$short" ]; then pattern="^ {7}$short, $long( |\$)"; else pattern="^ {7}$long( |\$)"; fi
    if echo "$manual" | grep -Eq -- "$pattern"; then
        documented=$((documented + 1))
    else
        fail "the manual page has no entry for ${short:+$short, }$long"
    fi
done < <(echo "$help_text" | sed -nE 's/^ +(-[[:alnum:]], )?(--[[:alnum:]-]+).*/\1|\2/p')
echo "ok: $documented options of --help have their entry in the manual page"
if [ "$documented" -eq 0 ]; then fail "no option found in --help"; fi
for long in $(echo "$manual" | sed -nE 's/^ {7}(-[[:alnum:]], )?(--[[:alnum:]-]+).*/\2/p' | sort -u); do
    echo "$help_text" | grep -q -- "$long\b" || echo "note: the manual page describes $long, which --help does not list"
done

# --- The window --------------------------------------------------------------
if out=$(env -u KEYQUILL_QUIT_AFTER_PAINT "$here/../../scripts/with-xvfb.sh" \
            "$here/check-install.sh" --window "$root/bin/keyquill" "$wm_class" 2>&1); then
    echo "$out" | sed 's/^/ok: /'
else
    echo "$out"
    fail "the installed window program"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
