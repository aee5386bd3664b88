// The audio path allocates nothing: a long run that switches engines, bypasses, resets and
// automates every parameter the engine reads, with an allocation counter around each block.
#include <cmath>

#include "AllocationCounter.h"
#include "ProcessorFixture.h"

TEST(Allocation, ProcessBlockNeverAllocates) {
    GravlinProcessor p;
    GravlinProcessor::BusesLayout l;
    l.inputBuses.add(juce::AudioChannelSet::stereo());
    l.inputBuses.add(juce::AudioChannelSet::stereo());
    l.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(p.setBusesLayout(l));
    setParam(p, "match", 1);
    p.prepareToPlay(48000.0, 256);

    // Four channels: the stereo main input followed by the stereo sidechain, as laid out above.
    juce::AudioBuffer<float> buf(4, 256);
    juce::MidiBuffer midi;
    long t = 0;
    long allocations = 0;
    int switches = 0;
    for (int block = 0; block < 600; ++block) {
        // Host automation between blocks.
        setParam(p, "attack", 0.5f + 0.4f * static_cast<float>(std::sin(block * 0.1)));
        if (block % 40 == 0)
            setParam(p, "ratio", static_cast<float>((block / 40) % 5));
        if (block % 90 == 45)
            setParam(p, "link", static_cast<float>((block / 90) % 2));
        if (block % 70 == 10)
            setParam(p, "mix", block % 140 == 10 ? 60.0f : 100.0f);
        if (block % 55 == 20)
            setParam(p, "bypass", static_cast<float>((block / 55) % 2));
        // Hits blocks 30, 130 up to 530, so the track parameter goes 1, 0, 1, 0, 1, 0 and the run
        // holds six switches.
        if (block % 100 == 30) {
            setParam(p, "track", static_cast<float>((block / 100 + 1) % 2));
            ++switches;
        }
        if (block == 333)
            p.reset();
        if (block == 400) {
            setParam(p, "scf", 1);
            setParam(p, "hf", 1);
            setParam(p, "punch", 1);
            setParam(p, "ext", 1);
        }
        // Every seventh block has an odd length between 1 and 200 samples, for example 4 at block
        // 3; the others have the full 256.
        const int len = block % 7 == 3 ? 1 + block % 200 : 256;
        // The last argument keeps the storage already allocated, so the buffer only changes its
        // length.
        buf.setSize(4, len, false, false, true);
        for (int i = 0; i < len; ++i, ++t)
            for (int c = 0; c < 4; ++c)
                buf.setSample(c, i, 0.6f * static_cast<float>(std::sin(0.03 * t + c)));

        // Only processBlock runs while counting is on; the parameter changes, the reset and the
        // filling of the buffer above may allocate without failing the test.
        alloc_counter::start();
        p.processBlock(buf, midi);
        allocations += alloc_counter::stop();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GE(switches, 5);

    // The counter works.
    alloc_counter::start();
    auto* leak = new int(3);
    // One known allocation must be seen, otherwise the zero above could come from a counter that
    // is never fed.
    EXPECT_EQ(alloc_counter::stop(), 1);
    delete leak;
}
