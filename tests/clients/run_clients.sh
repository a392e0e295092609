#!/bin/sh
# Two ESC/POS client libraries from npm print to the virtual printer over loopback TCP; clients.mjs checks
# their text, barcodes, QR codes and pictures through the printer's text file, listing and pages.
#   run_clients.sh WORK_DIR PRINTER PAGE_DECODER
# The libraries are installed with npm into WORK_DIR once; without node, npm or a reachable registry
# there is nothing to run: 77 tells ctest to skip.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?work directory}
printer=${2:?virtual printer program}
decoder=${3:?page decoder program}
command -v node >/dev/null 2>&1 || { echo "no node"; exit 77; }
mkdir -p "$work"
if ! cmp -s "$here/package.json" "$work/package.json" || [ ! -d "$work/node_modules/node-thermal-printer" ]; then
  command -v npm >/dev/null 2>&1 || { echo "no npm"; exit 77; }
  cp "$here/package.json" "$work/package.json"
  (cd "$work" && timeout 300 npm install --no-audit --no-fund --no-package-lock --silent) ||
    { echo "npm install failed: the client libraries are not available"; exit 77; }
fi

run="$work/run"
rm -rf "$run"
mkdir -p "$run/pages"
"$printer" --tcp 0 --bind 127.0.0.1 --out "$run/pages" --text-file "$run/text.txt" \
  --listing-file "$run/listing.txt" --run-for 120 >"$run/printer.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/.*127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$run/printer.log" | head -n 1)
  [ -n "$port" ] && grep -q "ready" "$run/printer.log" && break
  port=""
  sleep 0.1
done
[ -n "$port" ] || { echo "the virtual printer did not start:"; cat "$run/printer.log"; exit 1; }
node "$here/clients.mjs" "$work" "$port" "$run/text.txt" "$run/listing.txt" "$decoder"
