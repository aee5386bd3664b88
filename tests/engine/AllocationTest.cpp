// Proves that the audio-thread entry points of the engine never touch the heap.
//
// The shared test allocation counter replaces the allocator of this binary; counting is
// switched on only around the calls under test.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "EngineSignals.h"
#include "ExtComp.h"

TEST(Allocation, CounterSeesAllocations) {
    alloc_counter::start();
    auto v = std::make_unique<std::vector<int>>(10);
    EXPECT_GE(alloc_counter::stop(), 2);
}

TEST(Allocation, EngineAudioPathNeverAllocates) {
    for (bool track : {false, true}) {
        SCOPED_TRACE(track);
        auto e = std::make_unique<mx4x::ExtComp>();
        e->setTrackMode(track);
        mx4::Params p;
        p.input = 0.5;
        mx4x::ExtParams ext;
        e->setParams(p);
        e->setExt(ext);
        e->prepare(48000.0, 128);

        const int n = 9000;
        std::vector<float> l = enginetest::program(n, 48000.0, 1, 1.5), r = enginetest::program(n, 48000.0, 2, 1.5);
        std::vector<float> key = enginetest::program(n, 48000.0, 3), tap(n);
        l[100] = std::numeric_limits<float>::quiet_NaN();

        alloc_counter::start();
        int step = 0;
        enginetest::inBlocks(n, 128, [&](int pos, int len) {
            // Everything the processor may call between blocks on the audio thread.
            switch (step++ % 9) {
                case 1:
                    p.ratio = (p.ratio + 1) % 5;
                    e->setParams(p);
                    break;  // crossfades
                case 2:
                    ext.link = !ext.link;
                    e->setExt(ext);
                    break;  // link changes
                case 4:
                    ext.mix = ext.mix > 0.9 ? 0.4 : 1.0;
                    ext.hf = !ext.hf;
                    e->setExt(ext);
                    break;
                case 5:
                    ext.ext = !ext.ext;
                    ext.punch = !ext.punch;
                    ext.scHz = ext.scHz > 0 ? 0 : 150;
                    e->setExt(ext);
                    break;
                case 6:
                    p.active = !p.active;
                    p.output = p.active ? 0.6 : 0.7;
                    e->setParams(p);
                    break;
                case 7: e->setDryGain(pos % 2 ? 0.7 : 1.0); break;
                default: break;
            }
            if (pos == 6016)
                e->reset();
            if (pos == 4992)  // a block longer than prepared, and one channel
                e->process(l.data() + pos, nullptr, len, key.data() + pos, nullptr, tap.data() + pos);
            else
                e->process(l.data() + pos, r.data() + pos, len, key.data() + pos, key.data() + pos, tap.data() + pos);
        });
        e->process(l.data(), r.data(), n, nullptr, nullptr, tap.data());  // one huge block
        EXPECT_EQ(alloc_counter::stop(), 0);
    }
}
