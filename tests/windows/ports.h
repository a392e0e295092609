#pragma once
// The ports the test harness links into the Wine prefix: each name the library opens is joined to a peer
// the test reads. Keep in step with the --link arguments in tests/CMakeLists.txt.

namespace ravo::testing {

struct LinkedPort {
  const char* library_name;  // what the library is given
  const char* peer_name;     // what the test opens to see the other end
};

inline constexpr LinkedPort com1{"COM1", "\\\\.\\COM11"};
inline constexpr LinkedPort com2{"COM2", "\\\\.\\COM12"};
inline constexpr LinkedPort com3{"COM3", "\\\\.\\COM13"};
inline constexpr LinkedPort com10{"COM10", "\\\\.\\COM14"};  // needs the device-namespace prefix
inline constexpr LinkedPort lpt1{"LPT1", "\\\\.\\COM15"};
inline constexpr LinkedPort lpt2{"LPT2", "\\\\.\\COM16"};

inline char* name(const LinkedPort& port) { return const_cast<char*>(port.library_name); }

}  // namespace ravo::testing
