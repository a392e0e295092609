// The one-shot writes of the local ports: comportwrite and Lptportwrite. Each opens its port with the W
// open, registers it as the last entry of its registry for the length of the call, sends the caller's
// bytes straight from its buffer in pieces of at most 65535, and closes the port again.
//
// The pieces go through the port's handle rather than its id: while the call runs, another thread's close
// may move the entry to another id, and the id would then name somebody else's port. The device is
// retained for the whole call, so that a close from elsewhere ends the call instead of freeing the device
// under it, and the entry is found again by its device when the call takes it out.

#include "base/pieces.h"
#include "export_bodies.h"
#include "ports/device_lifetime.h"
#include "ports/local_port.h"
#include "ports/registries.h"
#include "result_codes.h"

namespace {

using namespace ravo;

struct OneShotCodes {
  int no_memory;     // the registry could not take the port
  int write_failed;  // a piece went out with no byte taken
};

// Registers the opened port, writes, takes the entry out and closes the port: 0, or a code of `codes`.
template <class Registry>
int write_once(Registry& registry, const char* name, platform::Handle handle, const char* data, unsigned int length,
               const OneShotCodes& codes) {
  // Retained before it is registered: from the moment another thread can find the entry, a close there
  // waits for this call instead of freeing the device under it.
  try {
    ports::retain_device(handle);
  } catch (const std::bad_alloc&) {
    platform::close(handle);
    return codes.write_failed;
  }
  if (ports::register_local_port(registry, name, handle) < 0) {  // the register has closed the device
    ports::release_device(handle);
    return codes.no_memory;
  }
  const bool all_written = base::write_in_pieces(
      data, length, [&](const char* piece, int size) { return ports::write_local_port(handle, piece, size); });
  // Taken out while still retained: until the release, no other device can have the same handle.
  const auto entry = registry.remove_first([&](const auto& record) { return record.device == handle; });
  ports::release_device(handle);
  if (entry) ports::close_device(handle);  // otherwise another thread closed it, and the writes stopped
  return all_written ? 0 : codes.write_failed;
}

// Data the call cannot mean: nothing is opened for it.
bool bad_data(const char* data, unsigned int length) {
  return (data == nullptr && length > 0) || base::impossible_length(length);
}

}  // namespace

// The codes of com_one_shot: 0 when all went, -1 or -2 when the port could not be opened or registered,
// -10 when a piece went out with no byte taken (also for no data or a length above INT_MAX, for which
// nothing is opened).
int ravo::body::comportwrite(char* portName, int baudRate, unsigned char, unsigned char, unsigned char, unsigned char,
                             unsigned int length, char* data) {
  constexpr OneShotCodes results{codes::com_one_shot::no_memory, codes::com_one_shot::write_failed};
  if (bad_data(data, length)) return results.write_failed;
  platform::Handle handle = ports::open_serial_device(portName, platform::DeviceName::wide_device_namespace, baudRate);
  if (handle == nullptr) return codes::com_one_shot::open_failed;
  return write_once(ports::serial_ports, portName, handle, data, length, results);
}

// The codes of lpt_one_shot: 0 when all went, -1 when the port could not be opened (whatever the
// reason), -2 when a piece went out with no byte taken (also for no data or a length above INT_MAX, for
// which nothing is opened).
int ravo::body::Lptportwrite(char* portName, unsigned int length, char* data) {
  constexpr OneShotCodes results{codes::lpt_one_shot::open_failed, codes::lpt_one_shot::write_failed};
  if (bad_data(data, length)) return results.write_failed;
  platform::Handle handle =
      ports::open_local_device(portName, platform::DeviceName::wide, ports::parallel_timeouts_long);
  if (handle == nullptr) return codes::lpt_one_shot::open_failed;
  return write_once(ports::parallel_ports, portName, handle, data, length, results);
}
