#!/bin/sh
# Installs the Debian packages the build and the tests need, if any is missing (with sudo unless root).
set -eu

packages="cmake ninja-build g++ python3 libgtest-dev googletest binutils
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  llvm clang lld iproute2
  libclang-rt-dev pkg-config libpng-dev libfreetype-dev libzint-dev libzxing-dev libcli11-dev libbenchmark-dev
  libjpeg62-turbo-dev libgif-dev libspng-dev libstb-dev
  fonts-dejavu-core fonts-wqy-zenhei
  libcups2-dev libcupsimage2-dev cups cups-client cups-filters cups-ppdc ghostscript"

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
$as_root apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
