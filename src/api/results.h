#pragma once
// The plain-C API's results, for the code behind it (the header spells them RAVO_OK, RAVO_ERR_...).

namespace ravo::api {

enum Result : int {
  ok = 0,
  err_argument = -1,
  err_not_found = -2,
  err_refused = -3,
  err_timeout = -4,
  err_closed = -5,
  err_io = -6,
  err_no_memory = -7,
  err_unsupported = -8,
  err_picture = -9,
  err_cancelled = -10,
};

}  // namespace ravo::api
