#!/bin/sh
# pip installs the ravo package without a package index, with Debian's setuptools: into a virtual
# environment that sees the system's packages, from a copy of the package's folder (pip builds inside
# the folder it is given). The installed package then imports and loads libravo.
#
#   pip_install.sh PACKAGE_DIR LIBRAVO
set -eu
source=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source" "$work/src"
rm -rf "$work/src/tests"
/usr/bin/python3 -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --no-index --no-build-isolation --quiet --disable-pip-version-check "$work/src"
cd "$work"
RAVO_LIBRARY=$library "$work/env/bin/python" -c '
import importlib.metadata, sys, ravo
assert ravo.__file__.startswith(sys.prefix), ravo.__file__
assert importlib.metadata.version("ravo") == ravo.version(), importlib.metadata.version("ravo")
job = ravo.Job("58mm").text("pip\n").cut()
assert job.bytes() == b"\x1b\x40pip\n\x1d\x56\x41\x00", job.bytes()
print("installed", ravo.__file__, "libravo", ravo.version())
'
