#pragma once
// A millisecond tick and a pause, for the calls that wait for a printer's reply.

#include <cstdint>

namespace ravo::platform {

// Milliseconds from a fixed point in the past, wrapping at 2^32; differences are taken as unsigned 32-bit.
std::uint32_t tick_ms();

void sleep_ms(std::uint32_t ms);

}  // namespace ravo::platform
