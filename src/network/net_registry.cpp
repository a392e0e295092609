#include "network/net_registry.h"

namespace ravo::network {

// Discarded at unload without closing what is still open in it.
NetworkRegistry network_ports;

}  // namespace ravo::network
