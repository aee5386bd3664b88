// The switch between the normal and the track engine. While bypassed with a steady input of
// 1.0, either engine outputs exactly 1.0 (its latency-aligned dry signal), so the output
// of a switch is the switch's own gain sequence.
#include <cmath>
#include <vector>

#include "ProcessorFixture.h"

namespace {

float rise(int k, int len) {
    return 0.5f - 0.5f * std::cos(3.1415927f * static_cast<float>(k) / static_cast<float>(len));
}

// Gains of a complete switch: fade-out, mute, fade-in, then steady.
std::vector<float> switchGains(int fade, int mute, int total) {
    std::vector<float> g;
    for (int k = 1; k <= fade; ++k)
        g.push_back(1.0f - rise(k, fade));
    for (int k = 0; k < mute; ++k)
        g.push_back(0.0f);
    for (int k = 1; k <= fade; ++k)
        g.push_back(rise(k, fade));
    while (static_cast<int>(g.size()) < total)
        g.push_back(1.0f);
    return g;
}

struct Bypassed {
    GravlinProcessor p;
    explicit Bypassed(double fs, int maxBlock = 4096) {
        setParam(p, "bypass", 1);
        p.prepareToPlay(fs, maxBlock);
        std::vector<float> out;
        run(1024, 64, out);  // fill every dry line with the steady input
    }
    // Runs `total` samples of 1.0 in blocks of `block`, appending the left output.
    void run(int total, int block, std::vector<float>& out) {
        juce::AudioBuffer<float> buf(2, total);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buf.getWritePointer(c), 1.0f, total);
        runBlocks(p, buf, block);
        for (int i = 0; i < total; ++i) {
            ASSERT_EQ(buf.getSample(0, i), buf.getSample(1, i));
            out.push_back(buf.getSample(0, i));
        }
    }
};

}  // namespace

class EngineSwitchBlocks : public ::testing::TestWithParam<std::tuple<double, int>> {};

TEST_P(EngineSwitchBlocks, GainSequenceIsTheSameForEveryBlockSize) {
    const auto [fs, block] = GetParam();
    Bypassed b(fs);
    const int fade = T::switchFadeLen(b.p);
    EXPECT_EQ(fade, fs == 48000.0 ? 240 : 221);  // 5 ms, halves away from zero

    setParam(b.p, "track", 1);
    EXPECT_EQ(b.p.getLatencySamples(), 4);
    std::vector<float> out;
    b.run(1000, block, out);
    const auto expected = switchGains(fade, 86, 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]) << "sample " << i;
    EXPECT_TRUE(T::onTrack(b.p));
    EXPECT_EQ(T::switchState(b.p), 0);

    // And back to the normal engine the same way.
    setParam(b.p, "track", 0);
    EXPECT_EQ(b.p.getLatencySamples(), 86);
    out.clear();
    b.run(1000, block, out);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]) << "sample " << i;
    EXPECT_FALSE(T::onTrack(b.p));
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineSwitchBlocks,
                         ::testing::Combine(::testing::Values(48000.0, 44100.0),
                                            ::testing::Values(1, 7, 64, 127, 512, 4096)));

TEST(EngineSwitch, ReversalDuringFadeInFadesOutFromTheGainReached) {
    Bypassed b(48000.0);
    setParam(b.p, "track", 1);
    std::vector<float> out;
    b.run(240 + 86 + 100, 2, out);  // 100 samples into the fade-in
    setParam(b.p, "track", 0);
    b.run(1000, 2, out);

    std::vector<float> expected = switchGains(240, 86, 0);
    expected.resize(240 + 86 + 100);
    for (int k = 141; k <= 240; ++k)  // fade-out resumes at 240 - 100
        expected.push_back(1.0f - rise(k, 240));
    const auto tail = switchGains(0, 86, 0);
    expected.insert(expected.end(), 86, 0.0f);
    for (int k = 1; k <= 240; ++k)
        expected.push_back(rise(k, 240));
    expected.resize(out.size(), 1.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], expected[i]) << "sample " << i;
    EXPECT_FALSE(T::onTrack(b.p));
    (void) tail;
}

TEST(EngineSwitch, FlipBackDuringFadeOutCompletesAndRestartsTheSameEngine) {
    Bypassed b(48000.0);
    setParam(b.p, "track", 1);
    std::vector<float> out;
    b.run(100, 100, out);
    setParam(b.p, "track", 0);
    b.run(900, 100, out);
    // The fade-out completes, the normal engine is activated afresh (its state cleared), then
    // muted and faded in. Its dry line restarts empty, so the output after the mute is the
    // fade-in gain times a dry signal that is 0 for the engine latency.
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], 1.0f - rise(i + 1, 240)) << i;
    for (int i = 240; i < 326; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
    EXPECT_FALSE(T::onTrack(b.p));
    EXPECT_EQ(out.back(), 1.0f);
}

TEST(EngineSwitch, ResetWhileSwitchingAlignsAtOnceWithoutFade) {
    Bypassed b(48000.0);
    setParam(b.p, "track", 1);
    std::vector<float> out;
    b.run(100, 100, out);  // inside the fade-out
    ASSERT_EQ(T::switchState(b.p), 1);
    b.p.reset();
    b.p.reset();  // twice before the next block: one reset
    out.clear();
    b.run(300, 100, out);
    EXPECT_TRUE(T::onTrack(b.p));
    EXPECT_EQ(T::switchState(b.p), 0);
    // The track engine starts cleared: its 4 samples of latency are silent, then 1.0.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out[static_cast<std::size_t>(i)], i < 4 ? 0.0f : 1.0f) << i;
}

TEST(EngineSwitch, FirstBlockAlignsWithoutFade) {
    GravlinProcessor p;
    setParam(p, "bypass", 1);
    p.prepareToPlay(48000.0, 512);
    setParam(p, "track", 1);  // changed between preparation and the first block
    juce::AudioBuffer<float> buf(2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buf.getWritePointer(c), 1.0f, 512);
    runBlocks(p, buf, 512);
    EXPECT_TRUE(T::onTrack(p));
    EXPECT_EQ(T::switchState(p), 0);
    EXPECT_EQ(buf.getSample(0, 3), 0.0f);
    EXPECT_EQ(buf.getSample(0, 4), 1.0f);
}

TEST(EngineSwitch, ActivationHandsOverTheNewestDryHistoryAndRamps) {
    // Bypassed with a ramp input, so every dry sample is distinct. Stop right after the
    // fade-out, where the new engine has just been activated.
    GravlinProcessor p;
    setParam(p, "bypass", 1);
    setParam(p, "mix", 60.0f);
    p.prepareToPlay(48000.0, 512);
    long t = 0;
    const auto feed = [&](int n) {
        juce::AudioBuffer<float> buf(2, n);
        for (int i = 0; i < n; ++i, ++t) {
            buf.setSample(0, i, 1e-4f * static_cast<float>(t % 5000));
            buf.setSample(1, i, -2e-4f * static_cast<float>(t % 3000));
        }
        runBlocks(p, buf, n);
    };
    const auto input = [](long at, int ch) {
        return ch == 0 ? 1e-4f * static_cast<float>(at % 5000) : -2e-4f * static_cast<float>(at % 3000);
    };
    feed(1000);

    for (const bool toTrack : {true, false}) {
        SCOPED_TRACE(toTrack ? "to track" : "to normal");
        const auto& from = T::engine(p, !toTrack);
        setParam(p, "track", toTrack ? 1.0f : 0.0f);
        const double mixCur = from.mixCur, dryCur = from.dryCur, outCur = from.outCur, blend = from.trackBlend;
        feed(T::switchFadeLen(p));
        ASSERT_EQ(T::switchState(p), 2);
        ASSERT_EQ(T::onTrack(p), toTrack);
        const auto& to = T::engine(p, toTrack);
        EXPECT_EQ(to.mixCur, mixCur);
        EXPECT_EQ(to.dryCur, dryCur);
        EXPECT_EQ(to.outCur, outCur);
        EXPECT_EQ(to.trackBlend, blend);
        EXPECT_EQ(to.dryIdx, 0);
        EXPECT_EQ(to.trackIdx, 0);

        const int fromLen = from.trackLen > 0 ? from.trackLen : static_cast<int>(from.dryRingL.size());
        const int toLen = to.trackLen > 0 ? to.trackLen : static_cast<int>(to.dryRingL.size());
        const int k = std::min(fromLen, toLen);
        ASSERT_GT(k, 1);
        for (int ch = 0; ch < 2; ++ch) {
            for (int j = 0; j < toLen; ++j) {
                // Sample j + 1 places before the write position: the newest input last.
                const float expected = j < k ? input(t - 1 - j, ch) : 0.0f;
                if (to.trackLen > 0) {
                    const auto& ring = ch == 0 ? to.trackRingL : to.trackRingR;
                    ASSERT_EQ(ring[static_cast<std::size_t>(toLen - 1 - j)], expected) << ch << ' ' << j;
                    ASSERT_EQ(ring[static_cast<std::size_t>(2 * toLen - 1 - j)], expected) << ch << ' ' << j;
                } else {
                    const auto& ring = ch == 0 ? to.dryRingL : to.dryRingR;
                    ASSERT_EQ(ring[static_cast<std::size_t>(toLen - 1 - j)], expected) << ch << ' ' << j;
                }
            }
        }
        feed(1000);  // mute, fade-in, steady
    }
}
