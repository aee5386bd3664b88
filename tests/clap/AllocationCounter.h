#pragma once
// Counts heap allocations made by one thread (the test's audio thread) while
// armed. The test executable replaces malloc and friends for the whole
// process, the dlopened plug-in included. Not available under sanitizers,
// which replace the allocator themselves.

namespace alloc_count
{
bool available() noexcept;
void arm() noexcept;    // counts allocations of the calling thread from now on
long disarm() noexcept; // stops counting, returns the count
} // namespace alloc_count
