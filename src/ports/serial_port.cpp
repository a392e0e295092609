// Serial (COM) ports: OpenComA, OpenComW, ReadCom, WriteCom, CloseCom. WriteCom is the Com family's writer.

#include "export_bodies.h"
#include "ports/local_port.h"
#include "ports/registries.h"
#include "result_codes.h"

namespace {

using namespace ravo;

int open_serial(const char* name, platform::DeviceName form, int baud_rate) {
  platform::Handle handle = ports::open_serial_device(name, form, baud_rate);
  if (handle == nullptr) return codes::local_open::open_failed;
  return ports::register_local_port(ports::serial_ports, name, handle);
}

}  // namespace

int ravo::body::OpenComA(char* portName, int baudRate) {
  return open_serial(portName, platform::DeviceName::as_given, baudRate);
}

// The four byte arguments are accepted for callers that pass them and play no part.
int ravo::body::OpenComW(char* portName, int baudRate, unsigned char, unsigned char, unsigned char, unsigned char) {
  return open_serial(portName, platform::DeviceName::wide_device_namespace, baudRate);
}

int ravo::body::ReadCom(int port, char* buffer, int length) {
  return ports::read_registered_port(ports::serial_ports, port, buffer, length);
}

int ravo::body::WriteCom(int port, char* data, int length) {
  return ports::write_registered_port(ports::serial_ports, port, data, length);
}

int ravo::body::CloseCom(int port) { return ports::close_registered_port(ports::serial_ports, port); }
