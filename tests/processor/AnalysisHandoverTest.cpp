/*
 * Feeds blocks to the processor and then reads what it hands over for display: the gain reduction
 * history, the scope captures and the packed meter words. The caller of feed keeps the running
 * sample index, so successive calls form one continuous signal and a test can stop at an exact
 * sample. The history and the captures sit in FIFOs whose slots become free again only after
 * finishedRead, which several tests use to fill them on purpose.
 */
#include <cmath>
#include <vector>

#include "ProcessorFixture.h"

namespace {

// Takes all waiting history points, oldest first, and returns how many there were. The ready part
// may wrap round the end of the storage, so the FIFO describes it as two ranges and the second one
// continues the first. Without a vector the points are just discarded.
int drainGr(GravlinProcessor& p, std::vector<GravlinProcessor::GrPoint>* out = nullptr) {
    int s1, n1, s2, n2;
    const int ready = p.grFifo.getNumReady();
    p.grFifo.prepareToRead(ready, s1, n1, s2, n2);
    if (out != nullptr) {
        for (int i = 0; i < n1; ++i)
            out->push_back(p.grPoints[static_cast<std::size_t>(s1 + i)]);
        for (int i = 0; i < n2; ++i)
            out->push_back(p.grPoints[static_cast<std::size_t>(s2 + i)]);
    }
    p.grFifo.finishedRead(n1 + n2);
    return n1 + n2;
}

// Processes `n` samples of f(t) on both channels in blocks of `block`.
template <typename F>
void feed(GravlinProcessor& p, long& t, int n, int block, F f, int channels = 2) {
    juce::AudioBuffer<float> buf(channels, block);
    juce::MidiBuffer midi;
    for (int done = 0; done < n; done += block) {
        // The last block is cut to what remains: 24000 samples in blocks of 256 end with one of
        // 192.
        const int len = std::min(block, n - done);
        buf.setSize(channels, len, false, false, true);
        for (int i = 0; i < len; ++i, ++t)
            for (int c = 0; c < channels; ++c)
                buf.setSample(c, i, f(t));
        p.processBlock(buf, midi);
    }
}

}  // namespace

TEST(AnalysisHandover, HistoryPeriodPerRate) {
    // The periods fit the rate divided by 750 and rounded: 44100 / 750 = 58.8 gives 59 samples per
    // point.
    const std::pair<double, int> rows[] = {{44100.0, 59}, {48000.0, 64}, {96000.0, 128}, {192000.0, 256}};
    for (const auto& [fs, decim] : rows) {
        GravlinProcessor p;
        p.prepareToPlay(fs, 512);
        EXPECT_EQ(T::histDecim(p), decim) << fs;
    }
}

TEST(AnalysisHandover, OnePointPerPeriodWithPeaksWhileBypassed) {
    GravlinProcessor p;
    setParam(p, "bypass", 1);
    p.prepareToPlay(48000.0, 100);
    long t = 0;
    // The block size of 100 is no multiple of the 64-sample period, so periods run across block
    // borders and must still add up to 50 points.
    feed(p, t, 64 * 50, 100, [](long) { return 0.25f; });
    std::vector<GravlinProcessor::GrPoint> pts;
    EXPECT_EQ(drainGr(p, &pts), 50);
    for (const auto& pt : pts)
        EXPECT_EQ(pt.grDb, 0.0f);
    EXPECT_EQ(pts.back().inPeak, 0.25f);
    EXPECT_EQ(pts.back().outPeak, 0.25f);
    EXPECT_EQ(pts.front().inPeak, 0.25f);  // 43 samples of delay fit inside the first period
    EXPECT_EQ(p.grNowDb.load(), 0.0f);
}

TEST(AnalysisHandover, GainReductionWhileActive) {
    GravlinProcessor p;
    setParam(p, "input", 1.0f);
    p.prepareToPlay(48000.0, 256);
    long t = 0;
    feed(p, t, 24000, 256, [](long n) { return 0.5f * static_cast<float>(std::sin(0.05 * n)); });
    std::vector<GravlinProcessor::GrPoint> pts;
    drainGr(p, &pts);
    // Reduction is stored as negative decibels, so a stronger effect is a smaller number and no
    // point may lie above 0.
    EXPECT_LT(pts.back().grDb, -1.0f);
    EXPECT_LT(p.grNowDb.load(), -1.0f);
    for (const auto& pt : pts)
        EXPECT_LE(pt.grDb, 0.0f);
}

TEST(AnalysisHandover, FullHistoryFifoDropsPoints) {
    GravlinProcessor p;
    p.prepareToPlay(8000.0, 512);  // 11 samples per point: a cheap way to fill 8191 slots
    long t = 0;
    // Offers 8300 points to a FIFO that holds 8191; with nobody reading, the surplus is dropped
    // and processing goes on.
    feed(p, t, 11 * 8300, 512, [](long) { return 0.1f; });
    EXPECT_EQ(p.grFifo.getNumReady(), 8191);
    drainGr(p);
    // Once drained, the history accepts new points again.
    feed(p, t, 11 * 10, 512, [](long) { return 0.1f; });
    EXPECT_GE(p.grFifo.getNumReady(), 9);
}

TEST(AnalysisHandover, BurstAfterSilenceIsCapturedWithTheTriggerAtPre) {
    GravlinProcessor p;
    setParam(p, "bypass", 1);
    p.prepareToPlay(48000.0, 64);
    long t = 0;
    const long start = 4800;
    const auto step = [start](long n) { return n >= start ? 0.5f : 0.0f; };
    // The scope sees the input 43 samples late; the trigger fires on the first delayed burst
    // sample and the capture is published 863 samples later.
    const long fire = start + 43;
    // Blocks of one sample let the feed stop exactly here: 4843 + 863 = 5706 samples, indices 0 to
    // 5705. A capture published one sample early would already be waiting.
    feed(p, t, static_cast<int>(fire + 863), 1, step);  // up to, not including, the publishing sample
    EXPECT_EQ(p.scopeFifo.getNumReady(), 0);
    feed(p, t, 1, 1, step);
    ASSERT_EQ(p.scopeFifo.getNumReady(), 1);

    int s1, n1, s2, n2;
    p.scopeFifo.prepareToRead(1, s1, n1, s2, n2);
    const auto& w = p.scopeWins[static_cast<std::size_t>(s1)];
    // The 960 samples hold 96 before the trigger and 864 from it on, which is why the last one
    // arrives 863 samples after the trigger.
    EXPECT_EQ(w.count, 960);
    EXPECT_EQ(w.pre, 96);
    EXPECT_EQ(w.sampleRate, 48000.0f);
    for (int k = 0; k < 960; ++k) {
        ASSERT_EQ(w.wave[k], k < 96 ? 0.0f : 0.5f) << k;
        ASSERT_EQ(w.grDb[k], 0.0f);
    }
    p.scopeFifo.finishedRead(1);
}

TEST(AnalysisHandover, FourthWaitingCaptureIsLost) {
    GravlinProcessor p;
    p.prepareToPlay(8000.0, 512);
    long t = 0;
    // Short bursts, each after enough silence for the trigger to re-arm.
    const auto bursts = [](long n) { return (n % 8000) >= 4000 && (n % 8000) < 4100 ? 0.5f : 0.0f; };
    feed(p, t, 8000 * 5, 512, bursts);
    // Nothing was read during the five bursts, and three captures are all that wait.
    EXPECT_EQ(p.scopeFifo.getNumReady(), 3);
    int s1, n1, s2, n2;
    p.scopeFifo.prepareToRead(3, s1, n1, s2, n2);
    for (int i = 0; i < n1; ++i) {
        const auto& w = p.scopeWins[static_cast<std::size_t>(s1 + i)];
        EXPECT_EQ(w.count, 160);
        EXPECT_EQ(w.pre, 16);
        EXPECT_EQ(w.wave[15], 0.0f);
        EXPECT_EQ(w.wave[16], 0.5f);
    }
    p.scopeFifo.finishedRead(n1 + n2);
}

TEST(AnalysisHandover, CaptureWindowStaysInsideItsStorageAtAnyRate) {
    // Length and pre-trigger part follow 20 ms and 2 ms until the storage limits them: at 500000
    // Hz the 10000 samples become 8192. At 5000000 Hz the pre-trigger part stops at 8191, one
    // below the length, so the trigger sample still lies inside the window. At 10 Hz both come out
    // as 0.
    const std::tuple<double, int, int> rows[] = {
        {500000.0, 8192, 1000}, {48000.0, 960, 96}, {44100.0, 882, 88}, {5000000.0, 8192, 8191}, {10.0, 0, 0}};
    for (const auto& [fs, len, pre] : rows) {
        GravlinProcessor p;
        p.prepareToPlay(fs, 64);
        EXPECT_EQ(T::scopeLen(p), len) << fs;
        EXPECT_EQ(T::scopePre(p), pre) << fs;
    }
}

TEST(AnalysisHandover, MeterWordsSumAndRestartAfter200000) {
    GravlinProcessor p;
    p.prepareToPlay(192000.0, 512);
    long t = 0;
    // 390 blocks make 199680 samples, still under 200000, so block 391 is added to the same sum.
    // Only the block after that finds the limit passed and starts again at its own 512.
    feed(p, t, 512 * 391, 512, [](long) { return 0.0f; });
    EXPECT_EQ(GravlinProcessor::meterCount(p.meterSumL.load()), 512.0f * 391);  // 200192
    feed(p, t, 512, 512, [](long) { return 0.0f; });
    EXPECT_EQ(GravlinProcessor::meterCount(p.meterSumL.load()), 512.0f);
    EXPECT_EQ(GravlinProcessor::meterCount(p.meterSumR.load()), 512.0f);

    // The editor takes a word with one exchange; the next block starts from zero.
    p.meterSumL.exchange(0);
    p.meterSumR.exchange(0);
    feed(p, t, 100, 100, [](long) { return 0.0f; });
    // A single load serves both checks, so count and sum belong to the same state of the word.
    const auto word = p.meterSumL.load();
    EXPECT_EQ(GravlinProcessor::meterCount(word), 100.0f);
    EXPECT_GE(GravlinProcessor::meterSum(word), 0.0f);
    // The second argument occupies the upper 32 bits as its float bit pattern, and 3.0f is
    // 0x40400000.
    EXPECT_EQ(GravlinProcessor::packMeter(1.5f, 3.0f) >> 32, 0x40400000u);
}

TEST(AnalysisHandover, MonoMetersBothWords) {
    GravlinProcessor p;
    GravlinProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.inputBuses.add(juce::AudioChannelSet::disabled());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(mono));
    setParam(p, "bypass", 1);
    p.prepareToPlay(48000.0, 256);
    long t = 0;
    feed(
        p, t, 1024, 256, [](long) { return 0.5f; }, 1);
    // With one channel both words carry the same value, so a reader of left and right needs no
    // special case for mono.
    EXPECT_EQ(p.meterSumL.load(), p.meterSumR.load());
    EXPECT_GT(GravlinProcessor::meterSum(p.meterSumL.load()), 0.0f);
}
