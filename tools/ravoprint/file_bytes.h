#pragma once
// Whole files, or standard input for "-", read into memory.

#include <optional>
#include <string>
#include <vector>

namespace ravo::cli {

// The file's bytes; nothing when it cannot be read (errno says why).
std::optional<std::vector<unsigned char>> read_file_bytes(const std::string& path);

bool write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace ravo::cli
