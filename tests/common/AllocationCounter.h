#pragma once
// Test-only allocation counter shared by the test binaries: counts the heap
// allocations the arming thread makes between start() and stop().
//
// Linking gravlin_test_alloc replaces the allocator of the whole test process
// (plug-ins it dlopens included, when the executable exports its symbols):
// malloc and its relatives in a normal build, so C code and the C++ runtime
// are both seen; only the global operator new under a sanitizer, which owns
// malloc itself.

namespace alloc_counter {
// True when malloc-level allocations are counted (no sanitizer owns malloc).
bool countsMalloc() noexcept;

void start() noexcept;  // counts the calling thread's allocations from now on, from zero
long stop() noexcept;   // stops counting; returns the count
}  // namespace alloc_counter
