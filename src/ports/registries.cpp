#include "ports/registries.h"

namespace ravo::ports {

// Discarded at unload without closing what is still open in them.
constinit SerialRegistry serial_ports;
constinit ParallelRegistry parallel_ports;
constinit UsbRegistry usb_ports;
constinit NetworkRegistry network_ports;
constinit UnifiedTable unified_handles;

}  // namespace ravo::ports
