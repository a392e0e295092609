#pragma once
// The transfers of an open network connection, shared by the network port functions and the NET
// entries of the unified table, and how a connection outlives a close that another thread makes while
// it is in use.

#include "network/net_record.h"

namespace ravo::network {

// One send of exactly `length` bytes: the bytes the socket took, or -1 (socket error; also null data
// with a positive length or a negative length, for which nothing is sent).
int write_net_entry(const NetRecord& entry, const char* data, int length);
// One receive of at most `length` bytes: the bytes received, 0 when the printer closed the connection,
// or -1 (socket error, or a bad buffer).
int read_net_entry(const NetRecord& entry, char* buffer, int length);
// Closes the entry's socket, which must already be out of its registry: 1, or 0 when the system
// reported a failure. A send or receive under way on another thread is ended first (it gives -1 or 0),
// and the socket is closed once no call uses it, so that no call goes on with a socket number the
// system has handed out again.
int close_net_entry(const NetRecord& entry);

// The lifetime of a registered connection while a call uses it: the network registry's and the unified
// table's NET entries' hooks.
struct NetEntryUse {
  static void retain(const NetRecord& entry);
  static void release(const NetRecord& entry);
};

}  // namespace ravo::network
