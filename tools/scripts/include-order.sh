#!/usr/bin/env bash
# Checks that every source folder includes (#include "folder/...") only its own files and those of
# folders on lower rows of the folder picture in README.md's "Layout" section, the one place the
# order is written. A folder whose units have a picture of their own there (a paragraph starting
# "Inside `folder/`, units include only units on lower rows") is checked the same way, unit by
# unit. Names each include that runs up a picture or sideways, each source folder a picture leaves
# out and each name a picture holds that is no source folder. tests/, bench/ and tools/ sit outside
# the top picture.
# Usage: include-order.sh [tree]   (default: this repository)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
outside=" tests bench tools build cmake resources "

# The pictures: the first fenced block after the line that introduces each, top row first, as
# "<scope><tab><row>" lines; the scope is "." for the top picture, else the folder its units are in.
mapfile -t pictureLines < <(awk '
    /^Folders include only folders on lower rows/ { scope = "."; next }
    /^Inside `[A-Za-z0-9_]+\/`, units include only units on lower rows/ {
        scope = $0; sub(/^Inside `/, "", scope); sub(/\/`.*/, "", scope); next }
    scope != "" && /^```/ { if (inside) { inside = 0; scope = "" } else inside = 1; next }
    inside && NF { print scope "\t" $0 }' "$root/README.md")

declare -A rowOf rowCount
scopes=()
for entry in "${pictureLines[@]}"; do
    scope=${entry%%$'\t'*}
    if [ -z "${rowCount[$scope]+set}" ]; then
        rowCount[$scope]=0
        scopes+=("$scope")
    fi
    for folder in ${entry#*$'\t'}; do
        rowOf[$scope/$folder]=${rowCount[$scope]}
    done
    rowCount[$scope]=$((rowCount[$scope] + 1))
done
if [ -z "${rowCount[.]+set}" ]; then
    echo "include order: no folder picture found in $root/README.md" >&2
    exit 1
fi

hasSources() { # <dir>
    [ -n "$(find "$1" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print -quit)" ]
}

status=0
# check <scope>: the folders of the scope (the top folders, or one folder's units) against its picture.
check() {
    local scope=$1 base prefix picture dir folder file line target where name
    if [ "$scope" = . ]; then
        base=$root prefix="" picture="the folder picture"
    else
        base=$root/$scope prefix="$scope/" picture="the $scope/ picture"
    fi
    for dir in "$base"/*/; do
        [ -d "$dir" ] || continue
        folder=$(basename "$dir")
        [ "$scope" = . ] && [[ $outside == *" $folder "* ]] && continue
        hasSources "$dir" || continue
        if [ -z "${rowOf[$scope/$folder]+set}" ]; then
            echo "$prefix$folder/: a source folder missing from $picture" >&2
            status=1
            continue
        fi
        while IFS=: read -r file line target; do
            [ "$target" = "$folder" ] && continue
            if [ -z "${rowOf[$scope/$target]+set}" ]; then
                echo "${file#"$root"/}:$line: $prefix$folder/ includes $prefix$target/, which is not in $picture" >&2
                status=1
            elif [ "${rowOf[$scope/$target]}" -le "${rowOf[$scope/$folder]}" ]; then
                where="above it"
                [ "${rowOf[$scope/$target]}" -eq "${rowOf[$scope/$folder]}" ] && where="beside it"
                echo "${file#"$root"/}:$line: $prefix$folder/ includes $prefix$target/, $where in $picture" >&2
                status=1
            fi
        done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.inc' \
            "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$prefix[A-Za-z0-9_]+/" "$dir" |
            sed -E "s|^([^:]*):([0-9]+):[^\"]*\"$prefix([A-Za-z0-9_]+)/.*|\1:\2:\3|")
    done
    # A name in the picture with no sources behind it tells of a folder that moved or went.
    for name in "${!rowOf[@]}"; do
        [ "${name%/*}" = "$scope" ] || continue
        folder=${name##*/}
        if [ ! -d "$base/$folder" ] || ! hasSources "$base/$folder"; then
            echo "$prefix$folder/: in $picture, but no source folder" >&2
            status=1
        fi
    done
}

summary="${rowCount[.]} rows"
for scope in "${scopes[@]}"; do
    check "$scope"
    [ "$scope" = . ] || summary+="; $scope/: ${rowCount[$scope]} rows"
done

if [ $status -eq 0 ]; then
    echo "Include order: every folder includes only folders below it ($summary)"
fi
exit $status
