#pragma once
// The process-wide port lists. They exist, empty, from load to unload and are not locked: callers
// serialise opens and closes against every other call on the same list.

#include "ports/records.h"
#include "ports/registry.h"

namespace ravo::ports {

using SerialRegistry = Registry<com_fs_type, LowSixteenBitIds>;
using ParallelRegistry = Registry<Lpt_fs_type, LowSixteenBitIds>;
using UsbRegistry = Registry<usb_fs_type, WholeIntIds>;
using NetworkRegistry = Registry<net_fs_type, WholeIntIds>;
using UnifiedTable = Registry<fs_type, WholeIntIds>;

extern SerialRegistry serial_ports;
extern ParallelRegistry parallel_ports;
extern UsbRegistry usb_ports;
extern NetworkRegistry network_ports;
extern UnifiedTable unified_handles;

}  // namespace ravo::ports
