// Counts heap allocations made by the calling thread while counting is switched on. The
// test binary replaces the global operator new to feed it.
#pragma once

namespace alloc_counter {

void start();   // counting on, count cleared
long stop();    // counting off; returns the allocations counted

}  // namespace alloc_counter
