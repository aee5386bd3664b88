/*
 * Drives the oversampling side of Comp by hand: prepare picks the factor, kernel and ring sizes
 * from the sample rate, upAll turns the newest base-rate sample into os fast ones, and decimate
 * turns a group of os back into one. The tests fill the rings and move the indices themselves, so
 * they follow a fixed order: store a sample twice, one ring length apart, read, then advance the
 * index. Further tests cover refused and extreme rates, copying one channel's state between
 * models, and what reset clears or keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "Comp.h"
#include "Kaiser.h"

namespace {

using mx4::Comp;

// Expected results of prepare at one rate. Without track, latency is the delay of two linear-phase
// passes in base-rate samples: 345 taps delay by 172 fast samples, twice that is 344, and 344 / 4
// = 86. The track kernels report less, yet firHalf and ringLen stay those of the linear-phase
// case.
struct RateCase {
    double fs;
    bool track;
    int os, taps, firHalf, latency, ringLen;
};

// Runs the interpolator and the decimator on one channel the way the model does, with the
// element replaced by a wire: returns the base-rate output for the given input.
std::vector<double> interpolateDecimate(Comp& c, const std::vector<double>& in) {
    std::vector<double> out;
    double up[Comp::kMaxOs][2];
    for (double x : in) {
        c.mainRing[0][c.ringPos] = x;
        // The copy one ring length later keeps any run of up to ringLen samples contiguous in the
        // doubled buffer, whatever ringPos is.
        c.mainRing[0][c.ringPos + c.ringLen] = x;
        c.upAll(c.mainRing, 1, up);
        // Saved before the loop moves osPos on, possibly back to 0, because decimate is given the
        // index where this group of os samples starts.
        const int first = c.osPos;
        for (int r = 0; r < c.os; ++r) {
            // The taps sum to 1 over all phases, so each phase has a DC gain of about 1 / os. The
            // factor restores unity: 0.25 * 4 = 1 at factor four.
            const double u = up[r][0] * c.os;
            c.osRing[0][c.osPos] = u;
            c.osRing[0][c.osPos + c.os * c.ringLen] = u;
            if (++c.osPos == c.os * c.ringLen)
                c.osPos = 0;
        }
        out.push_back(c.decimate(c.osRing[0], first));
        // Advanced only after the read. Both indices start from 0 and wrap together, since the
        // fast ring holds exactly os positions for each base-rate one.
        if (++c.ringPos == c.ringLen)
            c.ringPos = 0;
    }
    return out;
}

}  // namespace

TEST(Oversampling, FactorKernelLatencyAndRingsPerRate) {
    const RateCase cases[] = {
        {44100, false, 4, 345, 43, 86, 88},    {48000, false, 4, 345, 43, 86, 88},
        {59999, false, 4, 345, 43, 86, 88},    {88200, false, 2, 173, 43, 86, 88},
        {96000, false, 2, 173, 43, 86, 88},    {119999, false, 2, 173, 43, 86, 88},
        {120000, false, 1, 121, 60, 120, 122}, {192000, false, 1, 121, 60, 120, 122},
        {8000, false, 4, 345, 43, 86, 88},     {384000, false, 1, 121, 60, 120, 122},
        {44100, true, 4, 200, 43, 4, 88},      {48000, true, 4, 200, 43, 4, 88},
        {96000, true, 2, 88, 43, 7, 88},       {192000, true, 1, 75, 60, 13, 122},
    };
    for (const RateCase& k : cases) {
        auto c = std::make_unique<Comp>();
        // trackMode has to be set before prepare, which chooses the kernel and latency from it.
        c->trackMode = k.track;
        c->prepare(k.fs);
        SCOPED_TRACE(testing::Message() << k.fs << (k.track ? " track" : ""));
        EXPECT_EQ(c->fs, k.fs);
        EXPECT_EQ(c->os, k.os);
        EXPECT_EQ(c->fsOs, k.fs * k.os);
        EXPECT_EQ(static_cast<int>(c->taps.size()), k.taps);
        EXPECT_EQ(c->firHalf, k.firHalf);
        EXPECT_EQ(c->latency, k.latency);
        EXPECT_EQ(c->ringLen, k.ringLen);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(static_cast<int>(c->mainRing[ch].size()), 2 * k.ringLen);
            EXPECT_EQ(static_cast<int>(c->keyRing[ch].size()), 2 * k.ringLen);
            EXPECT_EQ(static_cast<int>(c->osRing[ch].size()), 2 * k.os * k.ringLen);
            // Unlike the other channel rings, this one is not doubled: 2 * 43 + 1 = 87 entries
            // span a delay of 86 samples.
            EXPECT_EQ(static_cast<int>(c->dryRing[ch].size()), 2 * k.firHalf + 1);
        }
        EXPECT_EQ(static_cast<int>(c->hfHist.size()), k.ringLen);
        EXPECT_FALSE(c->running);
        EXPECT_EQ(c->lastMode, 0);  // setParams ran with the stored parameters
        double sum = 0.0;
        for (double t : c->taps)
            sum += t;
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

// The scalar defaults already agree with a 48 kHz prepare without track, for example 4 * 48000 =
// 192000. Only the zero ringLen and the empty vectors tell an unprepared model apart.
TEST(Oversampling, DefaultsBeforePrepare) {
    Comp c;
    EXPECT_EQ(c.fs, 48000.0);
    EXPECT_EQ(c.fsOs, 192000.0);
    EXPECT_EQ(c.os, 4);
    EXPECT_EQ(c.firHalf, 43);
    EXPECT_EQ(c.latency, 86);
    EXPECT_EQ(c.ringLen, 0);
    EXPECT_TRUE(c.taps.empty() && c.mainRing[0].empty() && c.hfHist.empty());
    EXPECT_EQ(c.gainTab, c.gainNorm);
    EXPECT_TRUE(std::isinf(c.rail));
    EXPECT_EQ(c.shape[12], 1.0);
}

TEST(Oversampling, LinearPhaseKernelAtFactorFour) {
    auto c = std::make_unique<Comp>();
    c->prepare(48000.0);
    const std::vector<double>& t = c->taps;
    const int n = static_cast<int>(t.size());
    // With 345 taps the centre is index 172, the axis of the symmetry checked next.
    EXPECT_NEAR(t[n / 2], 0.24672, 5e-6);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(t[i], t[n - 1 - i]) << i;
    // With zero-stuffed input, output phase r uses only taps r, r + 4, r + 8 and so on. Unequal
    // phase sums would turn a constant input into a ripple repeating at the base rate.
    for (int r = 0; r < 4; ++r) {
        double phase = 0.0;
        for (int i = r; i < n; i += 4)
            phase += t[i];
        EXPECT_NEAR(phase, 0.25, 2e-4) << r;
    }
}

TEST(Oversampling, BesselSeriesMatchesTheLibrary) {
    // The argument 0 must give exactly 1. The others are compared as a ratio, because the function
    // grows to hundreds of millions near 22 and an absolute tolerance would mean nothing there.
    EXPECT_EQ(mx4::besselI0(0.0), 1.0);
    for (double x : {0.5, 1.0, 5.0, 17.375, 21.75, 22.469})
        EXPECT_NEAR(mx4::besselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-13) << x;
}

TEST(Oversampling, UpAllIsAZeroStuffedConvolution) {
    for (double fs : {48000.0, 96000.0, 192000.0}) {
        for (bool track : {false, true}) {
            auto c = std::make_unique<Comp>();
            c->trackMode = track;
            c->prepare(fs);
            const int os = c->os;
            const std::vector<double>& h = c->taps;
            // The fixed seed gives every rate and kernel the same input sequence.
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> dist(-1.0, 1.0);
            std::vector<double> x(500);
            for (double& v : x)
                v = dist(rng);
            double up[Comp::kMaxOs][2];
            double maxErr = 0.0;
            for (int n = 0; n < static_cast<int>(x.size()); ++n) {
                for (int ch = 0; ch < 2; ++ch) {
                    // The second channel is the first times -0.5, so one reference serves both and
                    // any mixing of the channels shows up as an error.
                    const double v = ch == 0 ? x[n] : -0.5 * x[n];
                    c->mainRing[ch][c->ringPos] = v;
                    c->mainRing[ch][c->ringPos + c->ringLen] = v;
                }
                c->upAll(c->mainRing, 2, up);
                for (int r = 0; r < os; ++r) {
                    // y[n os + r] = sum over i of h[i] w[n os + r - i], w zero-stuffed x
                    double ref = 0.0;
                    for (int i = 0; i < static_cast<int>(h.size()); ++i) {
                        // Only multiples of os hold an input sample. With os = 4, n = 2, r = 1, m
                        // is 9 - i, so taps 1, 5 and 9 meet x[2], x[1] and x[0]. Negative m stands
                        // for the zeros in the fresh rings.
                        const int m = n * os + r - i;
                        if (m >= 0 && m % os == 0)
                            ref += h[i] * x[m / os];
                    }
                    maxErr = std::max(maxErr, std::fabs(up[r][0] - ref));
                    // The expected value is -0.5 * ref, so adding 0.5 * ref leaves just the error.
                    maxErr = std::max(maxErr, std::fabs(up[r][1] + 0.5 * ref));
                }
                if (++c->ringPos == c->ringLen)
                    c->ringPos = 0;
            }
            EXPECT_LT(maxErr, 1e-14) << fs << (track ? " track" : "");
        }
    }
}

TEST(Oversampling, ImpulseThroughInterpolatorAndDecimatorPeaksAtTheLatency) {
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
        auto c = std::make_unique<Comp>();
        c->prepare(fs);
        // Long enough for the whole response: at 192 kHz two passes of 121 taps span 241 samples,
        // from index 10 to 250. The sum below therefore misses no tail.
        std::vector<double> in(400, 0.0);
        in[10] = 1.0;
        const std::vector<double> out = interpolateDecimate(*c, in);
        int peak = 0;
        for (int i = 1; i < static_cast<int>(out.size()); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        EXPECT_EQ(peak - 10, c->latency) << fs;
        // Symmetric around the peak (linear phase) and unity gain at DC.
        for (int k = 1; k < 40; ++k)
            EXPECT_NEAR(out[peak - k], out[peak + k], 1e-12) << fs << " " << k;
        // The sum of an impulse response is its gain at DC.
        double sum = 0.0;
        for (double v : out)
            sum += v;
        EXPECT_NEAR(sum, 1.0, 1e-6) << fs;
    }
}

TEST(Oversampling, TrackKernelsPassDcAndPeakAtTheirShortLatency) {
    for (double fs : {48000.0, 96000.0, 192000.0}) {
        auto c = std::make_unique<Comp>();
        c->trackMode = true;
        c->prepare(fs);
        // By the last sample the start-up has passed, as the longest case, two passes of 75 taps
        // at factor one, settles within 149 samples. The final output is then the DC gain.
        const std::vector<double> out = interpolateDecimate(*c, std::vector<double>(400, 1.0));
        EXPECT_NEAR(out.back(), 1.0, 1e-6) << fs;
        // The minimum-phase response peaks at the reported latency.
        c->reset();
        std::vector<double> in(400, 0.0);
        in[10] = 1.0;
        const std::vector<double> imp = interpolateDecimate(*c, in);
        int peak = 0;
        for (int i = 1; i < static_cast<int>(imp.size()); ++i)
            if (std::fabs(imp[i]) > std::fabs(imp[peak]))
                peak = i;
        EXPECT_EQ(peak - 10, c->latency) << fs;
    }
}

TEST(Oversampling, FixedFilterCoefficientLimits) {
    // HF make-up high-pass at 0.49 fs below about 3429 Hz.
    auto c = std::make_unique<Comp>();
    c->prepare(3000.0);
    mx4::FirstOrder ref;
    // At 3000 Hz the limit is 1470 Hz, below the usual 1680 Hz corner. The two meet at 1680 /
    // 0.49, about 3429 Hz.
    ref.setHighPass(0.49 * 3000.0, 3000.0);
    EXPECT_EQ(c->hfHp[0].b0, ref.b0);
    EXPECT_EQ(c->hfHp[1].a1, ref.a1);
    c->prepare(48000.0);
    ref.setHighPass(1680.0, 48000.0);
    EXPECT_EQ(c->hfHp[0].b0, ref.b0);
    // Sidechain filter at 1 kHz while off; high-passes block DC.
    ref.setHighPass(1000.0, 48000.0);
    EXPECT_EQ(c->keyHp[0].b0, ref.b0);
    // The numerator at z = 1 is b0 + b1 + b2, so a zero sum means zero gain at DC.
    for (const mx4::Biquad& b : {c->hpIn[0], c->hpOut[1], c->hpKey[0]})
        EXPECT_NEAR(b.b0 + b.b1 + b.b2, 0.0, 1e-15);
}

TEST(Oversampling, RefusedRatesLeaveTheModelUnprepared) {
    // NaN needs its own case because every ordered comparison with it is false, so a plain fs <= 0
    // test would let it through.
    const double bad[] = {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double fs : bad) {
        auto c = std::make_unique<Comp>();
        // A valid prepare and a moved index come first, so that the refusal has rings to drop and
        // a position to put back to 0.
        c->prepare(48000.0);
        c->ringPos = 5;
        c->prepare(fs);
        EXPECT_EQ(c->ringLen, 0) << fs;
        EXPECT_EQ(c->ringPos, 0);
        EXPECT_TRUE(c->mainRing[0].empty() && c->osRing[1].empty() && c->dryRing[0].empty() && c->keyRing[1].empty()
                    && c->hfHist.empty());
        EXPECT_EQ(c->fs, 48000.0);  // the last valid rate's coefficients stay
        // Every entry point stays in bounds (checked under the address sanitizer).
        double up[Comp::kMaxOs][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
        // The array starts full of ones, so reading zeros afterwards proves that upAll writes all
        // os rows even with empty rings.
        c->upAll(c->mainRing, 2, up);
        for (int r = 0; r < c->os; ++r)
            EXPECT_EQ(up[r][0] + up[r][1], 0.0);
        EXPECT_EQ(c->decimate(c->osRing[0], 3), 0.0);
        c->reset();
        c->setParams(mx4::Params());
        c->setKey({100.0, true, true, -6.0});
        auto other = std::make_unique<Comp>();
        other->prepare(48000.0);
        // Tried in both directions: an unprepared source must not be read out of bounds, and an
        // unprepared target must stay empty.
        other->takeChannel(*c, 0, 1);
        c->takeChannel(*other, 1, 0);
        EXPECT_TRUE(c->mainRing[0].empty());
        EXPECT_TRUE(std::isfinite(c->reductionDb()));
        // A valid rate afterwards prepares normally.
        c->prepare(96000.0);
        EXPECT_EQ(c->ringLen, 88);
        EXPECT_EQ(c->os, 2);
    }
}

TEST(Oversampling, ExtremeButValidRatesStayFinite) {
    for (double fs : {1.0, 1e-3, 1e9, 1e12}) {
        auto c = std::make_unique<Comp>();
        c->prepare(fs);
        EXPECT_GT(c->ringLen, 0) << fs;
        // Set by hand so that setParams acts as on a model already processing. At 1e-3 Hz one
        // sample lasts 1000 s, so any shorter ramp would come to less than one sample, yet inCount
        // must be at least 1 and inStep finite.
        c->running = true;
        mx4::Params p;
        p.input = 0.9;
        c->setParams(p);
        EXPECT_GE(c->inCount, 1) << fs;
        EXPECT_TRUE(std::isfinite(c->inStep)) << fs;
    }
}

TEST(Oversampling, TakeChannelCopiesOneChannel) {
    auto src = std::make_unique<Comp>();
    auto dst = std::make_unique<Comp>();
    src->prepare(48000.0);
    dst->prepare(48000.0);
    // Fills both halves with distinct values, so a copy that covers only one half or shifts the
    // data fails the comparison.
    for (int i = 0; i < 2 * src->ringLen; ++i) {
        src->mainRing[1][i] = i + 0.5;
        src->keyRing[1][i] = -i;
    }
    for (int i = 0; i < src->ringLen; ++i)
        src->hfHist[i] = 3.0 * i;
    src->osRing[1][17] = 4.0;
    src->dryRing[1][3] = 2.0f;
    src->hpIn[1].z1 = 0.25;
    src->hpOut[1].z2 = 0.5;
    // The shelves lie in one array, three for each channel: index 4 is 1 * 3 + 1, and copying to
    // channel 0 moves it to index 1.
    src->punchShelf[4].y1 = 0.125;
    src->keyHp[1].x1 = 0.75;

    // The arguments are source model, source channel and target channel.
    dst->takeChannel(*src, 1, 1);
    EXPECT_EQ(dst->mainRing[1], src->mainRing[1]);
    EXPECT_EQ(dst->keyRing[1], src->keyRing[1]);
    EXPECT_EQ(dst->osRing[1][17], 4.0);
    EXPECT_EQ(dst->dryRing[1][3], 2.0f);
    EXPECT_EQ(dst->hpIn[1].z1, 0.25);
    EXPECT_EQ(dst->hpOut[1].z2, 0.5);
    EXPECT_EQ(dst->punchShelf[4].y1, 0.125);
    EXPECT_EQ(dst->keyHp[1].x1, 0.75);
    EXPECT_EQ(dst->hfHist[5], 0.0);       // 1 -> 1 leaves hfHist alone
    EXPECT_EQ(dst->mainRing[0][5], 0.0);  // the other channel is untouched
    EXPECT_EQ(dst->punchShelf[1].y1, 0.0);

    dst->takeChannel(*src, 1, 0);
    EXPECT_EQ(dst->mainRing[0], src->mainRing[1]);
    EXPECT_EQ(dst->hpIn[0].z1, 0.25);
    EXPECT_EQ(dst->punchShelf[1].y1, 0.125);
    // hfHist has no channel index; here it comes along with the copy into channel 0.
    EXPECT_EQ(dst->hfHist, src->hfHist);

    // Different ring sizes: nothing is copied.
    auto other = std::make_unique<Comp>();
    other->prepare(192000.0);
    // The ring lengths are 122 and 88. The refusal covers the filter states too, although those
    // would fit.
    other->takeChannel(*src, 1, 0);
    EXPECT_EQ(other->hpIn[0].z1, 0.0);
    other->takeChannel(*src, 2, 0);  // bad channel index: ignored
}

TEST(Oversampling, ResetClearsStateAndKeepsCoefficients) {
    auto c = std::make_unique<Comp>();
    c->prepare(48000.0);
    const double b0 = c->hpIn[0].b0;
    c->mainRing[0][3] = 1.0;
    c->osRing[1][9] = 1.0;
    c->hpIn[0].z1 = 1.0;
    c->punchShelf[5].x1 = 1.0;
    c->vc = 0.1;
    c->z = 0.2;
    c->ringPos = 7;
    c->running = true;
    // The targets are set to 1 while the blends still lag, to show that reset moves each blend
    // straight to its target instead of zeroing it.
    c->keyTarget = 1.0;
    c->hfTarget = 1.0;
    c->reset();
    EXPECT_EQ(c->mainRing[0][3], 0.0);
    EXPECT_EQ(c->osRing[1][9], 0.0);
    EXPECT_EQ(c->hpIn[0].z1, 0.0);
    EXPECT_EQ(c->hpIn[0].b0, b0);
    EXPECT_EQ(c->punchShelf[5].x1, 0.0);
    EXPECT_EQ(c->vc, 0.0);
    EXPECT_EQ(c->z, 0.0);
    EXPECT_EQ(c->ringPos, 0);
    EXPECT_FALSE(c->running);
    EXPECT_EQ(c->keyBlend, 1.0);
    EXPECT_EQ(c->hfBlend, 1.0);
    double g, s;
    // After reset the gain is what law gives at the resting voltage idleV, so it is compared with
    // law and not with a fixed number.
    c->law(c->idleV, g, s);
    EXPECT_EQ(c->gainNow, g);
}
