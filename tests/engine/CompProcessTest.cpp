#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Comp.h"
#include "EngineSignals.h"

namespace {

using mx4::Comp;

std::unique_ptr<Comp> prepared(double fs, bool track = false, int ratio = 0) {
    auto c = std::make_unique<Comp>();
    c->trackMode = track;
    c->params.ratio = ratio;
    c->prepare(fs);
    return c;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double s = 0.0;
    for (std::size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

}  // namespace

TEST(Comp, SilenceFromRestStaysAtRest) {
    for (int ratio : {0, 4}) {
        auto c = prepared(48000.0, false, ratio);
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
        EXPECT_NEAR(rest, ratio == 4 ? c->fillAll : 1.0, 1e-5);
    }
}

TEST(Comp, SoftBypassIsInputDelayedByLatency) {
    struct Case {
        double fs;
        bool track;
        int latency;
    };
    for (const Case& k : {Case{44100, false, 86}, Case{48000, false, 86}, Case{96000, false, 86},
                          Case{192000, false, 120}, Case{48000, true, 4}, Case{96000, true, 7},
                          Case{192000, true, 13}}) {
        SCOPED_TRACE(k.fs);
        SCOPED_TRACE(k.track);
        auto c = prepared(k.fs, k.track);
        mx4::Params p;
        p.active = false;
        c->setParams(p);
        c->reset();
        ASSERT_EQ(c->latency, k.latency);
        const int n = 600;
        std::vector<float> in = enginetest::program(n, k.fs), inR = enginetest::program(n, k.fs, 7);
        in[300] = std::numeric_limits<float>::quiet_NaN();
        inR[301] = std::numeric_limits<float>::infinity();
        std::vector<float> l = in, r = inR;
        c->process(l.data(), r.data(), n);
        for (int j = 0; j < n; ++j) {
            const int src = j - k.latency;
            float wantL = src < 0 ? 0.0f : in[static_cast<std::size_t>(src)];
            float wantR = src < 0 ? 0.0f : inR[static_cast<std::size_t>(src)];
            if (!std::isfinite(wantL)) wantL = 0.0f;
            if (!std::isfinite(wantR)) wantR = 0.0f;
            ASSERT_EQ(l[static_cast<std::size_t>(j)], wantL) << j;
            ASSERT_EQ(r[static_cast<std::size_t>(j)], wantR) << j;
        }
    }
}

TEST(Comp, ClickBelowThresholdPeaksAtLatency) {
    for (double fs : {48000.0, 192000.0}) {
        auto c = prepared(fs);
        std::vector<float> x(400, 0.0f);
        x[10] = 0.01f;
        c->process(x.data(), nullptr, 400);
        std::size_t best = 0;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
        EXPECT_EQ(static_cast<int>(best), 10 + c->latency) << fs;
    }
}

TEST(Comp, SmallSignalGainAtDefaultKnobs) {
    // Far below the threshold the cell sits at rest: input gain times output gain.
    auto c = prepared(48000.0);
    std::vector<float> x = enginetest::sine(48000, 48000.0, 1000.0, 0.003);
    const std::vector<float> in = x;
    c->process(x.data(), nullptr, static_cast<int>(x.size()));
    const double gainDb = 20.0 * std::log10(rms(x, 24000, 48000) / rms(in, 24000 - 86, 48000 - 86));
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
        EXPECT_LT(c->reductionDb(), -10.0);
    }
}

TEST(Comp, OneChannelEqualsTwoEqualChannels) {
    // The gain computer of a one-channel model must be bit-identical to that of a two-channel
    // model fed the same signal on both sides: the stereo hand-overs rely on it.
    for (int ratio : {0, 4}) {
        auto mono = prepared(48000.0, false, ratio), stereo = prepared(48000.0, false, ratio);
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

TEST(Comp, RampsLandExactlyOnTheirLength) {
    // 5 ms at 48 kHz is 240 samples; 50 ms is 2400.
    auto c = prepared(48000.0);
    std::vector<float> x(4000, 0.0f);
    c->process(x.data(), nullptr, 1);  // running
    mx4::Params p;
    p.active = false;
    c->setParams(p);
    c->process(x.data(), nullptr, 239);
    EXPECT_GT(c->activeRamp, 0.0);
    c->process(x.data(), nullptr, 1);
    EXPECT_EQ(c->activeRamp, 0.0);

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
    EXPECT_NE(c->inGain, c->inTarget);
    c->process(x.data(), nullptr, 1);
    EXPECT_EQ(c->inGain, c->inTarget);
}

TEST(Comp, HfMakeupAddsNothingWithoutReduction) {
    auto plain = prepared(48000.0), hf = prepared(48000.0);
    hf->hfTarget = hf->hfBlend = 1.0;
    std::vector<float> a = enginetest::sine(2000, 48000.0, 5000.0, 0.003), b = a;
    plain->process(a.data(), nullptr, 2000);
    hf->process(b.data(), nullptr, 2000);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST(Comp, UnpreparedOrRefusedRateWritesSilence) {
    for (double fs : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        Comp c;
        if (fs != 0.0) c.prepare(fs);
        std::vector<float> l(100, 0.5f), r(100, 0.5f), trace(100, -1.0f);
        c.trace = trace.data();
        c.process(l.data(), r.data(), 100);
        c.process(nullptr, nullptr, 100);
        c.process(l.data(), nullptr, -5);
        for (float v : l) ASSERT_EQ(v, 0.0f);
        for (float v : r) ASSERT_EQ(v, 0.0f);
        for (float v : trace) ASSERT_TRUE(std::isfinite(v));
    }
}
