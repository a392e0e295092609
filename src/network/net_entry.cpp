#include "network/net_entry.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/sockets.h"

namespace ravo::network {

namespace {

bool bad_buffer(const void* buffer, int length) { return length < 0 || (length > 0 && buffer == nullptr); }

// The registered sockets that calls have used, with how many use them now and whether a close waits for
// them. A socket's record goes at its close.
struct Use {
  int calls = 0;
  bool closing = false;
};

std::mutex uses_mutex;
std::condition_variable last_call_done;
std::map<platform::Socket, Use> uses;

}  // namespace

int write_net_entry(const NetRecord& entry, const char* data, int length) {
  if (bad_buffer(data, length)) return -1;
  static const char nothing = 0;  // a null buffer of no bytes is still a buffer to the system
  return platform::send_bytes(entry.socket, data != nullptr ? data : &nothing, length);
}

int read_net_entry(const NetRecord& entry, char* buffer, int length) {
  if (bad_buffer(buffer, length)) return -1;
  char nothing = 0;
  return platform::receive_bytes(entry.socket, buffer != nullptr ? buffer : &nothing, length);
}

void NetEntryUse::retain(const NetRecord& entry) {
  try {
    std::lock_guard lock(uses_mutex);
    ++uses[entry.socket].calls;
  } catch (...) {
    // Without room to count the call, the close does not wait for it: the worst is a failed transfer.
  }
}

void NetEntryUse::release(const NetRecord& entry) {
  std::lock_guard lock(uses_mutex);
  const auto use = uses.find(entry.socket);
  if (use == uses.end()) return;
  // The record stays until the close, so that the next call on the socket need not make it again.
  if (--use->second.calls == 0 && use->second.closing) last_call_done.notify_all();
}

int close_net_entry(const NetRecord& entry) {
  const platform::Socket socket = entry.socket;
  std::unique_lock lock(uses_mutex);
  const auto use = uses.find(socket);
  if (use == uses.end()) return platform::close_socket(socket) ? 1 : 0;
  bool closed = false;
  bool closed_ok = false;
  if (use->second.calls > 0) {
    use->second.closing = true;
    // Wakes a send or receive that waits for the printer; the socket number stays taken meanwhile.
    platform::shut_down(socket);
    const auto done = [&] { return use->second.calls == 0; };
    if (!last_call_done.wait_for(lock, std::chrono::milliseconds(200), done)) {
      // Some systems (Wine) leave a waiting receive in place after a shutdown; closing the socket ends
      // it. A call still counted by now is inside the system's receive, which holds the socket it was
      // given: one that had not got there yet would have found the socket shut and returned at once.
      closed_ok = platform::close_socket(socket);
      closed = true;
      last_call_done.wait(lock, done);
    }
  }
  uses.erase(use);
  lock.unlock();
  if (!closed) closed_ok = platform::close_socket(socket);
  return closed_ok ? 1 : 0;
}

}  // namespace ravo::network
