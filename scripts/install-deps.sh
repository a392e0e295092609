#!/bin/sh
# Installs the Debian packages that are missing (with sudo unless root) and says which.
#
#   install-deps.sh demo   what the demo builds and runs: the Linux library, the virtual printer, the demo
#                          program and ravoprint
#   install-deps.sh        also everything the full build and every test need (the Windows cross-build and
#                          Wine, clang for the fuzzers, GoogleTest, ZXing, pytest, the packaging tools)
set -eu

demo="cmake ninja-build g++ python3 pkg-config libpng-dev libjpeg62-turbo-dev libgif-dev
  libfreetype-dev libzint-dev libcli11-dev fonts-dejavu-core fonts-wqy-zenhei fonts-unifont"
tests="libgtest-dev googletest binutils
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  llvm clang lld iproute2 libclang-rt-dev libzxing-dev libbenchmark-dev libspng-dev libstb-dev
  python3-pytest python3-venv python3-setuptools python3-wheel dpkg-dev file nodejs
  chromium libcups2-dev libcupsimage2-dev cups cups-client cups-filters cups-ppdc ghostscript"

case "${1:-all}" in
  demo) packages=$demo ;;
  all) packages="$demo $tests" ;;
  *) echo "usage: scripts/install-deps.sh [demo]" >&2; exit 2 ;;
esac

missing=""
count=0
for package in $packages; do
  count=$((count + 1))
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
if [ -z "$missing" ]; then
  echo "Debian packages: all $count present."
  exit 0
fi

echo "Debian packages to install:$missing"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
$as_root apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y --no-install-recommends $missing
