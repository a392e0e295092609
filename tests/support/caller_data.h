#pragma once
// Caller data for the command rows: the mutable, long-lived buffers that commands taking char* are given,
// and expected byte strings too long to type out.

#include <initializer_list>
#include <string>

namespace ravo::testing {

// A copy of the bytes "08 10 18" that lives to the end of the program.
char* data_of(const std::string& hex_text);
// A copy of a text with its NUL that lives to the end of the program.
char* text_of(const std::string& text);

// "41 41 41" for repeated("41", 3).
std::string repeated(const std::string& hex_byte, int times);
// The hexadecimal bytes of a text's characters, without its NUL.
std::string hex_of_text(const std::string& text);
// Byte strings joined with single spaces; empty ones leave no gap.
std::string joined(std::initializer_list<std::string> parts);

}  // namespace ravo::testing
