#!/bin/sh
# Builds everything with warnings as errors and runs every test: the Linux library against
# pseudo-terminals, the export checks, and the Windows DLL under Wine. Then the Linux tests again under
# AddressSanitizer with UndefinedBehaviorSanitizer, and the tests of threads and closes under
# ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
cmake --workflow --preset tsan
