// operator new and delete over malloc and free, with a count and one failure. Only the
// program's own allocations go through here (the C library's are its own affair): a failure
// is std::bad_alloc, or nullptr for the nothrow forms, exactly where the real one would be.
#include "support/fault/allocation_hook.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Replaces the global operator new and delete with versions over malloc, posix_memalign and free
// that can count allocations and fail a chosen one. Every form of new goes through Allocate, which
// asks Granted first; the throwing forms turn its nullptr into std::bad_alloc. Until
// ArmAllocationFault is called, allocations are granted uncounted.
std::atomic<bool> g_armed{false};
std::atomic<int64_t> g_count{0};
// Not atomic, so the hook has to be armed before other threads allocate.
int64_t g_fail_at = 0;

// False for the allocation that is to fail.
bool Granted() {
  if (!g_armed.load(std::memory_order_relaxed)) return true;
  // fetch_add returns the old value, hence the + 1: each allocation gets its own number from 1.
  // With g_fail_at = 3 the third fails and the fourth succeeds again; 0 never matches.
  const int64_t n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
  return n != g_fail_at;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (!Granted()) return nullptr;
  // malloc(0) may return nullptr, which would pass for a failure; operator new must give a real
  // pointer even for size 0.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  // Memory from posix_memalign is released by free, so the aligned deletes need no path of their
  // own.
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void ArmAllocationFault(int64_t n) {
  // The flag goes up last, so that counting starts with the target and the zeroed count in place.
  g_fail_at = n;
  g_count.store(0);
  g_armed.store(true);
}

int64_t AllocationsCounted() {
  return g_count.load();
}

void* operator new(std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
