#pragma once
// Paper memory kept between printers: a printer made for a new connection takes the memory an earlier one
// gave back, instead of having the kernel fault in a fresh bitmap for its first page.

#include <cstdint>
#include <vector>

namespace ravo::vprinter {

// Memory of at least `bytes` capacity when one is kept (emptied, capacity kept), else an empty vector.
std::vector<std::uint8_t> take_paper(std::size_t bytes);
// Kept for the next printer when it is no larger than `most` bytes and few are kept already.
void give_paper(std::vector<std::uint8_t>&& dots, std::size_t most);

}  // namespace ravo::vprinter
