// Linear ramps of the engine.
//
// Every ramp is linear and counted in base-rate samples and lands exactly on its target.
// Ramps with an explicit count (gains, mix, dry gain) keep a step and a remaining count;
// rate ramps (soft-bypass blend, key and HF blends, stereo-link position) keep a fixed step
// and land on the target at the step that would reach or pass it, so a ramp of n steps
// takes exactly n samples (5 ms at 48 kHz: 240) and never overshoots.
#pragma once

#include <cmath>
#include <cstdint>

namespace mx4 {

// One step of a rate ramp from cur toward target by step (> 0). The relative margin absorbs
// the rounding that n repeated additions of step accumulate, so the n-th step lands exactly.
inline double stepToward(double cur, double target, double step) {
    const double d = target - cur;
    if (std::fabs(d) <= step * (1.0 + 1e-9))
        return target;
    return d > 0.0 ? cur + step : cur - step;
}

// Moves a rate ramp by n steps at once (used where the value is not read per sample).
inline double stepToward(double cur, double target, double step, std::int64_t n) {
    if (n <= 0)
        return cur;
    const double d = target - cur;
    const double span = step * static_cast<double>(n);
    if (std::fabs(d) <= span * (1.0 + 1e-9))
        return target;
    return d > 0.0 ? cur + span : cur - span;
}

// One step of a counted ramp; at count 0 the value is the target exactly.
inline void countedStep(double& cur, double target, double step, std::int32_t& count) {
    if (count > 0) {
        cur += step;
        if (--count == 0)
            cur = target;
    }
}

// n steps of a counted ramp at once.
inline void countedSteps(double& cur, double target, double step, std::int32_t& count, std::int64_t n) {
    if (count <= 0 || n <= 0)
        return;
    if (n >= count) {
        cur = target;
        count = 0;
    } else {
        cur += static_cast<double>(n) * step;
        count -= static_cast<std::int32_t>(n);
    }
}

// Number of samples of a ramp of the given length in seconds: round half away from zero,
// at least 1. A rate that is not finite and positive gives 1.
inline std::int32_t rampSamples(double seconds, double fs) {
    const double n = seconds * fs;
    if (!(n >= 1.0))
        return 1;
    if (n > 1e9)
        return 1000000000;
    return static_cast<std::int32_t>(std::lround(n));
}

}  // namespace mx4
