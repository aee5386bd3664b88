#include <cmath>
#include <vector>

#include "LevelMatch.h"
#include "ProcessorFixture.h"

namespace {

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

struct Feeder {
    gravlin::LevelMatch m;
    long t = 0;
    std::vector<float> dryL = std::vector<float>(kBlock), dryR = std::vector<float>(kBlock);
    std::vector<float> wetL = std::vector<float>(kBlock), wetR = std::vector<float>(kBlock);

    Feeder() { m.prepare(kFs); }

    // One block of a 1 kHz sine (right channel a 440 Hz sine) at `amp`, the output at
    // `wetScale` times the input. Returns true when the block produced a result.
    bool block(float amp, float wetScale) {
        for (int i = 0; i < kBlock; ++i, ++t) {
            dryL[static_cast<std::size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * t / kFs));
            dryR[static_cast<std::size_t>(i)] = amp * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * t / kFs));
            wetL[static_cast<std::size_t>(i)] = wetScale * dryL[static_cast<std::size_t>(i)];
            wetR[static_cast<std::size_t>(i)] = wetScale * dryR[static_cast<std::size_t>(i)];
        }
        m.measureDry(dryL.data(), dryR.data(), kBlock);
        return m.measureWet(wetL.data(), wetR.data(), kBlock);
    }
};

}  // namespace

TEST(LevelMatch, KWeightingMatchesTheStandardAt48k) {
    gravlin::KWeighting k;
    k.setRate(48000.0);
    EXPECT_NEAR(k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR(k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR(k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR(k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR(k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_NEAR(k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR(k.highPass.a2, 0.99007225036621, 1e-9);
}

TEST(LevelMatch, StableAndRightAtAnySampleRate) {
    // Below ~3.4 kHz the shelf corner would sit above Nyquist; the result must still come.
    for (double fs : {1000.0, 2000.0, 3000.0, 8000.0, 44100.0, 192000.0}) {
        SCOPED_TRACE(fs);
        gravlin::LevelMatch m;
        m.prepare(fs);
        std::vector<float> dry(kBlock), wet(kBlock);
        long t = 0;
        bool result = false;
        for (int b = 0; b < 20000 && !result; ++b) {
            for (int i = 0; i < kBlock; ++i, ++t) {
                dry[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 0.05 * t));
                wet[static_cast<std::size_t>(i)] = 0.5f * dry[static_cast<std::size_t>(i)];
            }
            m.measureDry(dry.data(), dry.data(), kBlock);
            result = m.measureWet(wet.data(), wet.data(), kBlock);
        }
        ASSERT_TRUE(result);
        EXPECT_NEAR(m.heldMatchDb, -6.0206, 1e-3);
    }
}

TEST(LevelMatch, HalfAmplitudeGivesMinus6dBAfterFiveDiscardedAndFiveAveragedWindows) {
    Feeder f;
    EXPECT_EQ(f.m.winLen, 4800);
    int blocks = 0;
    bool result = false;
    while (!result && blocks < 1000) {
        result = f.block(0.5f, 0.5f);
        ++blocks;
        if (blocks % 10 != 0) {
            EXPECT_EQ(f.m.winCount, (blocks % 10) * kBlock);  // windows close at block ends: 5120
        }
    }
    EXPECT_EQ(blocks, 100);  // 5 discarded + 5 averaged windows of 10 blocks
    EXPECT_TRUE(f.m.haveMatch);
    EXPECT_NEAR(f.m.heldMatchDb, -6.0206, 1e-3);
    EXPECT_NEAR(f.m.dryGain(true), 0.5, 1e-4);
    EXPECT_EQ(f.m.dryGain(false), 1.0);
}

TEST(LevelMatch, QuietWindowsAreSkippedAndRestartsAverageAfresh) {
    Feeder f;
    for (int i = 0; i < 200; ++i)
        f.block(1e-4f, 0.5f);  // quiet: nothing counts, nothing discarded
    EXPECT_EQ(f.m.discardLeft, 5);
    EXPECT_EQ(f.m.meanCount, 0);
    EXPECT_FALSE(f.m.haveMatch);

    for (int i = 0; i < 100; ++i)
        f.block(0.5f, 0.5f);
    ASSERT_TRUE(f.m.haveMatch);

    // A restart: the old result holds through 5 discarded and 4 averaged windows, and the
    // 5th averaged window replaces it with the new ratio alone (first window weighs 1).
    f.m.restart();
    for (int i = 0; i < 90; ++i) {
        EXPECT_FALSE(f.block(0.5f, 1.0f));
        EXPECT_NEAR(f.m.heldMatchDb, -6.0206, 1e-3);
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(f.block(0.5f, 1.0f));
    EXPECT_TRUE(f.block(0.5f, 1.0f));
    EXPECT_EQ(f.m.meanCount, 5);
    EXPECT_NEAR(f.m.heldMatchDb, 0.0, 1e-4);

    // Beyond 30 averaged windows each new one weighs 1/30.
    for (int i = 0; i < 400; ++i)
        f.block(0.5f, 1.0f);
    EXPECT_EQ(f.m.meanCount, 30);
}

TEST(LevelMatch, ClampsToThirtyDecibels) {
    Feeder f;
    for (int i = 0; i < 100; ++i)
        f.block(0.5f, 0.0f);
    EXPECT_EQ(f.m.heldMatchDb, -30.0f);
}

TEST(LevelMatch, ProcessorPublishesAndBypassPlaysTheMatchedDry) {
    GravlinProcessor p;
    setParam(p, "match", 1);
    setParam(p, "input", 0.8f);  // drive the compressor into gain reduction
    p.prepareToPlay(kFs, kBlock);
    juce::AudioBuffer<float> buf(2, kBlock);
    juce::MidiBuffer midi;
    long t = 0;
    std::vector<float> in(kBlock);
    const auto next = [&] {
        for (int i = 0; i < kBlock; ++i, ++t) {
            in[static_cast<std::size_t>(i)] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * t / kFs));
            buf.setSample(0, i, in[static_cast<std::size_t>(i)]);
            buf.setSample(1, i, in[static_cast<std::size_t>(i)]);
        }
        p.processBlock(buf, midi);
    };
    for (int i = 0; i < 100; ++i)
        next();
    ASSERT_EQ(p.matchValid.load(std::memory_order_acquire), 1);
    const float db = p.matchDb.load();
    EXPECT_TRUE(std::abs(db) > 0.1f && std::abs(db) < 30.0f) << db;

    // A bypass toggle does not restart the averages.
    const int meanBefore = T::match(p).meanCount;
    setParam(p, "bypass", 1);
    for (int i = 0; i < 20; ++i)
        next();
    EXPECT_EQ(T::match(p).meanCount, meanBefore);
    EXPECT_EQ(T::match(p).discardLeft, 0);

    // Bypassed: the output is the dry sine at the held level.
    double sumIn = 0, sumOut = 0;
    for (int i = 0; i < kBlock; ++i) {
        sumIn += static_cast<double>(in[static_cast<std::size_t>(i)]) * in[static_cast<std::size_t>(i)];
        sumOut += static_cast<double>(buf.getSample(0, i)) * buf.getSample(0, i);
    }
    EXPECT_NEAR(10.0 * std::log10(sumOut / sumIn), T::match(p).heldMatchDb, 0.05);

    // Moving a knob restarts: five windows to discard, averages from scratch.
    setParam(p, "bypass", 0);
    setParam(p, "attack", 0.3f);
    next();
    EXPECT_EQ(T::match(p).discardLeft, 5);
    EXPECT_EQ(T::match(p).meanCount, 0);
    EXPECT_EQ(p.matchDb.load(), T::match(p).heldMatchDb);  // the published result holds
}
