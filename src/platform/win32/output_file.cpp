// Output files on Windows: a file handle that the device write accepts as it is.

#include <windows.h>

#include <string>

#include "platform/os_error.h"
#include "platform/output_file.h"

namespace ravo::platform {

Handle open_output_file(const char* path) {
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 1) {
    remember_os_error();
    return nullptr;
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    remember_os_error();
    return nullptr;
  }
  return file;
}

}  // namespace ravo::platform
