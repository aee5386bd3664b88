/*
 * Drives the compressor model mx4::Comp block by block and checks both the samples it writes in
 * place and its internal state, which the tests read and set directly. One group pins down
 * behaviour: rest, bypass delay, ramps, gain limits and refused input. A second demands identical
 * bits from different vector widths, channel counts and paired runs. The third runs
 * referenceProcess, a slow version of the same cell, on a twin model and compares state, gain
 * trace and output within small tolerances. Mode and ratio are set before prepare; trace and key
 * pointers must move along with each block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Comp.h"
#include "EngineSignals.h"

namespace {

using mx4::Comp;

// Mode and ratio are written before prepare, because what it sets up depends on them: at 48 kHz
// the latency is 86 samples normally and 4 in track mode.
std::unique_ptr<Comp> prepared(double fs, bool track = false, int ratio = 0) {
    auto c = std::make_unique<Comp>();
    c->trackMode = track;
    c->params.ratio = ratio;
    c->prepare(fs);
    return c;
}

// Covers the half-open range from..to, which must not be empty, since the sum is divided by its
// length.
double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

}  // namespace

TEST(Comp, SilenceFromRestStaysAtRest) {
    for (int ratio : {0, 4}) {
        auto c = prepared(48000.0, false, ratio);
        // Taken after prepare and before any audio, so that the final comparison shows drift
        // during the silent block. The exact comparisons below leave no room for even a tiny
        // offset leaking into the state.
        const double rest = c->gainNow;
        std::vector<float> l(512, 0.0f), r(512, 0.0f);
        c->process(l.data(), r.data(), 512);
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], 0.0f);
            ASSERT_EQ(r[i], 0.0f);
        }
        EXPECT_EQ(c->vc, 0.0);
        EXPECT_EQ(c->z, 0.0);
        EXPECT_EQ(c->s1, 0.0);
        EXPECT_EQ(c->s2, 0.0);
        EXPECT_EQ(c->peak, 0.0);
        EXPECT_EQ(c->gainNow, rest);
        EXPECT_EQ(c->reductionDb(), 0.0);
        // Ratio 4 is the all-buttons mode, whose resting gain is fillAll; the other ratios rest at
        // unity.
        EXPECT_NEAR(rest, ratio == 4 ? c->fillAll : 1.0, 1e-5);
    }
}

TEST(Comp, SoftBypassIsInputDelayedByLatency) {
    struct Case {
        double fs;
        bool track;
        int latency;
    };
    for (const Case& k :
         {Case{44100, false, 86}, Case{48000, false, 86}, Case{96000, false, 86}, Case{192000, false, 120},
          Case{48000, true, 4}, Case{96000, true, 7}, Case{192000, true, 13}}) {
        SCOPED_TRACE(k.fs);
        SCOPED_TRACE(k.track);
        auto c = prepared(k.fs, k.track);
        mx4::Params p;
        p.active = false;
        c->setParams(p);
        // The comparison starts at sample 0, so the bypass has to be complete by then. A 5 ms fade
        // still running would mix processed sound into the first 240 samples at 48 kHz.
        c->reset();
        ASSERT_EQ(c->latency, k.latency);
        const int n = 600;
        std::vector<float> in = enginetest::program(n, k.fs), inR = enginetest::program(n, k.fs, 7);
        // The bad samples sit at different places in the two channels. Each must come out as a
        // single zero, without spreading to its neighbours or to the other channel. The run of 600
        // is long enough for both to emerge even at a latency of 120.
        in[300] = std::numeric_limits<float>::quiet_NaN();
        inR[301] = std::numeric_limits<float>::infinity();
        std::vector<float> l = in, r = inR;
        c->process(l.data(), r.data(), n);
        for (int j = 0; j < n; ++j) {
            // With a latency of 86, output 86 is input 0, and outputs 0 to 85 precede the signal
            // and must be zero.
            const int src = j - k.latency;
            float wantL = src < 0 ? 0.0f : in[static_cast<std::size_t>(src)];
            float wantR = src < 0 ? 0.0f : inR[static_cast<std::size_t>(src)];
            if (!std::isfinite(wantL))
                wantL = 0.0f;
            if (!std::isfinite(wantR))
                wantR = 0.0f;
            ASSERT_EQ(l[static_cast<std::size_t>(j)], wantL) << j;
            ASSERT_EQ(r[static_cast<std::size_t>(j)], wantR) << j;
        }
    }
}

// A single small impulse shows the true delay of the processed path, which must agree with the
// reported latency: at 48 kHz the click at 10 has to peak at 96.
TEST(Comp, ClickBelowThresholdPeaksAtLatency) {
    for (double fs : {48000.0, 192000.0}) {
        auto c = prepared(fs);
        std::vector<float> x(400, 0.0f);
        x[10] = 0.01f;
        c->process(x.data(), nullptr, 400);
        std::size_t best = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > std::fabs(x[best]))
                best = i;
        EXPECT_EQ(static_cast<int>(best), 10 + c->latency) << fs;
    }
}

TEST(Comp, SmallSignalGainAtDefaultKnobs) {
    // Far below the threshold the cell sits at rest: input gain times output gain.
    auto c = prepared(48000.0);
    std::vector<float> x = enginetest::sine(48000, 48000.0, 1000.0, 0.003);
    const std::vector<float> in = x;
    c->process(x.data(), nullptr, static_cast<int>(x.size()));
    // Skips the first half second so that the model has settled. The input window starts 86
    // samples earlier, the latency at this rate, so both windows hold the same 500 periods of the
    // tone.
    const double gainDb = 20.0 * std::log10(rms(x, 24000, 48000) / rms(in, 24000 - 86, 48000 - 86));
    // The two gains add up to -2.3271 dB.
    EXPECT_NEAR(gainDb, -11.2905 + 8.9634, 0.02);
    EXPECT_NEAR(c->reductionDb(), 0.0, 0.01);
}

TEST(Comp, GainNeverFallsBelowTheRail) {
    for (int ratio = 0; ratio <= 4; ++ratio) {
        SCOPED_TRACE(ratio);
        auto c = prepared(48000.0, false, ratio);
        mx4::Params p;
        p.ratio = ratio;
        p.input = 1.0;
        p.attack = 1.0;
        c->setParams(p);
        c->reset();
        double railGain, slope;
        // The cell voltage is held at or below rail, and the gain falls as the voltage rises, so
        // the law at rail gives the lowest gain possible. The small relative margin used below
        // allows for the float trace.
        c->law(c->rail, railGain, slope);
        const int n = 12000;
        std::vector<float> l = enginetest::program(n, 48000.0, 3, 4.0), r = l;
        std::vector<float> trace(static_cast<std::size_t>(n));
        c->trace = trace.data();
        c->process(l.data(), r.data(), n);
        float lowest = 1.0f;
        for (int j = 0; j < n; ++j) {
            ASSERT_TRUE(std::isfinite(l[static_cast<std::size_t>(j)]));
            lowest = std::min(lowest, trace[static_cast<std::size_t>(j)]);
        }
        EXPECT_GE(lowest, railGain * (1.0 - 1e-6));
        // Shows that the hot input really compressed; without it a model stuck at rest would pass
        // the limit check.
        EXPECT_LT(c->reductionDb(), -10.0);
    }
}

TEST(Comp, OneChannelEqualsTwoEqualChannels) {
    // The gain computer of a one-channel model must be bit-identical to that of a two-channel
    // model fed the same signal on both sides: the stereo hand-overs rely on it.
    for (int ratio : {0, 4})
        for (const bool wide : {false, true}) {
            auto mono = prepared(48000.0, false, ratio), stereo = prepared(48000.0, false, ratio);
            mono->useWideFir(wide);
            stereo->useWideFir(wide);
            // All three buffers must be copied before processing, which overwrites its input.
            std::vector<float> a = enginetest::program(3000, 48000.0, 5, 1.5), b = a, c = a;
            mono->process(a.data(), nullptr, 3000);
            stereo->process(b.data(), c.data(), 3000);
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i], b[i]) << i;
                ASSERT_EQ(b[i], c[i]) << i;
            }
            EXPECT_EQ(mono->vc, stereo->vc);
        }
}

// Two models with the same settings get the same input and differ only in shapeLanes. The channels
// carry different signals, so a mix-up between lanes would show.
TEST(Comp, ShaperLanesDoNotChangeTheBits) {
    // The output shaper (and the square term before it) runs in 2-, 4- or 8-lane vectors; all
    // must give the bits of the formula. The hot level drives the pre-saturation past its
    // series, where single lanes take the library form.
    if (!Comp::wideFirAvailable())
        GTEST_SKIP() << "no 4-lane shaper on this processor";
    for (const int lanes : {4, 8}) {
        if (lanes == 8 && !Comp::fir512Available())
            continue;
        // Ratio 5 is not a mode: it stands for ratio 0 again (5 % 5), run with the hot level of 60
        // instead of 2.
        for (int ratio = 0; ratio <= 5; ++ratio) {
            SCOPED_TRACE(lanes);
            SCOPED_TRACE(ratio);
            const bool hot = ratio == 5;
            auto two = prepared(48000.0, false, ratio % 5), wide = prepared(48000.0, false, ratio % 5);
            two->shapeLanes = 2;
            wide->shapeLanes = lanes;
            std::vector<float> l = enginetest::program(3000, 48000.0, 5, hot ? 60.0 : 2.0),
                               r = enginetest::program(3000, 48000.0, 6, 1.0);
            std::vector<float> l2 = l, r2 = r;
            two->process(l.data(), r.data(), 3000);
            wide->process(l2.data(), r2.data(), 3000);
            for (std::size_t i = 0; i < l.size(); ++i) {
                ASSERT_EQ(l[i], l2[i]) << i;
                ASSERT_EQ(r[i], r2[i]) << i;
            }
        }
    }
}

TEST(Comp, EightLaneFirGivesTheFourLaneBits) {
    // Where the processor has AVX-512, the wide FIR runs in 8-lane vectors; every output must
    // be exactly what the 4-lane kernel gives (uneven block lengths, so chunks end anywhere).
    if (!Comp::fir512Available())
        GTEST_SKIP() << "no 8-lane FIR on this processor";
    struct Case {
        double fs;
        bool track;
        int ratio;
        bool stereo;
    };
    for (const Case& k :
         {Case{48000.0, false, 0, true}, Case{44100.0, false, 4, false}, Case{96000.0, false, 2, true},
          Case{192000.0, false, 3, true}, Case{48000.0, true, 1, true}, Case{192000.0, true, 4, false}}) {
        SCOPED_TRACE(k.fs);
        SCOPED_TRACE(k.ratio);
        auto four = prepared(k.fs, k.track, k.ratio), eight = prepared(k.fs, k.track, k.ratio);
        // Both models use the wide FIR; the second argument turns on the 8-lane form.
        four->useWideFir(true, false);
        eight->useWideFir(true, true);
        const int n = 4000;
        std::vector<float> l = enginetest::program(n, k.fs, 5, 2.0), r = enginetest::program(n, k.fs, 6, 1.0);
        std::vector<float> l2 = l, r2 = r;
        // The lengths run 1, 4, 13, 40, 121, 50 and so on, and the min cuts the last block to what
        // is left. pos advances by the length just used before the next one is computed.
        for (int pos = 0, len = 1; pos < n; pos += len, len = len * 3 % 157 + 1) {
            len = std::min(len, n - pos);
            four->process(l.data() + pos, k.stereo ? r.data() + pos : nullptr, len);
            eight->process(l2.data() + pos, k.stereo ? r2.data() + pos : nullptr, len);
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], l2[i]) << i;
            ASSERT_EQ(r[i], r2[i]) << i;
        }
        EXPECT_EQ(four->vc, eight->vc);
    }
}

// Four models take part: a and b run together, while a1 and b1 are twins with the same settings
// that run alone and supply the expected bits.
TEST(Comp, PairInLockstepGivesEachModelsOwnBits) {
    // Two models run by processPair (different modes and settings, one or two channels, odd
    // block lengths) give bit for bit what each gives alone; also with the same input and key
    // settings in both (as in a ratio crossfade, where the second takes the first's
    // interpolation), the second switching to the other FIR kernel half way; also two models
    // outside the all-buttons mode without a key (as the unlinked pair), once driven hard.
    struct Case {
        int ratioA, ratioB;
        bool key;
        double input, level;
    };
    for (const Case& c :
         {Case{1, 4, true, 0.199982, 1.0}, Case{0, 2, false, 0.199982, 1.0}, Case{0, 3, false, 1.0, 40.0}})
        for (const bool same : {false, true})
            for (const bool stereo : {false, true}) {
                SCOPED_TRACE(c.ratioA * 10 + c.ratioB);
                SCOPED_TRACE(stereo ? "stereo" : "mono");
                SCOPED_TRACE(same ? "same input" : "own inputs");
                auto a = prepared(48000.0, false, c.ratioA), b = prepared(48000.0, false, c.ratioB);
                auto a1 = prepared(48000.0, false, c.ratioA), b1 = prepared(48000.0, false, c.ratioB);
                // The input knob goes to all four before any audio, so each twin starts from the
                // same state as its partner.
                for (Comp* m : {a.get(), b.get(), a1.get(), b1.get()}) {
                    mx4::Params p = m->params;
                    p.input = c.input;
                    m->setParams(p);
                }
                mx4::Comp::KeyParams k;
                k.punch = true;
                k.scHz = 90.0;
                if (c.key) {
                    b->setKey(k);
                    b1->setKey(k);
                }
                // When both models share an input, a takes b's key settings as well, so that the
                // two have the same signal to interpolate.
                if (same && c.key) {
                    a->setKey(k);
                    a1->setKey(k);
                }
                // Setting target and blend together switches the HF makeup fully on from the first
                // sample instead of ramping over 50 ms. Model a keeps it off, so the pair still
                // differs.
                b->hfTarget = b->hfBlend = b1->hfTarget = b1->hfBlend = 1.0;
                const int n = 2000;
                std::vector<float> al = enginetest::program(n, 48000.0, 2, 1.5 * c.level),
                                   ar = enginetest::program(n, 48000.0, 3, 1.0 * c.level);
                std::vector<float> bl = enginetest::program(n, 48000.0, 4, 2.0 * c.level),
                                   br = enginetest::program(n, 48000.0, 5, 0.5 * c.level);
                if (same) {
                    bl = al;
                    br = ar;
                }
                // The solo runs need their own copies, made after the inputs are final and before
                // anything is processed in place.
                std::vector<float> al1 = al, ar1 = ar, bl1 = bl, br1 = br;
                std::vector<float> ta(n), tb(n), ta1(n), tb1(n);
                for (int pos = 0, len = 1; pos < n; pos += len, len = len * 3 % 199 + 1) {
                    len = std::min(len, n - pos);
                    // From sample 1000 on, b and its twin use the portable kernel while a keeps
                    // its own, so the pair can no longer share one interpolation. The twin has to
                    // switch at the same block for the bits to stay comparable.
                    if (same && pos >= n / 2 && mx4::Comp::wideFirAvailable()) {
                        b->useWideFir(false);
                        b1->useWideFir(false);
                    }
                    // Each call writes its trace from index 0, so the pointers move on with the
                    // block or earlier values would be overwritten.
                    a->trace = ta.data() + pos;
                    b->trace = tb.data() + pos;
                    a1->trace = ta1.data() + pos;
                    b1->trace = tb1.data() + pos;
                    mx4::Comp::processPair(*a, al.data() + pos, stereo ? ar.data() + pos : nullptr, *b, bl.data() + pos,
                                           stereo ? br.data() + pos : nullptr, len);
                    a1->process(al1.data() + pos, stereo ? ar1.data() + pos : nullptr, len);
                    b1->process(bl1.data() + pos, stereo ? br1.data() + pos : nullptr, len);
                }
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(al[i], al1[i]) << i;
                    ASSERT_EQ(ar[i], ar1[i]) << i;
                    ASSERT_EQ(bl[i], bl1[i]) << i;
                    ASSERT_EQ(br[i], br1[i]) << i;
                    ASSERT_EQ(ta[i], ta1[i]) << i;
                    ASSERT_EQ(tb[i], tb1[i]) << i;
                }
                EXPECT_EQ(a->vc, a1->vc);
                EXPECT_EQ(b->z, b1->z);
            }
}

TEST(Comp, RampsLandExactlyOnTheirLength) {
    // 5 ms at 48 kHz is 240 samples; 50 ms is 2400.
    auto c = prepared(48000.0);
    // Each call below starts again at the front of this buffer, so 4000 samples are enough for the
    // longest block of 2399.
    std::vector<float> x(4000, 0.0f);
    // One sample sets the model running, so the changes that follow ramp instead of taking effect
    // at once.
    c->process(x.data(), nullptr, 1);  // running
    mx4::Params p;
    p.active = false;
    c->setParams(p);
    c->process(x.data(), nullptr, 239);
    // After 239 of 240 steps the ramp must still be open; the next sample has to land exactly on
    // 0, with no rounding residue left from the repeated subtraction.
    EXPECT_GT(c->activeRamp, 0.0);
    c->process(x.data(), nullptr, 1);
    EXPECT_EQ(c->activeRamp, 0.0);

    // The key crossfade takes the 50 ms ramp, so it is open after 2399 samples and complete after
    // 2400.
    mx4::Comp::KeyParams k;
    k.punch = true;
    c->setKey(k);
    c->process(x.data(), nullptr, 2399);
    EXPECT_LT(c->keyBlend, 1.0);
    c->process(x.data(), nullptr, 1);
    EXPECT_EQ(c->keyBlend, 1.0);

    p.input = 0.7;
    c->setParams(p);
    c->process(x.data(), nullptr, 2399);
    // The input gain ramp has the same length and must also end on the target itself, so that a
    // plain comparison can tell that it is over.
    EXPECT_NE(c->inGain, c->inTarget);
    c->process(x.data(), nullptr, 1);
    EXPECT_EQ(c->inGain, c->inTarget);
}

// The makeup scales with the gain reduction. With none, its factor is 0 and the added high-passed
// signal vanishes exactly, so even the bits must match.
TEST(Comp, HfMakeupAddsNothingWithoutReduction) {
    auto plain = prepared(48000.0), hf = prepared(48000.0);
    hf->hfTarget = hf->hfBlend = 1.0;
    std::vector<float> a = enginetest::sine(2000, 48000.0, 5000.0, 0.003), b = a;
    plain->process(a.data(), nullptr, 2000);
    hf->process(b.data(), nullptr, 2000);
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST(Comp, UnpreparedOrRefusedRateWritesSilence) {
    // The rate 0 stands for a model on which prepare was not called; NaN compares unequal to 0, so
    // it does reach prepare.
    for (double fs : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Comp c;
        if (fs != 0.0)
            c.prepare(fs);
        // The buffers start at 0.5, so a call that merely returned would leave sound behind and
        // fail.
        std::vector<float> l(100, 0.5f), r(100, 0.5f), trace(100, -1.0f);
        c.trace = trace.data();
        c.process(l.data(), r.data(), 100);
        // Null channels and a negative count must be harmless too; the checks below run after
        // these calls.
        c.process(nullptr, nullptr, 100);
        c.process(l.data(), nullptr, -5);
        for (float v : l)
            ASSERT_EQ(v, 0.0f);
        for (float v : r)
            ASSERT_EQ(v, 0.0f);
        for (float v : trace)
            ASSERT_TRUE(std::isfinite(v));
    }
}

namespace {

// A plain, slow transcription of the per-sample cell model: divisions where the fast path
// multiplies by reciprocals, the library pow/exp/log everywhere, the table position
// recomputed at every read, and the reference FIR sums upAll/decimate. The fast process
// must follow it within rounding.
void referenceProcess(Comp& c, float* left, float* right, int count) {
    using std::max;
    using std::min;
    // Marks the model as running even for an empty block, so that later parameter changes ramp as
    // they do after process.
    c.running = true;
    if (count <= 0)
        return;
    const int nch = right != nullptr ? 2 : 1;
    float* io[2] = {left, right};
    const double activeTarget = c.params.active ? 1.0 : 0.0;
    // Ramp steps per sample for 5 ms and 50 ms: 1/240 and 1/2400 at 48 kHz.
    const double a5 = 1.0 / (0.005 * c.fs), a50 = 1.0 / (0.05 * c.fs);
    // The key path runs while its blend is above zero or heading there, so a fade-out still has a
    // key signal to fade from.
    const bool keyOn = c.keyBlend > 0.0 || c.keyTarget > 0.0;
    // A one-channel model can still have a two-channel external key. If the right key is missing
    // or is the same buffer as the left, one key channel does the job.
    int nk = nch;
    if (nch == 1 && c.key.ext)
        nk = (c.keyR != nullptr && c.keyR != c.keyL) ? 2 : 1;
    const bool hfOn = c.hfBlend > 0.0 || c.hfTarget > 0.0;
    double gIdle = 1.0, unused = 0.0;
    // The gain at rest is the zero point against which the HF makeup measures reduction.
    if (hfOn)
        c.law(c.idleV, gIdle, unused);
    // Moves by one step and returns the target itself once no more than a step is left. The slack
    // of 1e-9 absorbs rounding, which could otherwise cost one extra sample.
    auto toward = [](double cur, double target, double step) {
        if (std::fabs(target - cur) <= step * (1.0 + 1e-9))
            return target;
        return target > cur ? cur + step : cur - step;
    };
    // This ramp counts its remaining steps instead of measuring the distance, and assigns the
    // target on the last one. A count of 0 leaves the value alone.
    auto counted = [](double& cur, double target, double step, std::int32_t& n) {
        if (n > 0) {
            cur += step;
            if (--n == 0)
                cur = target;
        }
    };
    auto clampD = [](double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); };
    auto finite0 = [](float x) { return std::isfinite(x) ? double(x) : 0.0; };
    // Linear interpolation between entry e and the next one; f is the fraction between them.
    auto at = [&c](const float* t, double v) {
        int e;
        double f;
        c.tableIndex(v, e, f);
        return t[e] + f * (double(t[e + 1]) - t[e]);
    };
    // Full-wave rectifier with unequal halves: with an asymmetry of 0.1, an input of 1 gives 1.1
    // and an input of -1 gives 0.9.
    auto rect = [&c](double s) { return s >= 0.0 ? s * (1.0 + c.modeAsym) : -s * (1.0 - c.modeAsym); };
    const mx4::Consts& k = c.consts;
    const double* sh = c.shape;
    const int dryLen = 2 * c.firHalf + 1;
    const int osLen = c.os * c.ringLen;

    for (int j = 0; j < count; ++j) {
        // The ramps advance before the sample is used, so the first sample after a change already
        // takes a step.
        if (keyOn)
            c.keyBlend = toward(c.keyBlend, c.keyTarget, a50);
        counted(c.dryGain, c.dryTarget, c.dryStep, c.dryCount);
        if (hfOn)
            c.hfBlend = toward(c.hfBlend, c.hfTarget, a50);
        counted(c.inGain, c.inTarget, c.inStep, c.inCount);
        counted(c.outGain, c.outTarget, c.outStep, c.outCount);
        c.activeRamp = toward(c.activeRamp, activeTarget, a5);

        double x[2] = {0.0, 0.0};
        for (int i = 0; i < nch; ++i) {
            // Bad samples become zero here, before the recursive filters, which would otherwise
            // hold on to a NaN.
            x[i] = finite0(io[i][j]);
            // The dry ring keeps the input ahead of the high-pass and the input gain, as float, so
            // that bypass can return the exact bits.
            c.dryRing[i][c.dryPos] = float(x[i]);
            const double u = c.hpIn[i].step(x[i]) * c.inGain;
            // Each value is stored twice, one ring length apart, so that a FIR can read a full
            // window in one run without wrapping.
            c.mainRing[i][c.ringPos] = c.mainRing[i][c.ringPos + c.ringLen] = u;
        }
        if (keyOn) {
            for (int i = 0; i < nk; ++i) {
                // The internal key starts from the program. With an external key this value is
                // replaced, by the left key if there is no right one and by silence if there is
                // neither.
                double kx = x[i];
                if (c.key.ext) {
                    const float* src = i == 0 ? c.keyL : (c.keyR != nullptr ? c.keyR : c.keyL);
                    kx = src != nullptr ? finite0(src[j]) : 0.0;
                }
                if (c.key.scHz > 0.0)
                    kx = c.keyHp[i].step(kx);
                if (c.key.punch) {
                    // Three shelves in a row per channel: channel 0 uses entries 0 to 2, channel 1
                    // entries 3 to 5. The factor after them lowers the level by about 11.4 dB.
                    for (int s = 0; s < 3; ++s)
                        kx = c.punchShelf[3 * i + s].step(kx);
                    kx *= 0.2692465;
                }
                // The input gain applies to the key as well, so the input knob drives the detector
                // the same way with either source.
                kx = c.hpKey[i].step(kx) * c.inGain * c.keyGain;
                c.keyRing[i][c.ringPos] = c.keyRing[i][c.ringPos + c.ringLen] = kx;
            }
        }
        // Zeroed because an absent channel is not filled in; its rectified value of 0 then cannot
        // win the maximum taken by the detector.
        double U[4][2] = {}, K[4][2] = {};
        c.upAll(c.mainRing, nch, U);
        if (keyOn)
            c.upAll(c.keyRing, nk, K);

        // The loop moves osPos on, but decimate needs the position of the first sub-sample of this
        // input sample.
        const int pFirst = c.osPos;
        for (int r = 0; r < c.os; ++r) {
            // Interpolation spreads the signal over os sub-samples; multiplying by os restores its
            // level.
            const double m[2] = {U[r][0] * c.os, U[r][1] * c.os};
            // The louder channel drives one shared detector. Equal channels therefore give the
            // same value as a single one, on which the one-channel comparison rests.
            const double dMain = c.detGain * max(rect(m[0]), rect(m[1]));
            double det = dMain;
            if (c.keyBlend > 0.0) {
                const double dKey = c.detGain * max(rect(K[r][0] * c.os), rect(K[r][1] * c.os));
                // At full blend the key value is taken as it is, so no rounding from the program
                // detector gets in.
                det = c.keyBlend >= 1.0 ? dKey : dMain + c.keyBlend * (dKey - dMain);
            }
            // The control voltage before this step: resting value, main charge vc and the share
            // added by z. The detector below uses the gain at this voltage, which makes it a
            // feedback loop with the previous state.
            const double v0 = c.idleV + c.vc + c.zInV * c.z;
            const double P = 1.0 / (1.0 + c.zFeed * c.z);
            const double pf = at(c.preFadeTab, v0);
            double g0, slope0;
            c.law(v0, g0, slope0);
            const double a3 = pf * c.preSatC;
            double mp[2] = {0.0, 0.0};
            // Adds a square term to each channel, faded by f as the level grows. Below q = 1e-4
            // the fade is taken as 1 and the powers are skipped.
            for (int i = 0; i < nch; ++i) {
                double f = 1.0;
                const double q = std::fabs(m[i]) * c.preSatInvU;
                if (c.preSatOn && q > 1e-4)
                    f = std::pow(1.0 + std::pow(q, c.preSatExp), -c.preSatInvM);
                mp[i] = m[i] + f * a3 * m[i] * m[i];
            }
            const double fb = det * g0;
            // A rise coefficient of 1 or more means an instant peak: the old value decays and the
            // new one replaces it if larger. Otherwise the peak follows with separate rise and
            // fall rates.
            if (c.pkRiseC >= 1.0)
                c.peak = max(c.peak * (1.0 - c.pkFallC), fb);
            else
                c.peak += (fb - c.peak) * (fb > c.peak ? c.pkRiseC : c.pkFallC);
            const double vt = c.tableIdle + c.kapV * (c.idleV + c.vc - c.tableIdle);
            // How far the fed-back signal exceeds the threshold, which itself rises with the
            // voltage through vt. Charging takes place only when this is positive.
            double hd = (fb - P * (c.thrA + vt / c.thrInvB)) * c.thrInvB;
            double slopeA = slope0;
            bool attack = true;
            // While the voltage is below tableIdle, the peak charges vc at gapRate and the normal
            // attack is skipped.
            if (c.gapRate > 0.0 && c.idleV + c.vc < c.tableIdle) {
                // Position between the resting gain (0) and unity gain (1), used to slide the
                // threshold from gapT to gapT2.
                const double q = clampD((c.fillNow - g0) / (c.fillNow - 1.0), 0.0, 1.0);
                const double gapThr = (k.gapT + q * (k.gapT2 - k.gapT)) * P / (1.0 + k.zGapAll * c.zFeed * c.z);
                c.vc += c.gapRate * max(c.peak - gapThr, 0.0);
                if (c.idleV + c.vc <= c.tableIdle) {
                    attack = false;
                } else {
                    // The gap was crossed within this step: stop exactly at its upper edge, then
                    // recompute gain, slope and overdrive there so that the attack starts from the
                    // right voltage.
                    c.vc = c.tableIdle - c.idleV;
                    double g1;
                    c.law(c.tableIdle + c.zInV * c.z, g1, slopeA);
                    hd = (det * g1 - P * (c.thrA + c.tableIdle / c.thrInvB)) * c.thrInvB;
                }
            }
            if (attack && hd > 0.0) {
                const double R = c.modeVt, W = c.elemW, rho = W / R;
                // First guess for ap in ap = W * (exp((hd - ap) / R) - 1). Large overdrive uses
                // the logarithmic form, small overdrive the linear one: with rho = 1 the guess is
                // hd / 2.
                double ap = hd > 4.0 * R ? max(hd - R * std::log(hd / W + 1.0), 0.0) : hd * rho / (rho + 1.0);
                double e = 1.0;
                // Three Newton steps refine the guess. The exponent is capped at 40 so that exp
                // cannot overflow, and ap is kept from going negative.
                for (int it = 0; it < 3; ++it) {
                    e = std::exp(min((hd - ap) / R, 40.0));
                    ap = max(0.0, ap - (ap - (e - 1.0) * W) / (rho * e + 1.0));
                }
                // kappa is the slope of ap against hd at the solution, needed for the implicit
                // step below.
                const double kappa = rho * e / (rho * e + 1.0);
                const double beta = 1.0 / (1.0 + c.rInv * ap);
                // The divisor allows for the charge raising the threshold and lowering the gain
                // within the same step, so a fast attack does not overshoot. A positive slope is
                // dropped by the min, as it would work against that damping.
                c.vc +=
                    ap * c.attackRate * beta
                    / (1.0 + (c.kapV * P - det * c.thrInvB * min(0.0, slopeA)) * kappa * beta * beta * c.attackRate);
            }
            // The rail limits the total voltage, and the excess is taken from vc alone, leaving z
            // as it is.
            if (c.idleV + c.vc + c.zInV * c.z > c.rail)
                c.vc = c.rail - c.idleV - c.zInV * c.z;
            // b divides the release rate, so the slow memories change how fast vc lets go; the
            // all-buttons mode uses z and s2, the others z.
            const double b = c.allMode ? 1.0 + k.kRsAll * c.zFeed * c.z + k.kRzAll * c.s2 : 1.0 + k.kRz * c.z;
            // Both terms use vc from before this statement, and slowX then follows the new vc.
            // Swapping the two would give a different result.
            c.vc = c.vc - (c.releaseCoef / b) * c.vc - c.xRate * (c.vc - c.slowX);
            if (c.xRate > 0.0)
                c.slowX += c.yRate * (c.vc - c.slowX);
            const double w = max(c.idleV + c.vc - c.tableIdle, 0.0);
            if (c.allMode) {
                // In the all-buttons mode the slow memory is fed by the louder program channel
                // after the square term, not by the charge.
                const double p = max(std::fabs(mp[0]), std::fabs(mp[1]));
                const double d = max(p - k.zThrAll, 0.0) / k.zSatAll;
                const double a = d == 0.0 ? 0.0 : std::pow(d, k.zPowAll);
                c.s1 += (a - c.s1) * (a > c.s1 ? c.s1RiseC : c.s1FallC);
                // Saturates below 1 for growing s1: 1 gives 0.5 and 3 gives 0.75.
                const double Y = c.s1 / (c.s1 + 1.0);
                c.z += (Y - c.z) * (Y > c.z ? c.zUpC : c.zDnC);
                const double w2 = w / (k.zrSatAll + w);
                c.s2 += (w2 - c.s2) * (w2 > c.s2 ? c.s2RiseC : c.s2FallC);
            } else {
                // An inverse saturation of 0 means a plain linear drive; otherwise the drive
                // levels off as w grows.
                const double target = c.zSatInv == 0.0 ? w * c.zDrive : w * c.zDrive / (w * c.zSatInv + 1.0);
                c.z += (target - c.z) * c.zRate;
            }
            double v = c.idleV + c.vc + c.zInV * c.z;
            // A second check is needed because z has changed since the first one and can push the
            // total past the rail.
            if (v > c.rail) {
                c.vc = c.rail - c.idleV - c.zInV * c.z;
                v = c.rail;
            }
            const double g = at(c.gainTab, v), fd = at(c.fadeTab, v);
            c.gainNow = g;
            // Share of the clipped signal: 0 while the gain is at or above clipGate, growing to 1
            // as the gain falls.
            const double cl = c.clipOn ? clampD((c.clipGate - g) * c.clipInvSpan, 0.0, 1.0) : 0.0;
            const double Wd = c.fillNow / g, Q = 4.0 * (Wd - 1.0);
            const double ca = c.evenBase + (1.0 - c.evenBase) * clampD((g - 1.0) / (c.fillNow - 1.0), 0.0, 1.0);
            const double grow = 1.0 + (1.0 - fd) * k.capGrow;
            const double upper = sh[8] * c.normX * grow, lower = -sh[9] * c.normX * grow;
            const double fX = fd * c.normX;
            for (int i = 0; i < nch; ++i) {
                // With quadC at 0 this is gain times signal, otherwise the root of a quadratic. At
                // g equal to fillNow, Wd is 1 and Q is 0, and the root form also gives g * mp. The
                // max keeps the square root from a negative argument.
                double y = c.quadC == 0.0
                               ? g * mp[i]
                               : 2.0 * c.fillNow * mp[i] / (Wd + std::sqrt(max(0.0, Wd * Wd + c.quadC * Q * mp[i])));
                const double a = std::fabs(y) * c.clipInvT;
                if (cl > 0.0 && a > 0.001)
                    y += cl * (y * std::pow(1.0 + std::pow(a, c.clipExp), -c.clipInvN) - y);
                // The shaper argument is limited to the range from -sh[7] to sh[6], since a
                // polynomial of this order grows quickly outside it.
                const double Y = clampD(y / c.normX, -sh[7], sh[6]);
                // Adds powers 2 to 7 of Y. The even ones carry the extra weight ca, which depends
                // on the gain; the odd ones do not.
                double out = y
                             + fX * Y * Y
                                   * (ca * (sh[0] + sh[2] * Y * Y + sh[4] * std::pow(Y, 4))
                                      + Y * (sh[1] + sh[3] * Y * Y + sh[5] * std::pow(Y, 4)));
                // The output limits widen as fd falls: by a factor of 1 at fd = 1, and 1 + capGrow
                // at fd = 0.
                out = clampD(out, lower, upper);
                c.osRing[i][c.osPos] = c.osRing[i][c.osPos + osLen] = out;
            }
            c.osPos = (c.osPos + 1) % osLen;
        }
        if (c.trace != nullptr)
            c.trace[j] = float(c.gainNow);
        double h = 0.0;
        if (hfOn) {
            const double ratio = c.gainNow / gIdle;
            // Reduction in dB as a positive number. A ratio too small for a useful logarithm
            // counts as 240 dB, the value at 1e-12.
            c.hfHist[c.ringPos] = ratio > 1e-12 ? max(0.0, -20.0 * std::log10(ratio)) : 240.0;
            // Looks back half the latency, 43 samples at 48 kHz, to the gain applied to the audio
            // that now leaves the output FIR.
            int back = c.ringPos - c.latency / 2;
            if (back < 0)
                back += c.ringLen;
            const double n = c.hfHist[back];
            if (n > 0.0) {
                double depth = 4.087;
                // The search loop has no bound of its own, so this test has to keep n within the
                // table; from 29.09 dB on, the depth stays at 4.087.
                if (n < 29.09) {
                    int t = 1;
                    while (n > Comp::hfDepthG[t])
                        ++t;
                    depth = Comp::hfDepthD[t - 1]
                            + (n - Comp::hfDepthG[t - 1]) / (Comp::hfDepthG[t] - Comp::hfDepthG[t - 1])
                                  * (Comp::hfDepthD[t] - Comp::hfDepthD[t - 1]);
                }
                // Turns the depth into the share of high-passed signal to add: 4.087 dB is a
                // factor of 1.60, so h is 0.60 at full blend.
                h = c.hfBlend * (std::pow(10.0, depth / 20.0) - 1.0);
            }
        }
        for (int i = 0; i < nch; ++i) {
            double o = c.hpOut[i].step(c.decimate(c.osRing[i], pFirst)) * c.outGain;
            // The filter runs whenever the makeup is on, even with h at 0, so its state is current
            // when reduction sets in.
            if (hfOn)
                o += c.hfHp[i].step(o) * h;
            // dryPos holds the sample just stored, so going back by the latency lines the dry
            // signal up with the processed one.
            int di = c.dryPos - c.latency;
            if (di < 0)
                di += dryLen;
            float d = c.dryRing[i][di];
            // Skipped at unity, and the mix below takes one side alone at either end of the ramp,
            // so bypass returns the input bits unchanged.
            if (c.dryGain != 1.0)
                d = float(d * c.dryGain);
            const double out = c.activeRamp >= 1.0   ? o
                               : c.activeRamp <= 0.0 ? double(d)
                                                     : o * c.activeRamp + d * (1.0 - c.activeRamp);
            io[i][j] = float(out);
        }
        // The rings advance after all reads and writes of this sample, which count from the same
        // positions.
        c.ringPos = (c.ringPos + 1) % c.ringLen;
        c.dryPos = (c.dryPos + 1) % dryLen;
    }
    // One sum tests all these states together: a NaN or infinity in any of them makes it
    // non-finite. The model then restarts instead of staying broken for good.
    const double sum = c.vc + c.z + c.s1 + c.s2 + c.slowX + c.peak + c.hpIn[0].z1 + c.hpIn[0].z2 + c.hpIn[1].z1
                       + c.hpIn[1].z2 + c.hpOut[0].z1 + c.hpOut[0].z2 + c.hpOut[1].z1 + c.hpOut[1].z2;
    if (!std::isfinite(sum))
        c.reset();
}

// One setup for the comparison. The level comes last and has a default, so that just the unusually
// loud or quiet cases need to name it.
struct RefCase {
    const char* name;
    double fs;
    int ratio;
    bool stereo;
    double input;  // input knob: drives the cell into heavy compression
    mx4::Comp::KeyParams key;
    bool extKey;  // feed keyL/keyR
    bool hf;
    bool track;
    double level = 0.9;  // program peak level
};

}  // namespace

// The optimised cell (cached table positions, reciprocals, series and integer powers,
// vectorised FIRs) computes what the plain formulas compute, within rounding, in every mode
// and with every optional path switched on, through parameter changes and a mode change
// across the all-buttons boundary.
TEST(Comp, FastCellFollowsThePlainFormulas) {
    using KP = mx4::Comp::KeyParams;
    // The first three key values are scHz, punch and ext. The flags after the key are extKey, hf
    // and track, in that order.
    const RefCase cases[] = {
        {"4:1 stereo", 48000, 0, true, 0.6, KP{}, false, false, false},
        {"8:1 mono", 48000, 1, false, 0.7, KP{}, false, false, false},
        {"12:1 stereo 96k", 96000, 2, true, 0.8, KP{}, false, true, false},
        {"20:1 stereo 192k", 192000, 3, true, 1.0, KP{}, false, false, false},
        {"all stereo", 48000, 4, true, 0.6, KP{}, false, false, false},
        {"all mono hot", 44100, 4, false, 1.0, KP{}, false, true, false},
        {"key scf punch", 48000, 0, true, 0.7, KP{150.0, true, false, 0.0}, false, true, false},
        {"ext key mono two", 48000, 4, false, 0.7, KP{0.0, false, true, 6.0}, true, false, false},
        {"track 48k", 48000, 1, true, 0.8, KP{}, false, true, true},
        {"4:1 on the rail", 48000, 0, true, 1.0, KP{}, false, true, false, 40.0},
        {"all near its knee", 48000, 4, true, 0.3, KP{}, false, false, false, 0.3},
        {"all on the rail", 48000, 4, false, 1.0, KP{}, false, false, false, 60.0},
    };
    // Both FIR kernels: the portable one everywhere, the wide one where the processor has it.
    for (const bool wide : {false, true}) {
        if (wide && !Comp::wideFirAvailable())
            continue;
        SCOPED_TRACE(wide ? "wide FIR kernel" : "portable FIR kernel");
        for (const RefCase& rc : cases) {
            SCOPED_TRACE(rc.name);
            auto fast = std::make_unique<Comp>();
            auto ref = std::make_unique<Comp>();
            // Both models get the same setup in the same order; the FIR choice below applies to
            // the fast one alone.
            for (Comp* c : {fast.get(), ref.get()}) {
                c->trackMode = rc.track;
                c->params.ratio = rc.ratio;
                c->params.input = rc.input;
                c->params.attack = 0.8;
                c->params.release = 0.9;
                c->prepare(rc.fs);
                c->setKey(rc.key);
                c->hfTarget = c->hfBlend = rc.hf ? 1.0 : 0.0;
            }
            fast->useWideFir(wide);
            const int n = 3000;
            std::vector<float> inL = enginetest::program(n, rc.fs, 3, rc.level);
            std::vector<float> inR = enginetest::program(n, rc.fs, 7, 0.8 * rc.level);
            std::vector<float> keyL = enginetest::sine(n, rc.fs, 220.0, 0.8);
            std::vector<float> keyR = enginetest::sine(n, rc.fs, 330.0, 0.5);
            // A NaN in the input has to be treated the same way by both, and must not upset either
            // state.
            inL[100] = std::numeric_limits<float>::quiet_NaN();
            std::vector<float> fl = inL, fr = inR, rl = inL, rr = inR;
            std::vector<float> ft(n), rt(n);
            double maxVcDiff = 0.0, maxOutDiff = 0.0, maxOut = 0.0;
            int pos = 0, block = 0;
            while (pos < n) {
                // Blocks of 61, 158 and 255 samples in turn, so the changes at blocks 6 and 12
                // fall at samples 948 and 1896.
                const int len = std::min(n - pos, 61 + 97 * (block % 3));
                if (block == 6 || block == 12) {
                    // Knob and mode changes while running (ramps, carry-over across modes).
                    mx4::Params p = fast->params;
                    p.attack = block == 6 ? 0.3 : 0.95;
                    p.release = block == 6 ? 0.2 : 0.7;
                    p.input = rc.input - 0.1;
                    // Crosses the all-buttons boundary in either direction: ratio 4 goes to 1 and
                    // the others go to 4, then block 12 returns to the original ratio while bypass
                    // fades in.
                    p.ratio = block == 6 ? (rc.ratio == 4 ? 1 : 4) : rc.ratio;
                    p.active = block != 12;
                    fast->setParams(p);
                    ref->setParams(p);
                }
                // The key pointers belong to the block about to run and have to move with it, like
                // the trace.
                for (Comp* c : {fast.get(), ref.get()}) {
                    c->keyL = rc.extKey ? keyL.data() + pos : nullptr;
                    c->keyR = rc.extKey ? keyR.data() + pos : nullptr;
                }
                fast->trace = ft.data() + pos;
                ref->trace = rt.data() + pos;
                fast->process(fl.data() + pos, rc.stereo ? fr.data() + pos : nullptr, len);
                referenceProcess(*ref, rl.data() + pos, rc.stereo ? rr.data() + pos : nullptr, len);
                maxVcDiff = std::max(maxVcDiff, std::fabs(fast->vc - ref->vc));
                ASSERT_NEAR(fast->z, ref->z, 1e-9);
                // The tolerance grows with s1, which has no upper limit of its own and can become
                // large on loud input.
                ASSERT_NEAR(fast->s1, ref->s1, 1e-9 * (1.0 + std::fabs(ref->s1)));
                ASSERT_NEAR(fast->s2, ref->s2, 1e-9);
                ASSERT_NEAR(fast->peak, ref->peak, 1e-9);
                ASSERT_NEAR(fast->slowX, ref->slowX, 1e-9);
                pos += len;
                ++block;
            }
            for (int i = 0; i < n; ++i) {
                maxOutDiff = std::max({maxOutDiff, std::fabs(double(fl[i]) - rl[i]), std::fabs(double(fr[i]) - rr[i])});
                maxOut = std::max(maxOut, std::fabs(double(rl[i])));
                // The traces are float, so their tolerance is wider than the one for vc, which is
                // kept in double.
                ASSERT_NEAR(ft[i], rt[i], 1e-6) << i;
            }
            EXPECT_LT(maxVcDiff, 1e-12);
            EXPECT_LT(maxOutDiff, 1e-6) << "largest output " << maxOut;
            EXPECT_GT(maxOut, 0.05);
            // The cell really compressed (the comparison covers the attack path).
            EXPECT_LT(*std::min_element(rt.begin(), rt.end()), 0.9 * rt[0]);
        }
    }
}

// Release changes between blocks while the slow memory runs (no mode change, so nothing
// restarts it): the cell follows the plain formulas from the first sub-sample after each
// change, in one- and two-channel calls, including a block of one sample.
TEST(Comp, ReleaseChangesWhileTheSlowMemoryRunsFollowThePlainFormulas) {
    for (const int ratio : {0, 2}) {
        SCOPED_TRACE(ratio);
        auto fast = prepared(48000.0, false, ratio), ref = prepared(48000.0, false, ratio);
        const int n = 4000;
        std::vector<float> fl = enginetest::program(n, 48000.0, 5, 1.0), fr = enginetest::program(n, 48000.0, 6, 0.7);
        std::vector<float> rl = fl, rr = fr;
        // Six blocks, one for each release value; the second is the single sample from 900 to 901.
        const int cuts[] = {0, 900, 901, 1700, 2600, 3300, n};
        const double releases[] = {0.9, 0.1, 0.6, 0.0, 1.0, 0.3};
        bool zRan = false;
        for (int k = 0; k + 1 < 7; ++k) {
            mx4::Params p = fast->params;
            p.input = 0.6;
            p.release = releases[k];
            fast->setParams(p);
            ref->setParams(p);
            const int pos = cuts[k], len = cuts[k + 1] - cuts[k];
            // Even blocks run in stereo and odd ones in mono, so the right channel's states pause
            // and resume between changes.
            float* right = k % 2 == 0 ? fr.data() + pos : nullptr;
            fast->process(fl.data() + pos, right, len);
            referenceProcess(*ref, rl.data() + pos, k % 2 == 0 ? rr.data() + pos : nullptr, len);
            // Records that z was really charged at the end of some block; otherwise the test could
            // pass without the memory it is about.
            zRan = zRan || ref->z > 1e-6;
            ASSERT_NEAR(fast->vc, ref->vc, 1e-12) << k;
            ASSERT_NEAR(fast->z, ref->z, 1e-9) << k;
        }
        EXPECT_TRUE(zRan);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(fl[i], rl[i], 1e-6) << i;
    }
}
