#pragma once
// A printer's-eye listing of an ESC/POS byte stream: one line per command or run of text.

#include <string>
#include <vector>

namespace ravo::demo {

std::string listing(const std::vector<unsigned char>& bytes);

}  // namespace ravo::demo
