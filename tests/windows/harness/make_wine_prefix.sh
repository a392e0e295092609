#!/bin/sh
# Create a fresh 64-bit Wine prefix at DIR, quietly and without a display.
# Does nothing if DIR already holds a finished prefix.
# Usage: make_wine_prefix.sh DIR
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi

mkdir -p "$1"
dir=$(cd "$1" && pwd)

# wineboot writes .update-timestamp last, so its presence means the
# previous run got to the end.
if [ -f "$dir/system.reg" ] && [ -f "$dir/.update-timestamp" ] &&
   [ -d "$dir/drive_c/windows/system32" ]; then
    exit 0
fi

WINEPREFIX=$dir
WINEARCH=win64
WINEDEBUG=-all
# Empty overrides stop the Mono and Gecko install prompts; no menu entries
# in the user's desktop either.
WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY || true

log="$dir/make_wine_prefix.log"
if ! timeout 300 wineboot -i >"$log" 2>&1; then
    echo "wineboot failed, see $log" >&2
    exit 1
fi
# wineboot returns before the server has written the registry to disk.
timeout 120 wineserver -w

if [ ! -f "$dir/system.reg" ] || [ ! -f "$dir/.update-timestamp" ]; then
    echo "prefix at $dir is incomplete, see $log" >&2
    exit 1
fi
