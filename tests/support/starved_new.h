// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Included by one file of a test program, which defines newStarved(): the program's
// operator new fails as it does when the address space is full whenever newStarved()
// says so. What a C library makes with malloc is left alone, and so are the
// sanitizers' own allocations.
#include <cstdlib>
#include <new>

bool newStarved();

namespace starvedNew {
inline void* allocate(std::size_t n) {
  if (newStarved()) throw std::bad_alloc();
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace starvedNew

void* operator new(std::size_t n) { return starvedNew::allocate(n); }
void* operator new[](std::size_t n) { return starvedNew::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return starvedNew::allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
