#pragma once
// The words for each result of the plain-C API.

namespace ravo::api {

// Never null: "unknown result" for a value that is no result.
const char* result_text(int result);

}  // namespace ravo::api
