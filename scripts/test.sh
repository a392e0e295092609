#!/bin/sh
# Builds everything with warnings as errors and runs every test: the Linux library against
# pseudo-terminals, the export checks, and the Windows DLL under Wine.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --workflow --preset ci
