// Denormal safety without touching the floating-point environment.
//
// States that decay exponentially (filter memories, control voltage, slow followers) would
// creep into the subnormal range during long silences, where arithmetic is very slow on most
// CPUs. Values this small are far below anything audible or measurable in the model (all
// states are O(1e-3) or larger when they matter), so they are set to zero instead.
#pragma once

#include <cmath>

namespace mx4 {

constexpr double kTinyState = 1e-30;

inline void flushTiny(double& x) {
    if (std::fabs(x) < kTinyState)
        x = 0.0;
}

}  // namespace mx4
