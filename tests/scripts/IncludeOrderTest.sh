#!/usr/bin/env bash
# Runs include-order.sh on small trees: a clean one passes, and each planted fault fails naming
# the file, the line and the two folders.
set -u
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# make_tree <dir>: top over "mid side" over low, each including only downward; inside low/, unit
# "a" over "b c".
make_tree() {
    mkdir -p "$1/top" "$1/mid" "$1/side" "$1/low/a" "$1/low/b" "$1/low/c" "$1/tests"
    printf 'Folders include only folders on lower rows, never one above or beside them:\n\n```\ntop\nmid side\nlow\n```\n' > "$1/README.md"
    printf '\nInside `low/`, units include only units on lower rows:\n\n```\na\nb c\n```\n' >> "$1/README.md"
    printf '#include "low/b/B.h"\n#include "low/L.h"\n' > "$1/low/a/A.cpp"
    printf '#pragma once\n#include "low/L.h"\n' > "$1/low/b/B.h"
    printf '#pragma once\n' > "$1/low/c/C.h"
    printf '#include "mid/M.h"\n#include "low/L.h"\n' > "$1/top/T.cpp"
    printf '#include "low/L.h"\n#include <vector>\n#include "Local.h"\n' > "$1/mid/M.h"
    printf '#include "low/L.h"\n' > "$1/side/S.cpp"
    printf '#pragma once\n// #include "top/T.h" stays a comment\n' > "$1/low/L.h"
    printf '#include "top/T.h"\n' > "$1/tests/AnyTest.cpp"
}

# expect <name> <exit status wanted> <text the output must hold> <plant command, run in the tree>
expect() {
    local tree="$work/$1"
    make_tree "$tree"
    (cd "$tree" && eval "$4")
    local out rc
    out=$("$script" "$tree" 2>&1)
    rc=$?
    if [ "$rc" -ne "$2" ] || [[ $out != *"$3"* ]]; then
        echo "FAIL $1: exit $rc (wanted $2), output: $out"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

expect clean 0 "every folder includes only folders below it" ":"
expect upward 1 'low/L.h:3: low/ includes top/, above it' 'printf "#include \"top/T.h\"\n" >> low/L.h'
expect sideways 1 'side/S.cpp:2: side/ includes mid/, beside it' 'printf "#include \"mid/M.h\"\n" >> side/S.cpp'
expect nested 1 'low/deep/D.inc:1: low/ includes mid/, above it' 'mkdir low/deep && printf "  #  include \"mid/M.h\"\n" > low/deep/D.inc'
expect unknown 1 'mid/M.h:4: mid/ includes tests/, which is not in the folder picture' 'printf "#include \"tests/X.h\"\n" >> mid/M.h'
expect missing 1 'stray/: a source folder missing from the folder picture' 'mkdir stray && touch stray/X.cpp'
expect nopicture 1 'no folder picture found' 'echo "# nothing" > README.md'
expect unitUpward 1 'low/b/B.h:3: low/b/ includes low/a/, above it in the low/ picture' 'printf "#include \"low/a/A.h\"\n" >> low/b/B.h'
expect unitSideways 1 'low/c/C.h:2: low/c/ includes low/b/, beside it in the low/ picture' 'printf "#include \"low/b/B.h\"\n" >> low/c/C.h'
expect unitMissing 1 'low/d/: a source folder missing from the low/ picture' 'mkdir low/d && touch low/d/D.h'
expect unitGone 1 'low/c/: in the low/ picture, but no source folder' 'rm -r low/c'
expect folderGone 1 'side/: in the folder picture, but no source folder' 'rm -r side'

exit $((failures > 0))
