#pragma once
// The process-wide port lists. They exist, empty, from load to unload. Each is locked, but ids are
// positions: a caller that opens and closes from several threads serialises those calls itself if it
// needs its ids to stay put.

#include "network/net_entry.h"      // the lifetime hooks of the records: with_entry must see them, or it
#include "ports/device_lifetime.h"  // would take the do-nothing defaults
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
