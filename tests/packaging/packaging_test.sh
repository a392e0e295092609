#!/bin/sh
# An installation tried as a new user tries it: installed with `cmake --install` to a prefix of its own
# (install), or made into a .deb by cpack and unpacked with dpkg-deb -x into a root of its own (deb).
# Then a C program is built against it with pkg-config and with CMake's find_package, and each one
# prints through both libraries on the installed virtual printer (loopback TCP); the installed Python
# package finds the installed libravo by itself.
#
#   packaging_test.sh install|deb BUILD_DIR SOURCE_DIR VERSION TOO_NEW_VERSION
set -eu
mode=$1
build=$2
source=$3
version=$4
too_new=$5
work=$(mktemp -d)
printer=""
trap '[ -n "$printer" ] && kill "$printer" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "packaging_test: $*" >&2; exit 1; }

case "$mode" in
  install)
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
    prefix=$work/prefix
    ;;
  deb)
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log"; fail "cpack"; }
    deb=$(ls "$work"/cpack/*.deb)
    # Depends from the libraries linked: the picture decoders, the C++ runtime, the C library.
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for needed in libc6 libstdc++6 libpng16-16 libjpeg62-turbo libgif7; do
      echo "$depends" | grep -q "$needed" || fail "the .deb does not depend on $needed"
    done
    dpkg-deb -x "$deb" "$work/root"
    prefix=$work/root/usr
    ;;
  *) fail "unknown mode $mode" ;;
esac

libravo=$(find "$prefix" -name libravo.so.1 | head -n 1)
[ -n "$libravo" ] || fail "no libravo.so.1 under $prefix"
libdir=$(dirname "$libravo")
for file in include/RavoPrinterDll.h include/ravo/ravo.h bin/ravo-virtual-printer bin/ravoprint share/ravo/profiles.tbl; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# The CUPS driver in CUPS's own folders, when the build has it.
if [ -e "$build/tools/cups/rastertoravo" ]; then
  for file in lib/cups/filter/rastertoravo share/ppd/ravo/ravo-80mm.ppd share/ppd/ravo/ravo-58mm.ppd; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
  done
fi

# pkg-config: the .pc files point at where they were installed, whatever the prefix was when configured.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pkg-config --modversion ravo RavoPrinterDll
flags=$(pkg-config --cflags --libs ravo RavoPrinterDll)
echo "pkg-config: $flags"
cc -std=c99 -Wall -Werror "$source/tests/packaging/consumer/consumer.c" $flags -o "$work/pc_consumer"

# CMake: find_package with the version asked for, and a later one refused.
cmake -S "$source/tests/packaging/consumer" -B "$work/cmake_consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DVERSION="$version" -DTOO_NEW_VERSION="$too_new" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the CMake consumer does not configure"; }
cmake --build "$work/cmake_consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "the CMake consumer does not build"; }

# Each consumer against the installed virtual printer, which lists every job it received.
"$prefix/bin/ravo-virtual-printer" --tcp 0 --bind 127.0.0.1 --out "$work/pages" --listing --run-for 60 \
  >"$work/printer.log" 2>&1 &
printer=$!
tries=0
until grep -q '^ready' "$work/printer.log"; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] && kill -0 "$printer" 2>/dev/null || { cat "$work/printer.log"; fail "no virtual printer"; }
  sleep 0.1
done
port=$(sed -n 's/^tcp: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/printer.log")
for consumer in "$work/pc_consumer" "$work/cmake_consumer/consumer"; do
  LD_LIBRARY_PATH="$libdir" "$consumer" "$port" || fail "$consumer failed"
done
kill -INT "$printer"
wait "$printer" || true
printer=""
for text in "through libravo" "through RavoPrinterDll"; do
  count=$(grep -c "$text" "$work/printer.log" || true)
  [ "$count" -ge 2 ] || { cat "$work/printer.log"; fail "'$text' printed $count times, not once by each consumer"; }
done

# The Python package beside the libraries: found by Python on the installed path, libravo found by it.
pythondir=$(dirname "$(find "$prefix" -path '*/ravo/__init__.py' | head -n 1)")
loaded=$(cd "$work" && env -u RAVO_LIBRARY PYTHONPATH="$(dirname "$pythondir")" /usr/bin/python3 -c \
  'import ravo; print(ravo._lib._name)')
[ "$(realpath "$loaded")" = "$(realpath "$libravo")" ] || fail "the Python package loaded $loaded, not $libravo"
echo "packaging_test $mode: pkg-config and CMake consumers printed; Python loads $loaded"
