# shellcheck shell=bash
# Sourced by the Ardour tests: a home of their own with the bundle installed where a user
# installs it, Ardour's configuration and caches beside it, and Ardour's scanner run on it.
#   ardour_sandbox <bundle.vst3> [<more Option lines for Ardour's configuration> [<more XML in it>]]
# sets work (removed on exit), HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, installed and
# ardour_config (Ardour's configuration folder) and lua, Ardour's headless Lua tool.
# shellcheck disable=SC2034 # the variables are the callers'.

ardour_sandbox() {
    local bundle
    bundle=$(cd "$1" && pwd)
    lua=$(command -v ardour7-lua || true)
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    if [ -z "$lua" ] || [ ! -x "$scanner" ]; then
        echo "Ardour 7 is not installed (tools/scripts/deps.sh installs it)" >&2
        exit 1
    fi

    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
    mkdir -p "$HOME/.vst3"
    cp -r "$bundle" "$HOME/.vst3/"
    installed="$HOME/.vst3/$(basename "$bundle")"
    # Ardour trusts its scan cache only when it is newer than the module, in whole seconds: a
    # module copied in the second of the scan would look changed since.
    find "$installed" -exec touch -d '1 minute ago' {} +

    # Without the first setting a session started from Lua never looks at the scanned plug-ins.
    ardour_config="$XDG_CONFIG_HOME/ardour7"
    mkdir -p "$ardour_config"
    cat > "$ardour_config/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="discover-plugins-on-start" value="1"/>
    <Option name="use-vst3" value="1"/>
${2:-}
  </Config>
${3:-}
</Ardour>
XML

    # Ardour's own scanner writes the cache that its sessions read the plug-in from.
    LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$installed" > "$work/scan.log" 2>&1 || {
        cat "$work/scan.log" >&2
        echo "FAIL: Ardour's VST3 scanner rejects the bundle" >&2
        exit 1
    }
}
