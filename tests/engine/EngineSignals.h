// Deterministic test signals and block runners shared by the engine tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace enginetest {

// Program-like material: two detuned tones with a slow envelope and some noise, loud enough
// to drive the models into compression at the default knobs (peaks around 0.9).
inline std::vector<float> program(int n, double fs, std::uint32_t seed = 1, double level = 0.9) {
    std::vector<float> out(static_cast<std::size_t>(n));
    std::uint32_t s = seed;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        const double t = i / fs;
        const double env = 0.55 + 0.45 * std::sin(2.0 * pi * 3.1 * t + seed);
        const double v =
            env * (0.6 * std::sin(2.0 * pi * 110.0 * t) + 0.3 * std::sin(2.0 * pi * 1733.0 * t)) + 0.15 * noise;
        out[static_cast<std::size_t>(i)] = static_cast<float>(level * v);
    }
    return out;
}

inline std::vector<float> sine(int n, double fs, double hz, double amp) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<float>(amp * std::sin(2.0 * 3.14159265358979323846 * hz * i / fs));
    return out;
}

// Runs proc(ptrL, ptrR, count, offset) over n samples in blocks of `block` samples.
template <class Proc>
void inBlocks(int n, int block, Proc&& proc) {
    for (int pos = 0; pos < n; pos += block)
        proc(pos, std::min(block, n - pos));
}

}  // namespace enginetest
