// Shared by the benchmarks: the CPU clock and the generated program material.
#pragma once

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace gravlin_bench {

// CPU time of the calling thread, in seconds.
inline double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// CPU time of the whole process (all threads), in seconds.
inline double processCpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Program-like stereo material: tones, a beat, noise, level changes; peaks near 0 dBFS.
inline void program(std::vector<float>& l, std::vector<float>& r, double fs, std::uint32_t seed) {
    const double pi = 3.14159265358979323846;
    std::uint32_t s = seed;
    double lp = 0.0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        lp += 0.2 * (noise - lp);
        const double t = static_cast<double>(i) / fs;
        const double beat = std::exp(-12.0 * std::fmod(t, 0.5)) * std::sin(2.0 * pi * 60.0 * t);
        const double env = 0.6 + 0.4 * std::sin(2.0 * pi * 0.7 * t);
        const double tone = 0.35 * std::sin(2.0 * pi * 220.0 * t) + 0.2 * std::sin(2.0 * pi * 1320.0 * t + 1.0);
        l[i] = static_cast<float>(env * (0.5 * beat + tone) + 0.3 * lp);
        r[i] = static_cast<float>(env * (0.5 * beat + 0.8 * tone) + 0.3 * noise * 0.5);
    }
}

}  // namespace gravlin_bench
