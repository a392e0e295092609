#include "api/result_text.h"

#include <iterator>

#include "api/results.h"

namespace ravo::api {

namespace {

// Indexed by -result.
constexpr const char* result_texts[] = {
    "success",                                    // RAVO_OK
    "invalid argument",                           // RAVO_ERR_ARGUMENT
    "no such device, host or file",               // RAVO_ERR_NOT_FOUND
    "connection refused or device busy",          // RAVO_ERR_REFUSED
    "timed out",                                  // RAVO_ERR_TIMEOUT
    "the printer closed the connection",          // RAVO_ERR_CLOSED
    "input/output error",                         // RAVO_ERR_IO
    "out of memory",                              // RAVO_ERR_NO_MEMORY
    "not supported on this platform or profile",  // RAVO_ERR_UNSUPPORTED
    "undecodable or unusable picture",            // RAVO_ERR_PICTURE
    "cancelled",                                  // RAVO_ERR_CANCELLED
};
static_assert(std::size(result_texts) == 1 - err_cancelled);

}  // namespace

const char* result_text(int result) {
  if (result > 0) return result_texts[0];  // a count is a success too
  if (result < err_cancelled) return "unknown result";
  return result_texts[-result];
}

}  // namespace ravo::api
