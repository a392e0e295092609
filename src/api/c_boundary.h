#pragma once
// The boundary every libravo function goes through: nothing thrown inside leaves through the C
// interface. Memory running out (also as a length no vector can hold) is RAVO_ERR_NO_MEMORY; anything
// else, which only a fault of the library could throw, RAVO_ERR_IO.

#include <new>
#include <stdexcept>

#include "api/results.h"

namespace ravo::api {

template <class Body>
int c_call(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return err_no_memory;
  } catch (const std::length_error&) {
    return err_no_memory;
  } catch (...) {
    return err_io;
  }
}

}  // namespace ravo::api
