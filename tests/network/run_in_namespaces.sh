#!/bin/sh
# Runs a discovery test program with the library on one host and printers on another: two network
# namespaces joined by a veth pair, the library at 192.0.2.1, the printers at 192.0.2.2 and 192.0.2.3,
# where tests/network/segment_responder.py answers. Nothing leaves these namespaces. Needs root.
#
#   run_in_namespaces.sh linux PROGRAM [ARGS...]
#   run_in_namespaces.sh wine PREFIX PROGRAM.exe [ARGS...]   (PREFIX: a Wine prefix for these runs only,
#                                                            so that its wineserver starts in the namespace)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
kind=$1
shift
if [ "$kind" = wine ]; then
    prefix=$(cd "$1" && pwd) || { echo "run_in_namespaces: no Wine prefix at $1" >&2; exit 1; }
    shift
fi

tag=rv$$
lib=$tag-lib
prn=$tag-prn
responder_pid=""

fail() {
    echo "run_in_namespaces: $*" >&2
    exit 1
}

tear_down() {
    [ -n "$responder_pid" ] && kill "$responder_pid" 2>/dev/null || true
    if [ "$kind" = wine ]; then
        ip netns exec "$lib" env WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    fi
    namespace_pair_down
}
. "$here/namespace_pair.sh"
trap tear_down EXIT
trap 'exit 1' INT TERM

namespace_pair_up 192.0.2.3

ip netns exec "$prn" python3 "$here/segment_responder.py" --lifetime 300 >"${TMPDIR:-/tmp}/$tag-responder.log" 2>&1 &
responder_pid=$!
for _ in $(seq 50); do
    grep -q "responder ready" "${TMPDIR:-/tmp}/$tag-responder.log" 2>/dev/null && break
    sleep 0.1
done
grep -q "responder ready" "${TMPDIR:-/tmp}/$tag-responder.log" || { cat "${TMPDIR:-/tmp}/$tag-responder.log" >&2; fail "the responder did not start"; }
rm -f "${TMPDIR:-/tmp}/$tag-responder.log"

status=0
if [ "$kind" = wine ]; then
    ip netns exec "$lib" env WINEPREFIX="$prefix" WINEDEBUG=-all timeout 240 wine "$@" || status=$?
else
    ip netns exec "$lib" timeout 240 "$@" || status=$?
fi
exit $status
