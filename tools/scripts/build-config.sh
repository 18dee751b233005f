# Sourced by the scripts: the one way they configure a build folder. install.sh and test.sh
# configure the Release build alike, so that the test command reuses every object the install
# built; the sanitizer jobs add their own settings.

# orvel_configure <source root> <build dir> [cmake options...]
orvel_configure() {
    local root=$1 dir=$2
    shift 2
    # A folder configured earlier with another generator is configured afresh (its objects could
    # not be reused anyway).
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    local ccache=OFF
    [ "${ORVEL_CCACHE:-0}" = 1 ] && ccache=ON
    cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORVEL_WARNINGS_AS_ERRORS=ON \
        -DORVEL_USE_CCACHE="$ccache" "$@"
}

# orvel_configured <build dir> <option>: ON where the folder has the option on, else OFF.
orvel_configured() {
    if grep -qx "$2:BOOL=ON" "$1/CMakeCache.txt" 2>/dev/null; then echo ON; else echo OFF; fi
}
