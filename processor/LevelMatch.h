// Bypass level match: K-weighted loudness of the dry input against the processed output,
// averaged over ~100 ms windows, giving the gain (dB) that bypass applies to the dry signal
// so that switching bypass compares like with like.
#pragma once

#include <cmath>

#include "Filters.h"

namespace gravlin {

// K-weighting of one channel (ITU-R BS.1770): high-shelf pre-filter, then high-pass.
struct KWeighting {
    mx4::Biquad shelf;     // stage 1
    mx4::Biquad highPass;  // stage 2 (numerator 1, -2, 1: the missing 1/a0 cancels in ratios)

    void setRate(double fs);  // coefficients for fs; state cleared
    void clear() {
        shelf.clear();
        highPass.clear();
    }
    // One sample through both stages; a non-finite sample counts as 0.
    double step(float x) {
        const double v = std::isfinite(x) ? static_cast<double>(x) : 0.0;
        return highPass.step(shelf.step(v));
    }
};

class LevelMatch {
public:
    static constexpr int kDiscard = 5;         // loud windows dropped after a restart
    static constexpr int kMaxMean = 30;        // running means weigh at least 1/30
    static constexpr int kMinMean = 5;         // averaged windows before a result
    static constexpr double kQuiet = 1.17e-6;  // dry mean square at or below: window skipped

    void prepare(double fs);
    // After a parameter change or an engine activation: discard the next loud windows and
    // start both averages over. The window in progress and the last result stay.
    void restart() {
        meanCount = 0;
        discardLeft = kDiscard;
    }

    // Adds the K-weighted power of the dry input (r may be null: one channel).
    void measureDry(const float* l, const float* r, int n);
    // Adds the power of the processed output and counts the block into the window; when the
    // window is complete evaluates it. Returns true when a new result was produced.
    bool measureWet(const float* l, const float* r, int n);

    // Linear dry gain for bypass: the held result when use is set and one exists, else 1.
    double dryGain(bool use) const;

    KWeighting kwIn[2];
    KWeighting kwOut[2];
    double dryPow = 0.0, wetPow = 0.0;  // sums of the window in progress
    double dryMean = 0.0, wetMean = 0.0;
    int winCount = 0;
    int winLen = 4800;
    int meanCount = 0;
    int discardLeft = kDiscard;
    float heldMatchDb = 0.0f;
    bool haveMatch = false;

private:
    static double power(KWeighting* kw, const float* l, const float* r, int n);
    bool evaluate();
};

}  // namespace gravlin
