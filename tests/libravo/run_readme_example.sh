#!/bin/sh
# Runs the README's libravo example against the virtual printer on a loopback port, so that the whole
# example runs (open, job, send, status, close): the example must put the printer's status in words, and
# the printer's listing must show the receipt and the four status requests.
#
#   run_readme_example.sh VIRTUAL_PRINTER WORK_DIR COMMAND [ARGS...]
#
# The printer's URI is added to COMMAND as its last argument (COMMAND may be the Wine harness).
set -eu

printer=$1
work=$2
shift 2

fail() {
    echo "run_readme_example: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$printer" --tcp 0 --bind 127.0.0.1 --out "$work" --listing-file "$work/listing.txt" --run-for 120 \
    >"$work/printer.log" 2>&1 &
printer_pid=$!
trap 'kill "$printer_pid" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    grep -q '^ready' "$work/printer.log" && break
    sleep 0.1
done
port=$(sed -n 's/^tcp: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/printer.log")
[ -n "$port" ] || { cat "$work/printer.log" >&2; fail "the virtual printer did not start"; }

"$@" "tcp://127.0.0.1:$port" >"$work/example.out" 2>&1 || { cat "$work/example.out" >&2; fail "the example failed"; }
cat "$work/example.out"
tr -d '\r' <"$work/example.out" | grep -qx 'status: online' || fail "no status in words"

# The listing is written once the example has closed the connection.
for _ in $(seq 50); do
    grep -q 'real-time status' "$work/listing.txt" 2>/dev/null && break
    sleep 0.1
done
for command in 'ESC @ ' 'GS v 0' 'print barcode' 'QR Code: print the stored symbol' 'select cut mode and cut paper' \
    'generate pulse'; do
    grep -q "$command" "$work/listing.txt" || { cat "$work/listing.txt" >&2; fail "no '$command' in the listing"; }
done
[ "$(grep -c 'DLE EOT n' "$work/listing.txt")" -eq 4 ] || fail "not four status requests"
echo "the printer took the receipt and answered its status"
