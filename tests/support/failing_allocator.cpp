// The replaced global allocation functions of failing_allocator.h. Only the programs that test memory
// running out link this file, each as one of their own sources.

#include "failing_allocator.h"

#include <cstdlib>
#include <new>

// The replacements pair malloc with free by design; inlined into a new expression, GCC takes that for a
// mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace ravo::testing {

thread_local long allocations_to_failure = 0;
thread_local bool failure_made = false;

}  // namespace ravo::testing

namespace {

void* allocate(std::size_t size) noexcept {
  using ravo::testing::allocations_to_failure;
  if (allocations_to_failure != 0 && --allocations_to_failure == 0) {
    ravo::testing::failure_made = true;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
