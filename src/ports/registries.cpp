#include "ports/registries.h"

namespace ravo::ports {

// Discarded at unload without closing what is still open in them.
SerialRegistry serial_ports;
ParallelRegistry parallel_ports;
UsbRegistry usb_ports;
UnifiedTable unified_handles;

}  // namespace ravo::ports
