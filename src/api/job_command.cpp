/*
 * Turns a failed picture path into a result code.
 */
#include "api/job_command.h"

#include "platform/picture_decoder.h"

namespace ravo::api {

// Null returns first, so path_exists never receives it.
int picture_refusal(const char* path) {
  if (path == nullptr) return err_argument;
  return platform::path_exists(path) ? err_picture : err_not_found;
}

}  // namespace ravo::api
