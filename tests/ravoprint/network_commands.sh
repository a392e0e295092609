#!/bin/sh
# ravoprint discover and set-network as a person runs them, with the virtual printer on another host: two
# network namespaces joined by a veth pair, ravoprint at 192.0.2.1, the printer at 192.0.2.2 (and .10, the
# README's address) answering discovery. Then the README's command-line examples, run as they are written.
# Nothing leaves these namespaces. Needs root.
#
#   network_commands.sh RAVOPRINT VIRTUAL_PRINTER README [WINE_PREFIX RAVOPRINT_EXE]
#
# With a Wine prefix (for these runs only, so that its wineserver starts in the namespace) the Windows
# build discovers and sets the printer too.
set -eu

ravoprint=$1
printer=$2
readme=$3
wine_prefix=${4:-}
ravoprint_exe=${5:-}
[ -z "$wine_prefix" ] || wine_prefix=$(cd "$wine_prefix" && pwd) || { echo "network_commands: no Wine prefix at $4" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
tag=rp$$
lib=$tag-lib
prn=$tag-prn
work=$(mktemp -d)
printer_pid=""

fail() {
    echo "network_commands: $*" >&2
    exit 1
}

tear_down() {
    [ -n "$printer_pid" ] && kill "$printer_pid" 2>/dev/null || true
    if [ -n "$wine_prefix" ]; then
        ip netns exec "$lib" env WINEPREFIX="$wine_prefix" wineserver -k 2>/dev/null || true
    fi
    namespace_pair_down
    rm -rf "$work"
}
. "$here/../network/namespace_pair.sh"
trap tear_down EXIT
trap 'exit 1' INT TERM

namespace_pair_up 192.0.2.10

# Every address of the printer's namespace, which only the library's namespace reaches.
ip netns exec "$prn" "$printer" --tcp 9100 --udp --bind 0.0.0.0 --out "$work" --run-for 90 --mac 00-11-22-AA-BB-CC \
    --ip 192.0.2.2 --mask 255.255.255.0 --gateway 192.0.2.254 --setting 3 --pty --pty-link "$work/ttyUSB0" \
    >"$work/printer.log" 2>&1 &
printer_pid=$!
for _ in $(seq 50); do
    grep -q "^ready" "$work/printer.log" 2>/dev/null && break
    sleep 0.1
done
grep -q "^ready" "$work/printer.log" || { cat "$work/printer.log" >&2; fail "the virtual printer did not start"; }

failures=0
# expect NAME EXIT_CODE PATTERN ARGS...: runs ravoprint ARGS in the library's namespace, then checks its exit
# code and that its standard output and error together hold PATTERN (a fixed string). expect_windows does
# the same with ravoprint.exe under Wine.
expect() {
    run_expecting "$ravoprint" "$@"
}
expect_windows() {
    run_expecting wine "$@"
}
run_expecting() {
    command=$1 name=$2 code=$3 pattern=$4
    shift 4
    [ "$command" = wine ] && set -- "$ravoprint_exe" "$@"
    got=0
    if [ "$command" = wine ]; then
        ip netns exec "$lib" env WINEPREFIX="$wine_prefix" WINEDEBUG=-all timeout 120 wine "$@" >"$work/out" 2>&1 || got=$?
    else
        ip netns exec "$lib" timeout 30 "$command" "$@" >"$work/out" 2>&1 || got=$?
    fi
    if [ "$got" -ne "$code" ] || ! grep -qF -- "$pattern" "$work/out"; then
        echo "FAILED $name: exit code $got (wanted $code), output (wanted \"$pattern\"):" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    else
        echo "passed $name"
    fi
}

expect discover-lines 0 "192.0.2.2        00-11-22-AA-BB-CC  255.255.255.0    192.0.2.254" discover --wait 500
expect discover-json 0 '[{"ip": "192.0.2.2", "mac": "00-11-22-AA-BB-CC", "mask": "255.255.255.0", "gateway": "192.0.2.254", "port": 9100, "setting": 3}]' \
    discover --wait 500 --json
expect status-of-found 0 "online" status tcp://192.0.2.2 --timeout 2000
expect set-network 0 "sent to 00-11-22-AA-BB-CC: 192.0.2.50 mask 255.255.0.0 gateway 192.0.2.1 (setting 7)" \
    set-network 00-11-22-AA-BB-CC 192.0.2.50 255.255.0.0 192.0.2.1 --setting 7
expect discover-after-set 0 '"ip": "192.0.2.50", "mac": "00-11-22-AA-BB-CC", "mask": "255.255.0.0", "gateway": "192.0.2.1", "port": 9100, "setting": 7' \
    discover --wait 500 --json
expect set-network-bad-ip 2 "not a MAC, address, mask and gateway" set-network 00-11-22-AA-BB-CC 192.0.2.300 255.255.0.0 192.0.2.1
expect set-network-bad-mac 2 "not a MAC, address, mask and gateway" set-network 00-11-22-AA-BB 192.0.2.5 255.255.0.0 192.0.2.1
expect set-network-bad-setting 2 "--setting" set-network 00-11-22-AA-BB-CC 192.0.2.5 255.255.0.0 192.0.2.1 --setting 256
expect set-network-missing 2 "GATEWAY is required" set-network 00-11-22-AA-BB-CC 192.0.2.5 255.255.0.0

if [ -n "$wine_prefix" ]; then
    expect_windows windows-discover-json 0 '"ip": "192.0.2.50", "mac": "00-11-22-AA-BB-CC", "mask": "255.255.0.0", "gateway": "192.0.2.1", "port": 9100, "setting": 7' \
        discover --wait 1000 --json
    expect_windows windows-set-network 0 "sent to 00-11-22-AA-BB-CC: 192.0.2.60" \
        set-network 00-11-22-AA-BB-CC 192.0.2.60 255.255.255.0 192.0.2.254 --setting 9
    expect windows-set-network-seen 0 "192.0.2.60       00-11-22-AA-BB-CC  255.255.255.0    192.0.2.254" discover --wait 500
    expect_windows windows-status 0 "online" status tcp://192.0.2.2
fi

# The README's examples, each line as written (the serial device is the printer's pty), in a folder
# with the files they name.
printf 'RAVO COFFEE\n1 x Croissant      1,20\n' >"$work/receipt.txt"
printf '\033@\035v0\000\001\000\010\000' >"$work/logo.bin"
head -c 8 /dev/zero | tr '\000' '\377' >>"$work/logo.bin"
"$ravoprint" preview "$work/logo.bin" -o "$work/logo.png" >/dev/null || fail "cannot make the logo"
sed -n '/^## Command line/,/^## /p' "$readme" | sed -n 's/^    //p' | sed -e ':a' -e '/\\$/N; s/\\\n//; ta' \
    | sed -e 's/  *# .*$//' -e "s|serial:/dev/ttyUSB0|serial:$work/ttyUSB0|" >"$work/examples"
[ "$(grep -c ravoprint "$work/examples")" -ge 8 ] || fail "the README's examples are not where they were"
while IFS= read -r line; do
    got=0
    (cd "$work" && PATH="$(dirname "$ravoprint"):$PATH" ip netns exec "$lib" timeout 30 sh -c "$line") \
        >"$work/out" 2>&1 || got=$?
    if [ "$got" -ne 0 ]; then
        echo "FAILED README example: $line: exit code $got" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    else
        echo "passed README example: $line"
    fi
done <"$work/examples"
[ -s "$work/receipt.bin" ] && [ -s "$work/receipt.png" ] || { echo "FAILED README examples: no receipt.bin or receipt.png" >&2; failures=$((failures + 1)); }

# The printer gone: discovery finds nobody, and says so by an empty list.
kill "$printer_pid" 2>/dev/null || true
wait "$printer_pid" 2>/dev/null || true
printer_pid=""
expect discover-nobody 0 "[]" discover --wait 300 --json

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "all passed"
