#pragma once
// The process-wide list of open network connections (ConnectNetPort and the other Net port functions).
// It exists, empty, from load to unload.

#include "base/registry.h"
#include "network/net_entry.h"
#include "network/net_record.h"

namespace ravo::network {

using NetworkRegistry = base::Registry<NetRecord, base::WholeIntIds, NetEntryUse>;

extern NetworkRegistry network_ports;

}  // namespace ravo::network
