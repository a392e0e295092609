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
    ip netns del "$lib" 2>/dev/null || true
    ip netns del "$prn" 2>/dev/null || true
}
trap tear_down EXIT
trap 'exit 1' INT TERM

[ "$(id -u)" -eq 0 ] || fail "needs root to create network namespaces; these tests cannot run here"
ip netns add "$lib" || fail "cannot create a network namespace"
ip netns add "$prn" || fail "cannot create a network namespace"
ip link add "$tag-l" netns "$lib" type veth peer name "$tag-p" netns "$prn" || fail "cannot create a veth pair"
ip -n "$lib" link set lo up
ip -n "$prn" link set lo up
ip -n "$lib" addr add 192.0.2.1/24 dev "$tag-l"
ip -n "$prn" addr add 192.0.2.2/24 dev "$tag-p"
ip -n "$prn" addr add 192.0.2.3/24 dev "$tag-p"
ip -n "$lib" link set "$tag-l" up
ip -n "$prn" link set "$tag-p" up
# The limited broadcast 255.255.255.255 leaves by the one link of the namespace.
ip -n "$lib" route add default dev "$tag-l"
ip -n "$prn" route add default dev "$tag-p"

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
