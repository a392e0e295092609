#pragma once
// The process-wide port lists. They exist, empty, from load to unload. Each is locked, but ids are
// positions: a caller that opens and closes from several threads serialises those calls itself if it
// needs its ids to stay put. The network registry lives with the connections (network/net_registry.h).

#include "base/registry.h"
#include "ports/device_lifetime.h"
#include "ports/records.h"

namespace ravo::ports {

using SerialRegistry = base::Registry<SerialRecord, base::LowSixteenBitIds, LocalPortUse>;
using ParallelRegistry = base::Registry<ParallelRecord, base::LowSixteenBitIds, LocalPortUse>;
using UsbRegistry = base::Registry<UsbRecord, base::WholeIntIds, UsbPortUse>;
using UnifiedTable = base::Registry<UnifiedRecord, base::WholeIntIds, UnifiedEntryUse>;

extern SerialRegistry serial_ports;
extern ParallelRegistry parallel_ports;
extern UsbRegistry usb_ports;
extern UnifiedTable unified_handles;

}  // namespace ravo::ports
