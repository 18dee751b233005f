#!/usr/bin/env bash
# Checks that our C++ sources are formatted as .clang-format says, and lists those that are not.
# The .inc fragments are left out: they are pasted inside a class, which clang-format cannot see.
# Fix a file with: clang-format -i <file>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if ! command -v clang-format > /dev/null; then
    echo "clang-format is not installed (tools/scripts/deps.sh build test installs it)" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

# One clang-format for all files (a start per file is slow); it names each file it would change.
mapfile -t unformatted < <(clang-format --dry-run --Werror "${files[@]}" 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)

if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'Not formatted as .clang-format says (%d of %d files):\n' "${#unformatted[@]}" "${#files[@]}" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "Formatting: all ${#files[@]} files as .clang-format says"
