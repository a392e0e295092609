# Sourced by the scripts that run programs on two hosts: two network namespaces joined by a veth pair,
# $lib (the library's host, 192.0.2.1) and $prn (the printers' host, 192.0.2.2 and the further addresses
# given), each with its default route on the link, so that the limited broadcast 255.255.255.255 leaves by
# it and nothing else. The caller sets $tag, $lib and $prn and defines fail(). Needs root.

namespace_pair_up() {
    [ "$(id -u)" -eq 0 ] || fail "needs root to create network namespaces; these tests cannot run here"
    ip netns add "$lib" || fail "cannot create a network namespace"
    ip netns add "$prn" || fail "cannot create a network namespace"
    ip link add "$tag-l" netns "$lib" type veth peer name "$tag-p" netns "$prn" || fail "cannot create a veth pair"
    ip -n "$lib" link set lo up
    ip -n "$prn" link set lo up
    ip -n "$lib" addr add 192.0.2.1/24 dev "$tag-l"
    ip -n "$prn" addr add 192.0.2.2/24 dev "$tag-p"
    for address in "$@"; do ip -n "$prn" addr add "$address/24" dev "$tag-p"; done
    ip -n "$lib" link set "$tag-l" up
    ip -n "$prn" link set "$tag-p" up
    ip -n "$lib" route add default dev "$tag-l"
    ip -n "$prn" route add default dev "$tag-p"
}

namespace_pair_down() {
    ip netns del "$lib" 2>/dev/null || true
    ip netns del "$prn" 2>/dev/null || true
}
