#!/bin/sh
# Builds the decoders' fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer),
# writes the seed corpus from the test fixtures, and runs each target for a while.
#
#   fuzz/run_fuzz.sh [seconds per target, default 15] [work directory, default build/ci/fuzz]
#
# The library's sources come from WORK/library_sources.txt, which configuring the build writes from the
# library's own source list (tests/CMakeLists.txt).
# The test suite runs it briefly; for a longer search run, say, an hour per target:
#   fuzz/run_fuzz.sh 3600
# Findings (crash-*, leak-*, timeout-*) are left in the work directory and make the script fail; the
# corpus grows in WORK/corpus/<decoder> and is reused by the next run.
set -eu

seconds=${1:-15}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$source_dir/build/ci/fuzz}
clang=$(command -v clang++ || command -v clang++-14)
mkdir -p "$work"
cd "$work"
# The library's sources include generated headers (the named result codes).
python3 "$source_dir/tools/gen/generate.py" --commands "$source_dir/src/commands/commands.tbl" \
  --exports "$source_dir/src/frame/exports.tbl" --out "$work/generated"

flags="-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -DRAVO_MAX_PICTURE_PIXELS=(1ull<<20) -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -I$source_dir/src -I$source_dir/fuzz
  -I$work/generated -I$work/generated/include"
if [ ! -s library_sources.txt ]; then
  echo "no $work/library_sources.txt: configure the build first (cmake --preset ci)" >&2
  exit 1
fi
library=$(cat library_sources.txt)

# The library's objects once, then each target; at most four compilers at a time.
rm -rf objects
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

# The decoders take at most 2^20 pixels here (4 MiB decoded) and read files in pieces: with the
# sanitizers' own memory (the quarantine of freed blocks held small, so that it does not pass for the
# decoders' use), 256 MB are plenty, and anything over is a finding; so is any one allocation over it.
rss_limit_mb=256
status=0
for target in png jpeg gif bmp; do
  mkdir -p "corpus/$target" "findings/$target"
  echo "== $target: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32 "./${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=$rss_limit_mb \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="findings/$target/" \
       "corpus/$target" "seeds/$target" > "$target.log" 2>&1; then
    echo "$target: a finding, see $work/findings/$target and $work/$target.log"
    tail -40 "$target.log"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$target.log" || true
done
exit $status
