#!/usr/bin/env bash
# Checks that every source folder includes (#include "folder/...") only its own files and those of
# folders on lower rows of the folder picture in README.md's "Layout" section, the one place the
# order is written. Names each include that runs up the picture or sideways, and each source
# folder the picture leaves out. tests/, bench/ and tools/ sit outside the picture.
# Usage: include-order.sh [tree]   (default: this repository)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
outside=" tests bench tools build cmake resources "

# The picture: the first fenced block after the line that introduces it, top row first.
mapfile -t rows < <(awk '/^Folders include only folders on lower rows/ { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside && NF { print }' "$root/README.md")
if [ ${#rows[@]} -eq 0 ]; then
    echo "include order: no folder picture found in $root/README.md" >&2
    exit 1
fi

declare -A rowOf
for i in "${!rows[@]}"; do
    for folder in ${rows[$i]}; do
        rowOf[$folder]=$i
    done
done

status=0
for dir in "$root"/*/; do
    folder=$(basename "$dir")
    [[ $outside == *" $folder "* ]] && continue
    if [ -z "$(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print -quit)" ]; then
        continue
    fi
    if [ -z "${rowOf[$folder]+set}" ]; then
        echo "$folder/: a source folder missing from the folder picture" >&2
        status=1
        continue
    fi
    while IFS=: read -r file line target; do
        [ "$target" = "$folder" ] && continue
        if [ -z "${rowOf[$target]+set}" ]; then
            echo "${file#"$root"/}:$line: $folder/ includes $target/, which is not in the folder picture" >&2
            status=1
        elif [ "${rowOf[$target]}" -le "${rowOf[$folder]}" ]; then
            where="above it"
            [ "${rowOf[$target]}" -eq "${rowOf[$folder]}" ] && where="beside it"
            echo "${file#"$root"/}:$line: $folder/ includes $target/, $where in the folder picture" >&2
            status=1
        fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.inc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$dir" |
        sed -E 's/^([^:]*):([0-9]+):[^"]*"([A-Za-z0-9_]+)\/.*/\1:\2:\3/')
done

if [ $status -eq 0 ]; then
    echo "Include order: every folder includes only folders below it (${#rows[@]} rows)"
fi
exit $status
