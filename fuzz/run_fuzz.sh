#!/bin/sh
# Builds the decoders' fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# writes the seed corpus from the test fixtures, and runs each target for a while.
#
#   fuzz/run_fuzz.sh [seconds per target, default 15] [work directory, default build/fuzz]
#
# The test suite runs it briefly; for a longer search run, say, an hour per target:
#   fuzz/run_fuzz.sh 3600
# Findings (crash-*, leak-*, timeout-*) are left in the work directory and make the script fail; the
# corpus grows in WORK/corpus/<decoder> and is reused by the next run.
set -eu

seconds=${1:-15}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$source_dir/build/fuzz}
clang=$(command -v clang++ || command -v clang++-14)
mkdir -p "$work"
cd "$work"
# The library's sources include generated headers (the named result codes).
python3 "$source_dir/tools/gen/generate.py" --commands "$source_dir/src/commands/commands.tbl" \
  --exports "$source_dir/src/frame/exports.tbl" --out "$work/generated"

flags="-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -DRAVO_MAX_PICTURE_PIXELS=(1ull<<20) -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -I$source_dir/src -I$source_dir/fuzz
  -I$work/generated -I$work/generated/include"
library="$source_dir/src/platform/picture_allocation.cpp
  $source_dir/src/platform/os_error_record.cpp $source_dir/src/platform/linux/os_error.cpp
  $source_dir/src/platform/linux/bmp_reader.cpp $source_dir/src/platform/linux/gif_decoder.cpp
  $source_dir/src/platform/linux/jpeg_decoder.cpp $source_dir/src/platform/linux/png_libpng.cpp
  $source_dir/src/platform/linux/picture_decoder.cpp
  $source_dir/src/image/column_bands.cpp $source_dir/src/image/down_logo.cpp $source_dir/src/image/picture_file.cpp
  $source_dir/src/image/raster_image.cpp $source_dir/src/image/sampling.cpp"

# The library's objects once, then each target; at most four compilers at a time.
mkdir -p objects
export clang flags
# shellcheck disable=SC2016
printf '%s\n' $library | xargs -P 4 -I{} sh -c '$clang $flags -c "$1" -o "objects/$(basename "$1" .cpp).o"' _ {}
objects=$(ls objects/*.o)
for target in png jpeg gif bmp; do
  # shellcheck disable=SC2086
  "$clang" $flags "$source_dir/fuzz/${target}_fuzzer.cpp" $objects -lpng -ljpeg -lgif -o "${target}_fuzzer"
done

"$clang" -std=c++20 -O1 -I"$source_dir/tests/support" "$source_dir/fuzz/make_seeds.cpp" \
  "$source_dir/tests/support/picture_files.cpp" "$source_dir/tests/support/jpeg_files.cpp" \
  "$source_dir/tests/support/hex.cpp" -ljpeg -o make_seeds
./make_seeds seeds

status=0
for target in png jpeg gif bmp; do
  mkdir -p "corpus/$target" "findings/$target"
  echo "== $target: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 "./${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="findings/$target/" \
       "corpus/$target" "seeds/$target" > "$target.log" 2>&1; then
    echo "$target: a finding, see $work/findings/$target and $work/$target.log"
    tail -40 "$target.log"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$target.log" || true
done
exit $status
