#!/bin/sh
# Builds everything (Linux library, Windows DLL, demo) and runs the demo: a styled receipt sent through
# the Com family to a pseudo-terminal, and the bytes the printer received.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
build/default/tools/demo/receipt_demo
