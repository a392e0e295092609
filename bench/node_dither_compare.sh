#!/bin/sh
# Dithering and encoding a 576 x 2000 photograph, side by side in one run: the npm package
# @point-of-sale/receipt-printer-encoder under Node against libravo (ravo_job_image_rgba), with the
# same dither and the same picture (made by the same formula on both sides, its hash compared), end to
# end: RGBA pixels in, ESC/POS bytes out. Prints both medians and their ratio for each dither.
#
#   bench/node_dither_compare.sh [BUILD_DIR [RUNS]]     BUILD_DIR: build/ci by default; RUNS: 5
#
# The package is installed with npm into BUILD_DIR/node-bench the first time. Every step has a time
# limit, so the script ends by itself.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/ci}" && pwd)
runs=${2:-5}
prefix="$build/node-bench"
package=@point-of-sale/receipt-printer-encoder@4
compare="$build/bench/ravo_dither_compare"

if [ ! -x "$compare" ]; then
  echo "no $compare: build the target ravo_dither_compare first" >&2
  exit 1
fi
if [ ! -f "$prefix/node_modules/@point-of-sale/receipt-printer-encoder/package.json" ]; then
  mkdir -p "$prefix"
  timeout 300 npm install --prefix "$prefix" --no-audit --no-fund "$package" >/dev/null
fi
version=$(node -p "require('$prefix/node_modules/@point-of-sale/receipt-printer-encoder/package.json').version")
echo "576 x 2000 photograph, median of $runs runs each; receipt-printer-encoder $version on Node $(node --version)"

field() { echo "$1" | sed -n "s/^$2 //p"; }

status=0
for dither in floydsteinberg atkinson; do
  node_out=$(timeout 600 node "$here/node_dither_compare.mjs" "$prefix" "$dither" "$runs")
  ravo_out=$(timeout 600 "$compare" "$dither" "$runs")
  if [ "$(field "$node_out" picture)" != "$(field "$ravo_out" picture)" ]; then
    echo "$dither: the two sides made different pictures" >&2
    status=1
    continue
  fi
  node_ms=$(field "$node_out" ms)
  ravo_ms=$(field "$ravo_out" ms)
  ratio=$(awk -v n="$node_ms" -v r="$ravo_ms" 'BEGIN { printf "%.1f", n / r }')
  printf '%-15s node %9s ms (%s bytes)   libravo %8s ms (%s bytes)   libravo %sx faster\n' "$dither" \
    "$node_ms" "$(field "$node_out" bytes)" "$ravo_ms" "$(field "$ravo_out" bytes)" "$ratio"
done
exit $status
