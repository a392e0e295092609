#pragma once
// The live view's page, style sheet and script, built into the program from tools/virtual-printer/web.

#include <cstddef>

namespace ravo::vprinter {

struct WebFile {
  const char* path;  // as requested: "/index.html"
  const char* type;  // its Content-Type
  const unsigned char* data;
  std::size_t size;
};

extern const WebFile web_files[];
extern const std::size_t web_file_count;

}  // namespace ravo::vprinter
