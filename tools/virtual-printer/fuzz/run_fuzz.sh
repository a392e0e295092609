#!/bin/sh
# Builds the parser's libFuzzer target with clang (address and undefined-behaviour checks) and runs it:
#   run_fuzz.sh BUILD_DIR [SECONDS [GENERATED_DIR]]
# GENERATED_DIR holds the build's text_tables.cpp (the code pages); without it they are generated here.
# Exits non-zero when the fuzzer finds a crash, a leak or a hang (a single input over 10 s).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?build directory}
seconds=${2:-30}
generated=${3:-}
# Without libFuzzer's runtime (libclang-rt-dev) there is nothing to run: 77 tells ctest to skip.
[ -f "$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-x86_64.a" ] || { echo "no libFuzzer runtime"; exit 77; }
mkdir -p "$out/corpus"
src=$(cd "$here/../../src" && pwd)
if [ -z "$generated" ]; then
  generated=$out
  python3 "$src/api/text/make_text_tables.py" --profiles "$src/api/profiles.tbl" --out "$generated/text_tables.cpp"
fi
# Seeds: a receipt with most kinds of command, so mutations start from real ESC/POS.
printf '\033@\033a\001\035!\021SHOP\n\035!\000\033E\001Tea\t1.80\n\035B\001TOTAL\035B\000\n' > "$out/corpus/text"
printf '\035h\120\035H\002\035kI\014{BRCPT-00042\n\035(k0g\006\035(k0i\120\035(k0\200\004\000abc\000\035(k0\201' > "$out/corpus/codes"
printf '\035v0\000\002\000\002\000\360\017\360\017\034q\001\001\000\001\000\377\377\377\377\377\377\377\377\034p\001\000' > "$out/corpus/pictures"
printf '\033L\033W\000\000\000\000\310\000\144\000\033T\003AB\014\020\004\001\035a\377\035:\033E\001\035:\035^\002\000\000' > "$out/corpus/page"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$here/core" -I"$src" -I"$generated" $(pkg-config --cflags freetype2 libpng) \
  "$here/fuzz/parser_fuzz.cpp" "$here"/core/*.cpp "$src/api/text/code_pages.cpp" "$generated/text_tables.cpp" \
  $(pkg-config --libs freetype2 libpng) -lzint -o "$out/parser_fuzz"
exec "$out/parser_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 "$out/corpus"
