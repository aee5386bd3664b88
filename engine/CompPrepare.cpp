// Construction, preparation for a sample rate, the gain-law tables and the FIR paths.
#include <algorithm>
#include <cmath>

#include "Comp.h"
#include "Kaiser.h"
#include "Tables.h"

namespace mx4 {

namespace {

// Turns a sample rate and the model constants into what the per-sample passes read: FIR taps, ring
// buffers, filter coefficients, gain and fade tables, and rails. Every table shares one grid,
// where entry i stands for the voltage vMin + i vStep, so the code that fills tables and the code
// that reads them must agree on both values. prepare chooses the rate-dependent parts first, then
// builds the tables, applies the stored parameters to them and resets the state. tableIndex, law
// and reductionDb read the finished tables, while upAll and decimate run the taps over the rings.
constexpr int kKnots = 13;
constexpr int kTopEntry = Comp::kTableSize - 2;  // 4094: last entry with a successor
constexpr double kTopU = 4094.999;               // clamp of a fractional table position
constexpr double kTopFrac = 4094.999 - 4094.0;   // fraction used at and above the top

// Monotone cubic Hermite curve through 13 knots at v0 + k dv.
struct Curve {
    double y[kKnots];
    double m[kKnots];
    double v0, dv;

    Curve(const double* knots, double v0In, double dvIn) : v0(v0In), dv(dvIn) {
        y[0] = knots[0];
        // A running maximum keeps the knots from descending: 1, 3, 2 becomes 1, 3, 3. With the
        // tangents below, the curve then never falls, so a gain made from it never rises with
        // voltage.
        for (int k = 1; k < kKnots; ++k)
            y[k] = std::max(knots[k], y[k - 1]);
        double d[kKnots - 1];
        for (int k = 0; k < kKnots - 1; ++k)
            d[k] = (y[k + 1] - y[k]) / dv;
        m[0] = d[0];
        m[kKnots - 1] = d[kKnots - 2];
        // Harmonic mean of the neighbouring slopes, at most twice the smaller one, which prevents
        // overshoot between knots: slopes 1 and 3 give 1.5. A flat neighbour gives 0 and also
        // avoids 0/0.
        for (int k = 1; k < kKnots - 1; ++k)
            m[k] = d[k - 1] * d[k] <= 0.0 ? 0.0 : 2.0 * d[k - 1] * d[k] / (d[k - 1] + d[k]);
    }

    double operator()(double v) const {
        const double t = (v - v0) / dv;
        // Outside the knots the curve goes on straight along its end tangent. The tables need
        // this, as they reach 6 dv below the first knot and 6 dv above the last.
        if (t <= 0.0)
            return y[0] + (v - v0) * m[0];
        if (t >= kKnots - 1)
            return y[kKnots - 1] + (v - (v0 + (kKnots - 1) * dv)) * m[kKnots - 1];
        const int k = std::min(static_cast<int>(t), kKnots - 2);
        const double u = t - k;
        const double u2 = u * u, u3 = u2 * u;
        const double h00 = 2.0 * u3 - 3.0 * u2 + 1.0;
        const double h10 = u3 - 2.0 * u2 + u;
        const double h01 = -2.0 * u3 + 3.0 * u2;
        const double h11 = u3 - u2;
        // The tangents are per unit of v while u runs 0 to 1 across an interval, hence the factor
        // dv.
        return h00 * y[k] + h10 * dv * m[k] + h01 * y[k + 1] + h11 * dv * m[k + 1];
    }
};

// Piecewise-linear curve over descending breakpoints: val[0] at or above bp[0],
// val[n-1] at or below bp[n-1], linear in between.
double descendingCurve(double x, const double* bp, const double* val, int n) {
    if (x >= bp[0])
        return val[0];
    for (int j = 0; j + 1 < n; ++j) {
        // Earlier tests have shown x < bp[j], so a match here implies bp[j] > bp[j + 1] and the
        // division is never by zero, even with repeated breakpoints.
        if (x >= bp[j + 1]) {
            const double t = (bp[j] - x) / (bp[j] - bp[j + 1]);
            return val[j] + t * (val[j + 1] - val[j]);
        }
    }
    return val[n - 1];
}

// Linear interpolation of a table at a fractional position clamped to 0 .. 4094.999.
double interpAt(const float* t, double u) {
    // The negated test also sends NaN to entry 0.
    if (!(u > 0.0))
        u = 0.0;
    if (u > kTopU)
        u = kTopU;
    const int e = static_cast<int>(u);
    return t[e] + (u - e) * (static_cast<double>(t[e + 1]) - t[e]);
}

double db20(double g) {
    return 20.0 * std::log10(std::max(g, 1e-9));
}

}  // namespace

Comp::Comp() {
    shape = kShapeNorm;
    vMin = consts.v0 - 6.0 * consts.dv;
    vStep = 24.0 * consts.dv / 4095.0;
}

Comp::~Comp() = default;

void Comp::prepare(double sampleRate) {
    // While this is false, setParams and setKey jump to their targets instead of ramping; process
    // sets it again.
    running = false;
    if (!(std::isfinite(sampleRate) && sampleRate > 0.0)) {
        // Refused: leave the model unprepared so that process writes silence.
        ringLen = 0;
        ringPos = osPos = dryPos = 0;
        for (int ch = 0; ch < 2; ++ch) {
            mainRing[ch].clear();
            osRing[ch].clear();
            dryRing[ch].clear();
            keyRing[ch].clear();
        }
        hfHist.clear();
        return;
    }

    // 1. Factor and kernel half length.
    fs = sampleRate;
    // For example, 44100 runs at 176400 and 96000 at 192000, while 192000 is not oversampled.
    os = fs < 60000.0 ? 4 : (fs < 120000.0 ? 2 : 1);
    fsOs = fs * os;
    firHalf = os == 1 ? 60 : 43;

    // 2.-5. Kernel and latency.
    if (os == 4)
        designKaiserKernel(os, firHalf, 22.469, 0.49344, taps);
    else if (os == 2)
        designKaiserKernel(os, firHalf, 21.75, 0.27844, taps);
    else
        designKaiserKernel(os, firHalf, 17.375, 0.13375, taps);
    latency = 2 * firHalf;
    // Only the taps and the latency change here; firHalf, and with it the ring sizes, stays.
    if (trackMode) {
        if (os == 4) {
            taps.assign(std::begin(mx4track::k4), std::end(mx4track::k4));
            latency = 4;
        } else if (os == 2) {
            taps.assign(std::begin(mx4track::k2), std::end(mx4track::k2));
            latency = 7;
        } else {
            taps.assign(std::begin(mx4track::k1), std::end(mx4track::k1));
            latency = 13;
        }
    }

    buildFirPaths();

    // 6. Rings.
    ringLen = 2 * firHalf + 2;
    for (int ch = 0; ch < 2; ++ch) {
        // Double length: each sample is stored at ringPos and again ringLen later, so a FIR can
        // read a full history backwards without wrapping.
        mainRing[ch].assign(static_cast<std::size_t>(2 * ringLen), 0.0);
        osRing[ch].assign(static_cast<std::size_t>(2 * os * ringLen), 0.0);
        // Must be longer than the latency, because process reads the delayed sample before writing
        // the new one. With firHalf 43 that is 87 slots for a delay of 86.
        dryRing[ch].assign(static_cast<std::size_t>(2 * firHalf + 1), 0.0f);
        keyRing[ch].assign(static_cast<std::size_t>(2 * ringLen), 0.0);
    }
    hfHist.assign(static_cast<std::size_t>(ringLen), 0.0);

    // 7.-9. Fixed filters (coefficients only; reset clears the states below).
    for (int ch = 0; ch < 2; ++ch) {
        // These filters take their frequency as a fraction of the rate, whereas hfHp takes Hz and
        // the rate, capped below Nyquist.
        hpIn[ch].setHighPass(18.9350072417164 / fs, 1.3998);
        hpKey[ch].setHighPass(18.9350072417164 / fs, 1.3998);
        hpOut[ch].setHighPass(45.33443862836215 / fs, 1.4388);
        hfHp[ch].setHighPass(std::min(0.49 * fs, 1680.0), fs);
    }
    setKeyFilters();

    // 10.-12.
    lastMode = -1;
    running = false;
    // Must precede setParams, which copies a rail and may evaluate the law at it.
    buildTables();
    setParams(params);
    reset();
}

void Comp::buildTables() {
    const Consts& c = consts;
    vMin = c.v0 - 6.0 * c.dv;
    // 4095 steps cover v0 - 6 dv to v0 + 18 dv, with the 13 knots in the middle half.
    vStep = 24.0 * c.dv / 4095.0;

    double knotsAll[kKnots];
    // NaN in an all-buttons constant means that the normal one applies.
    for (int k = 0; k < kKnots; ++k)
        knotsAll[k] = std::isnan(c.lnRhoAll[k]) ? c.lnRho[k] : c.lnRhoAll[k];
    kneeV = std::isnan(c.kneeAll) ? c.idle : c.kneeAll;

    fillNorm = fill(c.lnRho, c.idle, gainNorm, fadeNorm);
    fillAll = fill(knotsAll, kneeV, gainAll, fadeAll);
    preFill(gainNorm, c.idle, preFadeNorm);
    // The all-buttons gain is 1 at kneeV, but its pre-fade is measured from the rest voltage
    // idleAll.
    preFill(gainAll, c.idleAll, preFadeAll);

    // Rails: the voltage where the law has fallen railDb below its rest gain.
    const double top = vMin + (kTableSize - 1) * vStep;
    for (int m = 0; m < 5; ++m) {
        const float* t = m == 4 ? gainAll : gainNorm;
        const double rest = m == 4 ? c.idleAll : c.idle;
        if (std::isnan(c.railDb[m])) {
            // An infinite rail never clamps the voltage, and setParams then leaves the output clip
            // off.
            railByMode[m] = kInf;
            continue;
        }
        const double u = (rest - vMin) / vStep;
        // A railDb of 20 puts the target at a tenth of the rest gain.
        const double target = interpAt(t, u) * std::pow(10.0, -c.railDb[m] / 20.0);
        if (std::trunc(u) > kTopEntry) {
            railByMode[m] = top;
            continue;
        }
        // Stays at the table's end if the law never falls as far as the target.
        railByMode[m] = top;
        for (int k = u > 0.0 ? static_cast<int>(u) : 0; k <= kTopEntry; ++k) {
            // Requiring a strict drop keeps the division below from being by zero on a flat
            // stretch.
            if (t[k + 1] <= target && t[k + 1] < t[k]) {
                double q = (t[k] - target) / (static_cast<double>(t[k]) - t[k + 1]);
                q = std::min(1.0, std::max(0.0, q));
                railByMode[m] = vMin + (k + q) * vStep;
                break;
            }
        }
    }
}

// Writes f / (1 + e^s), which is 1 at vRef and approaches f as s goes far negative; f is returned
// as that upper limit. If s(vRef) is 0, f is 2, and the gain is 0.5 where s reaches ln 3.
double Comp::fill(const double* knots, double vRef, float* gainOut, float* fadeOut) const {
    const Curve s(knots, consts.v0, consts.dv);
    const double f = 1.0 + std::exp(s(vRef));
    for (int i = 0; i < kTableSize; ++i) {
        const double v = vMin + i * vStep;
        gainOut[i] = static_cast<float>(f / (1.0 + std::exp(s(v))));
        const double g = db20(gainOut[i]);
        fadeOut[i] = static_cast<float>(descendingCurve(g, consts.fadeDb, consts.fadeV, 6));
    }
    return f;
}

void Comp::preFill(const float* gain, double vRef, float* out) const {
    const double gRef = interpAt(gain, (vRef - vMin) / vStep);
    const double refDb = db20(gRef);
    for (int i = 0; i < kTableSize; ++i) {
        // Taken relative to the gain at vRef, so the table's own scaling cancels out.
        const double d = db20(gain[i]) - refDb;
        out[i] = static_cast<float>(descendingCurve(d, consts.preFadeDb, consts.preFadeV, 6));
    }
}

void Comp::tableIndex(double v, int& entry, double& frac) const {
    const double u = (v - vMin) / vStep;
    if (!(u > 0.0)) {
        entry = 0;
        frac = 0.0;
    } else if (u < kTopU) {
        entry = static_cast<int>(u);
        frac = u - entry;
    } else {
        // Stops just short of the last entry, so that readers can always use entry + 1. tablePos
        // in the process code clamps the same way and has to stay in step.
        entry = kTopEntry;
        frac = kTopFrac;
    }
}

void Comp::law(double v, double& gain, double& slope) const {
    int e;
    double f;
    tableIndex(v, e, f);
    const double g0 = gainTab[e];
    const double step = static_cast<double>(gainTab[e + 1]) - g0;
    gain = g0 + f * step;
    // Slope per unit of voltage of the segment in use; beyond the table it remains that of the end
    // segment, although the gain is held.
    slope = step / vStep;
}

double Comp::reductionDb() const {
    double g0, slope;
    law(idleV, g0, slope);
    if (!(g0 > 0.0))
        return 0.0;  // law not built yet
    double r = gainNow / g0;
    // Limits the result to -120 dB and catches NaN. Half the rest gain reads about -6.02 dB.
    if (!(r > 1e-6))
        r = 1e-6;
    return 20.0 * std::log10(r);
}

void Comp::upAll(const std::vector<double>* rings, int channels, double out[][2]) const {
    const int n = static_cast<int>(taps.size());
    channels = std::min(std::max(channels, 0), 2);
    for (int ch = 0; ch < channels; ++ch) {
        if (ringLen <= 0 || static_cast<int>(rings[ch].size()) < 2 * ringLen) {
            for (int r = 0; r < os; ++r)
                out[r][ch] = 0.0;
            continue;
        }
        const double* x = rings[ch].data() + ringPos + ringLen;  // x[-k] = x[n - k]
        for (int r = 0; r < os; ++r) {
            double acc = 0.0;
            // Each phase uses every os-th tap: with os 4, phase 1 applies taps 1, 5, 9 to x[0],
            // x[-1], x[-2]. The sum is not multiplied by os here.
            for (int k = 0; os * k + r < n; ++k)
                acc += taps[static_cast<std::size_t>(os * k + r)] * x[-k];
            out[r][ch] = acc;
        }
    }
}

double Comp::decimate(const std::vector<double>& ring, int p) const {
    if (ringLen <= 0 || static_cast<int>(ring.size()) < 2 * os * ringLen)
        return 0.0;
    // p is the newest sub-sample's slot in the first copy; starting from its duplicate lets the
    // taps run backwards without wrapping.
    const double* u = ring.data() + p + os * ringLen;
    const int n = static_cast<int>(taps.size());
    double acc = 0.0;
    for (int k = 0; k < n; ++k)
        acc += taps[static_cast<std::size_t>(k)] * u[-k];
    return acc;
}

}  // namespace mx4
