/*
 * Compares the K-weighted power of the dry and the processed signal and holds the ratio as a gain
 * for the dry one. Both measuring calls add to one shared window, but only measureWet advances and
 * closes it, so each block must go through measureDry first, with the same n. Loud windows then
 * feed running means, and dryGain reads the last held result.
 */
#include "LevelMatch.h"

#include <algorithm>
#include <cmath>

namespace gravlin {

namespace {

// tan of the bilinear transform's prewarped corner (pi * f0 / fs). At rates below about
// 3.4 kHz the shelf's 1.68 kHz corner would reach Nyquist, where the tangent turns negative
// and the section unstable; the corner is then held just below Nyquist.
double prewarp(double arg) {
    constexpr double kMaxArg = 0.45 * 3.14159265358979323846;
    return std::tan(std::min(arg, kMaxArg));
}

}  // namespace

void KWeighting::setRate(double fs) {
    {
        const double K = prewarp(5284.078578647628 / fs);
        const double Q = 0.7071752369554196;
        // The shelf passes DC at gain 1 and Nyquist at Vh, about +4 dB.
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = prewarp(119.8061151453059 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }
    clear();
}

void LevelMatch::prepare(double fs) {
    for (auto& k : kwIn)
        k.setRate(fs);
    for (auto& k : kwOut)
        k.setRate(fs);
    winCount = 0;
    dryPow = 0.0;
    wetPow = 0.0;
    winLen = std::max(1, static_cast<int>(std::lround(0.1 * fs)));
}

double LevelMatch::power(KWeighting* kw, const float* l, const float* r, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = kw[0].step(l[i]);
        sum += w * w;
    }
    if (r != nullptr) {
        for (int i = 0; i < n; ++i) {
            const double w = kw[1].step(r[i]);
            sum += w * w;
        }
    }
    return sum;
}

void LevelMatch::measureDry(const float* l, const float* r, int n) {
    dryPow += power(kwIn, l, r, n);
}

bool LevelMatch::measureWet(const float* l, const float* r, int n) {
    wetPow += power(kwOut, l, r, n);
    winCount += n;
    return winCount >= winLen ? evaluate() : false;
}

bool LevelMatch::evaluate() {
    bool result = false;
    // Divides by the frames really counted, not by winLen: with 512-sample blocks at 48 kHz the
    // 4800-sample window closes at 5120.
    const double dm = dryPow / winCount;
    if (dm > kQuiet) {
        if (discardLeft > 0) {
            --discardLeft;
        } else {
            const double wm = wetPow / winCount;
            double weight;
            if (meanCount + 1 > kMaxMean) {
                meanCount = kMaxMean;
                weight = 1.0 / kMaxMean;
            } else {
                ++meanCount;
                // The first window after a restart has weight 1 and overwrites the old mean, so
                // restart need not clear it.
                weight = 1.0 / meanCount;
            }
            dryMean += (dm - dryMean) * weight;
            wetMean += (wm - wetMean) * weight;
            if (meanCount >= kMinMean) {
                // dryMean is above kQuiet because only louder windows enter it, and the floor
                // keeps the logarithm finite for a silent output. A wet mean of a quarter of the
                // dry gives -6.02 dB, a dryGain of 0.5.
                double r = 10.0 * std::log10(std::max(wetMean, 1e-12) / dryMean);
                r = std::min(30.0, std::max(-30.0, r));
                heldMatchDb = static_cast<float>(r);
                haveMatch = true;
                result = true;
            }
        }
    }
    winCount = 0;
    dryPow = 0.0;
    wetPow = 0.0;
    return result;
}

double LevelMatch::dryGain(bool use) const {
    return use && haveMatch ? std::pow(10.0, static_cast<double>(heldMatchDb) / 20.0) : 1.0;
}

}  // namespace gravlin
