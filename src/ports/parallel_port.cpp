// Parallel (LPT) ports: OpenLptA, OpenLptW, ReadLpt, WriteLpt, CloseLpt. WriteLpt is the Lpt family's writer.

#include "export_bodies.h"
#include "ports/local_port.h"
#include "ports/registries.h"
#include "result_codes.h"

namespace {

using namespace ravo;

int open_parallel(const char* name, platform::DeviceName form, const platform::Timeouts& timeouts) {
  platform::Handle handle = ports::open_local_device(name, form, timeouts);
  if (handle == nullptr) return codes::local_open::open_failed;
  return ports::register_local_port(ports::parallel_ports, name, handle);
}

}  // namespace

int ravo::body::OpenLptA(char* portName) {
  return open_parallel(portName, platform::DeviceName::as_given, ports::parallel_timeouts);
}

// No device-namespace prefix here, whatever the name's length; the write time-out is ten times longer.
int ravo::body::OpenLptW(char* portName) {
  return open_parallel(portName, platform::DeviceName::wide, ports::parallel_timeouts_long);
}

int ravo::body::ReadLpt(int port, char* buffer, unsigned short length) {
  return ports::read_registered_port(ports::parallel_ports, port, buffer, length);
}

int ravo::body::WriteLpt(int port, char* data, int length) {
  return ports::write_registered_port(ports::parallel_ports, port, data, length);
}

int ravo::body::CloseLpt(int port) { return ports::close_registered_port(ports::parallel_ports, port); }
