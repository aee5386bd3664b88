/*
 * Checks the processor as a host meets it: its buses, reported latency, parameter snapshots, input
 * analysis and handling of unusual blocks. Most tests set parameters, prepare, pass blocks through
 * and then look at the internal state through the fixture's accessors. Latency changes made on
 * another thread wait as a pending asynchronous update, which the tests deliver by hand, so no
 * message loop has to run.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

#include "ProcessorFixture.h"

namespace {

using Set = juce::AudioChannelSet;

// An empty sc leaves the layout with a single input bus, whereas a disabled set adds a second bus
// without channels; the layout tests need both forms.
GravlinProcessor::BusesLayout makeLayout(Set in, Set out, std::optional<Set> sc) {
    GravlinProcessor::BusesLayout l;
    l.inputBuses.add(in);
    if (sc)
        l.inputBuses.add(*sc);
    l.outputBuses.add(out);
    return l;
}

// Counts only those change notices that carry the latency flag, so other notices to the host don't
// disturb the totals. It must be removed from the processor before it goes out of scope.
struct LatencyListener : juce::AudioProcessorListener {
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& d) override {
        if (d.latencyChanged)
            ++latencyChanges;
    }
};

}  // namespace

// Friend-level access to the asynchronous latency update.
struct GravlinProcessorAsync {
    static bool pending(GravlinProcessor& p) { return p.isUpdatePending(); }
    // Runs a pending update at once on the calling thread and does nothing if none is pending.
    static void deliver(GravlinProcessor& p) { p.handleUpdateNowIfNeeded(); }
};

TEST(GravlinProcessor, Basics) {
    GravlinProcessor p;
    EXPECT_EQ(p.getName(), "Gravlin");
    EXPECT_EQ(p.getTailLengthSeconds(), 25.0);
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getBusCount(true), 2);
    EXPECT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_FALSE(p.getBus(true, 1)->isEnabledByDefault());
    EXPECT_EQ(p.getBus(true, 1)->getDefaultLayout(), Set::stereo());

    // The factory returns a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::AudioProcessor> viaFactory(createPluginFilter());
    EXPECT_NE(dynamic_cast<GravlinProcessor*>(viaFactory.get()), nullptr);
}

TEST(GravlinProcessor, AcceptedLayouts) {
    GravlinProcessor p;
    struct Row {
        GravlinProcessor::BusesLayout layout;
        bool ok;
        const char* what;
    };
    // Main input and output must match as mono or stereo; the sidechain is free to be absent,
    // disabled, mono or stereo, independent of the main width.
    const Row rows[] = {
        {makeLayout(Set::mono(), Set::mono(), std::nullopt), true, "mono"},
        {makeLayout(Set::stereo(), Set::stereo(), Set::disabled()), true, "stereo, no sidechain"},
        {makeLayout(Set::stereo(), Set::stereo(), Set::mono()), true, "stereo, mono sidechain"},
        {makeLayout(Set::mono(), Set::mono(), Set::stereo()), true, "mono, stereo sidechain"},
        {makeLayout(Set::mono(), Set::stereo(), std::nullopt), false, "mono in, stereo out"},
        {makeLayout(Set::stereo(), Set::mono(), std::nullopt), false, "stereo in, mono out"},
        {makeLayout(Set::createLCR(), Set::createLCR(), std::nullopt), false, "three channels"},
        {makeLayout(Set::disabled(), Set::disabled(), std::nullopt), false, "disabled main"},
        {makeLayout(Set::stereo(), Set::stereo(), Set::createLCR()), false, "three-channel sidechain"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(p.isBusesLayoutSupported(r.layout), r.ok) << r.what;
}

TEST(GravlinProcessor, BlocksBeforePreparationAreUntouched) {
    GravlinProcessor p;
    juce::AudioBuffer<float> buf(2, 64);
    for (int i = 0; i < 64; ++i)
        buf.setSample(0, i, 0.3f), buf.setSample(1, i, -0.2f);
    juce::MidiBuffer midi;
    p.processBlock(buf, midi);
    EXPECT_EQ(buf.getSample(0, 10), 0.3f);
    EXPECT_EQ(buf.getSample(1, 63), -0.2f);
    // Such a block isn't metered either: the word still has neither sum nor count.
    EXPECT_EQ(p.meterSumL.load(), 0u);
}

TEST(GravlinProcessor, LatencyFollowsTrackOnTheMessageThread) {
    GravlinProcessor p;
    LatencyListener l;
    p.addListener(&l);
    setParam(p, "track", 1);  // before any preparation: the constructor's latencies
    EXPECT_EQ(p.getLatencySamples(), 4);
    setParam(p, "track", 0);
    EXPECT_EQ(p.getLatencySamples(), 86);
    // Each of the two flips changed the figure, 86 to 4 and back, so each was reported once.
    EXPECT_EQ(l.latencyChanges, 2);

    p.prepareToPlay(96000.0, 256);
    EXPECT_EQ(p.getLatencySamples(), 86);  // 2x oversampling: same filter half length
    setParam(p, "track", 1);
    EXPECT_EQ(p.getLatencySamples(), 7);
    // The track parameter is still on, so preparing at a new rate must by itself update the
    // latency, here from 7 to 13.
    p.prepareToPlay(192000.0, 256);
    EXPECT_EQ(p.getLatencySamples(), 13);
    p.removeListener(&l);
}

TEST(GravlinProcessor, TrackFlipOnAnotherThreadPostsOneUpdate) {
    GravlinProcessor p;
    p.prepareToPlay(48000.0, 256);
    LatencyListener l;
    p.addListener(&l);
    auto* track = p.apvts.getParameter("track");
    std::thread audio([track] {
        track->setValueNotifyingHost(1.0f);  // as host events delivered with a block
        track->setValueNotifyingHost(0.0f);
    });
    // After the join both flips are over, while the update they asked for still waits for this
    // thread.
    audio.join();
    EXPECT_TRUE(GravlinProcessorAsync::pending(p));
    GravlinProcessorAsync::deliver(p);
    // The update goes by the parameter's value when it is delivered, not by each flip. The value
    // is back at 0, so the latency stays at 86 and the listener hears of no change.
    EXPECT_EQ(p.getLatencySamples(), 86);
    EXPECT_EQ(l.latencyChanges, 0);

    std::thread audio2([track] { track->setValueNotifyingHost(1.0f); });
    audio2.join();
    EXPECT_EQ(p.getLatencySamples(), 86);  // not yet: the message thread applies it
    GravlinProcessorAsync::deliver(p);
    EXPECT_EQ(p.getLatencySamples(), 4);
    EXPECT_EQ(l.latencyChanges, 1);
    p.removeListener(&l);
}

TEST(GravlinProcessor, SnapshotRulesForRawValues) {
    GravlinProcessor p;
    // Writes straight to the value the processor reads, past the parameter's own range handling,
    // so out-of-range and non-finite numbers reach the snapshot.
    const auto rawSet = [&](const char* id, float v) { T::raw(p, id)->store(v); };
    rawSet("mix", 150.0f);
    // The percentage becomes a fraction held between 0 and 1: 150 gives 1.0 and -5 gives 0.0. NaN
    // can't be clamped by comparison, so it has a fixed result, 1.0.
    EXPECT_EQ(T::readExt(p).mix, 1.0);
    rawSet("mix", -5.0f);
    EXPECT_EQ(T::readExt(p).mix, 0.0);
    rawSet("mix", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(T::readExt(p).mix, 1.0);
    rawSet("scfhz", 20.0f);
    EXPECT_EQ(T::readExt(p).scHz, 0.0);  // filter off
    rawSet("scf", 1.0f);
    // The stored 20 Hz is raised to the lower limit once the filter is on. The long number is
    // 53.1f widened to double, which an exact comparison needs.
    EXPECT_EQ(T::readExt(p).scHz, 53.099998474121094);
    rawSet("scfhz", std::numeric_limits<float>::infinity());
    EXPECT_EQ(T::readExt(p).scHz, 200.0);
    rawSet("link", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(T::readExt(p).link);
    rawSet("link", 0.0f);
    EXPECT_FALSE(T::readExt(p).link);
    rawSet("extdb", -99.0f);
    EXPECT_EQ(T::readExt(p).extDb, -35.0);
    rawSet("ratio", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(T::read(p, true).ratio, 0);
    rawSet("ratio", 2.5f);
    EXPECT_EQ(T::read(p, true).ratio, 3);  // halves away from zero
    rawSet("input", -std::numeric_limits<float>::infinity());
    // Negative infinity ends at the lower limit of the input. The limit is a float, so the
    // expected value is widened from float too.
    EXPECT_EQ(T::read(p, true).input, static_cast<double>(0.199982f));
    // The second argument of read decides the active flag, whatever the parameters hold.
    EXPECT_FALSE(T::read(p, false).active);
}

TEST(GravlinProcessor, ExternalKeyOnlyWithASidechainInTheBuffer) {
    GravlinProcessor p;
    setParam(p, "ext", 1);
    p.prepareToPlay(48000.0, 128);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> two(2, 128);
    two.clear();
    p.processBlock(two, midi);
    EXPECT_FALSE(T::extParams(p).ext);  // sidechain bus disabled

    // The layout changes first and the processor is prepared again afterwards, so the sidechain is
    // known when the next block arrives.
    ASSERT_TRUE(p.setBusesLayout(makeLayout(Set::stereo(), Set::stereo(), Set::stereo())));
    p.prepareToPlay(48000.0, 128);
    juce::AudioBuffer<float> four(4, 128);
    four.clear();
    p.processBlock(four, midi);
    EXPECT_TRUE(T::extParams(p).ext);
    p.processBlock(two, midi);  // the bus claims channels the buffer does not carry
    EXPECT_FALSE(T::extParams(p).ext);
}

TEST(GravlinProcessor, InputAnalysisCapsAndSanitises) {
    GravlinProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buf(2, 4);
    juce::MidiBuffer midi;
    const float inf = std::numeric_limits<float>::infinity();
    const float l[4] = {100.0f, -100.0f, inf, 0.5f};
    // The NaN sits opposite a normal 0.5 on the left, which shows that one bad channel doesn't
    // spoil the other's peak at the same index.
    const float r[4] = {0.0f, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 4; ++i)
        buf.setSample(0, i, l[i]), buf.setSample(1, i, r[i]);
    p.processBlock(buf, midi);
    // Each entry is the larger magnitude of the two channels. 100 and -100 are both capped to 64,
    // the infinity counts as 0, and at index 3 the NaN is ignored in favour of 0.5.
    EXPECT_EQ(T::peak(p, 0), 64.0f);
    EXPECT_EQ(T::peak(p, 1), 64.0f);
    EXPECT_EQ(T::peak(p, 2), 0.0f);
    EXPECT_EQ(T::peak(p, 3), 0.5f);
    EXPECT_EQ(T::louder(p), 0);
    EXPECT_EQ(T::scopeIn(p, 0), 64.0f);
    // Unlike the peaks, the scope signal keeps its sign.
    EXPECT_EQ(T::scopeIn(p, 1), -64.0f);
    EXPECT_EQ(T::scopeIn(p, 2), 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(buf.getSample(c, i)));

    // A right channel with clearly more energy becomes the scope's channel.
    for (int i = 0; i < 4; ++i)
        buf.setSample(0, i, 0.1f), buf.setSample(1, i, 0.2f);
    // Twice the amplitude is four times the energy, enough to move the scope to the right channel
    // within this one block.
    p.processBlock(buf, midi);
    EXPECT_EQ(T::louder(p), 1);
    EXPECT_EQ(T::scopeIn(p, 0), 0.2f);
}

TEST(GravlinProcessor, HugeAnnouncedBlockIsBoundedAndProcessedInPieces) {
    GravlinProcessor p;
    p.prepareToPlay(48000.0, 1 << 30);
    // The announced size of 1 << 30 samples must not drive the allocation; the tap storage stops
    // at kMaxBlock.
    EXPECT_EQ(T::tapSize(p), static_cast<std::size_t>(GravlinProcessor::kMaxBlock));

    // Same output whether a long block arrives whole or in host-sized pieces.
    GravlinProcessor q;
    q.prepareToPlay(48000.0, 1 << 30);
    const int n = 20000;
    juce::AudioBuffer<float> a(2, n), b(2, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            a.setSample(c, i, 0.4f * static_cast<float>(std::sin(0.01 * i + c))), b.setSample(c, i, a.getSample(c, i));
    runBlocks(p, a, n);
    runBlocks(q, b, GravlinProcessor::kMaxBlock);
    // The comparison is exact, so cutting a long block into pieces may not alter even the last bit
    // of a sample.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << c << ' ' << i;
    // 20000 / 64 is 312.5, so 312 points are complete and the half-filled period is not published.
    EXPECT_EQ(p.grFifo.getNumReady(), n / 64);
}

TEST(GravlinProcessor, BypassToggleOnlyHandsActiveToTheEngine) {
    GravlinProcessor p;
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buf(2, 64);
    buf.clear();
    juce::MidiBuffer midi;
    // An active block comes first, so the bypass below arrives as a change in a running engine and
    // not as its starting state.
    p.processBlock(buf, midi);
    setParam(p, "bypass", 1);
    p.processBlock(buf, midi);
    EXPECT_FALSE(T::params(p).active);
    EXPECT_EQ(T::match(p).discardLeft, 5);
    // The host's separate bypass entry point must leave the engine inactive as well.
    p.processBlockBypassed(buf, midi);
    EXPECT_FALSE(T::params(p).active);
}
