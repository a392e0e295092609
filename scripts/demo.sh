#!/bin/sh
# Builds what the demo runs (the Linux library, libravo, the virtual printer, the demo program and
# ravoprint), starts the virtual printer on a free loopback port, prints the demo receipt on it through the
# Net family (or, with --serial, through the Com family on the printer's pseudo-terminal), asks it for
# its status with ravoprint, stops the printer and leaves the page as build/default/receipt.png. The demo
# writes its logo as a picture file, build/default/demo/logo.bmp, which the library stores in the printer
# and prints from there. The Windows DLL, Wine and the tests are the test command's (scripts/test.sh).
set -eu
cd "$(dirname "$0")/.."
transport=tcp
case "${1:-}" in
  --serial) transport=serial ;;
  "") ;;
  *) echo "usage: scripts/demo.sh [--serial]" >&2; exit 2 ;;
esac

sh scripts/install-deps.sh demo
cmake --preset demo
# ravoprint is built once the tree has it.
targets="RavoPrinterDll ravo ravo-virtual-printer receipt_demo"
if ninja -C build/default -t targets all | grep -q '^ravoprint:'; then targets="$targets ravoprint"; fi
echo "Building: $targets"
cmake --build --preset demo --target $targets

build=build/default
run="$build/demo"
rm -rf "$run"
mkdir -p "$run"
if [ "$transport" = tcp ]; then endpoint="--tcp 0 --bind 127.0.0.1"; else endpoint="--pty"; fi
# Port 0: the system picks a free port and the printer reports it. It stops by itself after a minute.
# shellcheck disable=SC2086
"$build/tools/virtual-printer/ravo-virtual-printer" $endpoint --out "$run" --prefix receipt \
  --listing-file "$run/listing.txt" --run-for 60 >"$run/printer.log" 2>&1 &
printer=$!
trap 'kill "$printer" 2>/dev/null || true' EXIT INT TERM

tries=0
until grep -q '^ready' "$run/printer.log"; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$printer" 2>/dev/null; then
    echo "the virtual printer did not start:" >&2
    cat "$run/printer.log" >&2
    exit 1
  fi
  sleep 0.1
done

if [ "$transport" = tcp ]; then
  port=$(sed -n 's/^tcp: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$run/printer.log")
  set -- --port "$port"
  uri="tcp://127.0.0.1:$port"
else
  pty=$(sed -n 's/^pty: //p' "$run/printer.log")
  set -- --serial "$pty"
  uri="serial:$pty"
fi
"$build/tools/demo/receipt_demo" "$@" --logo "$run/logo.bmp" --listing "$run/listing.txt" --out "$build/receipt.png"

ravoprint=$(find "$build/tools" -name ravoprint -type f -perm -u+x 2>/dev/null | head -n 1)
status=""
if [ -n "$ravoprint" ]; then
  # Exit code 3: the printer answers but is not ready; the line says why.
  status=$("$ravoprint" status "$uri" 2>&1) || true
fi

kill -INT "$printer" 2>/dev/null || true
wait "$printer" 2>/dev/null || true
trap - EXIT INT TERM
echo "Printer log: $run/printer.log"
echo "Receipt: $build/receipt.png"
if [ -n "$ravoprint" ]; then echo "ravoprint status $uri: $status"; fi
