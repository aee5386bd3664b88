#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "EngineSignals.h"
#include "XfComp.h"

namespace {

using mx4x::XfComp;

std::unique_ptr<XfComp> prepared(double fs, int ratio = 0) {
    auto x = std::make_unique<XfComp>();
    mx4::Params p;
    p.ratio = ratio;
    x->setParams(p, false);
    x->prepare(fs, 256);
    return x;
}

mx4::Params withRatio(int ratio) {
    mx4::Params p;
    p.ratio = ratio;
    p.input = 0.45;  // compressing, so the modes sound different
    return p;
}

}  // namespace

TEST(XfComp, CrossfadeWaitsThenFollowsTheSmoothstep) {
    // Three models on the same stereo input: one crossfades 0 -> 2, one stays in mode 0 (what
    // the old-mode copy must reproduce), one switches at once (what the live model does).
    for (double fs : {48000.0, 192000.0}) {
        SCOPED_TRACE(fs);
        auto xf = prepared(fs), stay = prepared(fs), jump = prepared(fs);
        for (XfComp* x : {xf.get(), stay.get(), jump.get()})
            x->setParams(withRatio(0), true);
        const int n = 3000, change = 1000;
        const std::vector<float> inL = enginetest::program(n, fs, 2, 1.2), inR = enginetest::program(n, fs, 9, 1.2);
        std::vector<float> l[3] = {inL, inL, inL}, r[3] = {inR, inR, inR};
        std::vector<float> trace(n), traceJump(n);
        XfComp* xs[3] = {xf.get(), stay.get(), jump.get()};
        enginetest::inBlocks(n, 100, [&](int pos, int len) {
            if (pos == change) {
                xf->setParams(withRatio(2), true);
                jump->setParams(withRatio(2), false);
                EXPECT_EQ(jump->fadeLeft, 0);
            }
            xf->trace = trace.data() + pos;
            jump->trace = traceJump.data() + pos;
            for (int k = 0; k < 3; ++k)
                xs[k]->process(l[k].data() + pos, r[k].data() + pos, len);
        });
        const int wait = 2 * xf->live.firHalf + 2;
        const int len = xf->fadeLen;
        EXPECT_EQ(wait, fs < 60000 ? 88 : 122);
        EXPECT_EQ(len, static_cast<int>(std::lround(0.005 * fs)));
        for (int j = change; j < n; ++j) {
            const std::size_t s = static_cast<std::size_t>(j);
            const int k = j - change - wait + 1;  // position within the blend
            double w = 0.0;
            if (k >= len) {
                w = 1.0;
            } else if (k > 0) {
                const double x = double(k) / len;
                w = x * x * x * (x * (6.0 * x - 15.0) + 10.0);
            }
            const float wantL = static_cast<float>(w * l[2][s] + (1.0 - w) * l[1][s]);
            const float wantR = static_cast<float>(w * r[2][s] + (1.0 - w) * r[1][s]);
            ASSERT_EQ(l[0][s], wantL) << j;
            ASSERT_EQ(r[0][s], wantR) << j;
            ASSERT_EQ(trace[s], traceJump[s]) << j;  // the trace follows the live model only
        }
        // The modes do differ, and the weight before the blend is 0.
        EXPECT_NE(l[1][static_cast<std::size_t>(n - 1)], l[2][static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(xf->fadeLeft, 0);
    }
}

TEST(XfComp, WhenARatioChangeFadesAndWhenItSwitches) {
    auto x = prepared(48000.0);
    std::vector<float> buf(64, 0.1f);

    // Before the first block: switches at once.
    x->setParams(withRatio(3), true);
    EXPECT_EQ(x->fadeLeft, 0);
    EXPECT_EQ(mx4::ratioMode(x->live.params.ratio), 3);

    x->process(buf.data(), nullptr, 64);
    // 4, 5 and 7 are the same mode.
    x->setParams(withRatio(4), true);
    EXPECT_EQ(x->fadeLeft, 88 + 240);
    x->process(buf.data(), nullptr, 64);
    x->setParams(withRatio(5), true);
    x->setParams(withRatio(7), true);
    EXPECT_FALSE(x->pending);
    EXPECT_EQ(x->fadeLeft, 88 + 240 - 64);

    // An attack change during the fade reaches both models and starts nothing.
    mx4::Params p = withRatio(7);
    p.attack = 0.9;
    x->setParams(p, true);
    EXPECT_EQ(x->live.params.attack, 0.9);
    EXPECT_EQ(x->prev.params.attack, 0.9);
    EXPECT_EQ(mx4::ratioMode(x->prev.params.ratio), 3);
    EXPECT_FALSE(x->pending);

    // Fading not allowed: switches at once and cancels the crossfade.
    x->setParams(withRatio(1), false);
    EXPECT_EQ(x->fadeLeft, 0);
    EXPECT_EQ(x->live.params.ratio, 1);

    // n = 0 changes nothing but running.
    x->setParams(withRatio(2), true);
    const int left = x->fadeLeft;
    x->process(buf.data(), nullptr, 0);
    EXPECT_EQ(x->fadeLeft, left);
}

TEST(XfComp, QueuedChangeFollowsAndCanBeCancelled) {
    auto x = prepared(48000.0);
    std::vector<float> buf(400, 0.2f);
    x->setParams(withRatio(0), true);
    x->process(buf.data(), nullptr, 10);
    x->setParams(withRatio(2), true);  // 0 -> 2
    x->process(buf.data(), nullptr, 100);
    x->setParams(withRatio(3), true);  // queued
    EXPECT_TRUE(x->pending);
    EXPECT_EQ(mx4::ratioMode(x->live.params.ratio), 2);
    x->process(buf.data(), nullptr, 228);  // the first crossfade ends here
    EXPECT_FALSE(x->pending);
    EXPECT_EQ(x->fadeLeft, 328);  // 2 -> 3 starts at the next sample
    EXPECT_EQ(mx4::ratioMode(x->live.params.ratio), 3);
    EXPECT_EQ(mx4::ratioMode(x->prev.params.ratio), 2);

    x->process(buf.data(), nullptr, 50);
    x->setParams(withRatio(1), true);  // queued again ...
    EXPECT_TRUE(x->pending);
    x->setParams(withRatio(3), true);  // ... and cancelled by going back to the live mode
    EXPECT_FALSE(x->pending);

    // reset applies a queued set at once.
    x->setParams(withRatio(0), true);
    EXPECT_TRUE(x->pending);
    x->reset();
    EXPECT_EQ(x->fadeLeft, 0);
    EXPECT_FALSE(x->pending);
    EXPECT_EQ(mx4::ratioMode(x->live.params.ratio), 0);
}

TEST(XfComp, QueuedChangeSurvivesACrossfadeThatCannotRun) {
    // Without prepare there is no buffer for the old mode: the crossfade is dropped, but the
    // newest ratio must still reach the live model.
    XfComp x;
    std::vector<float> buf(16, 0.1f);
    x.process(buf.data(), nullptr, 16);
    x.setParams(withRatio(2), true);
    x.setParams(withRatio(3), true);
    ASSERT_TRUE(x.pending);
    x.process(buf.data(), nullptr, 16);
    EXPECT_FALSE(x.pending);
    EXPECT_EQ(x.fadeLeft, 0);
    EXPECT_EQ(mx4::ratioMode(x.params.ratio), 3);
    EXPECT_EQ(mx4::ratioMode(x.live.params.ratio), 3);
}
