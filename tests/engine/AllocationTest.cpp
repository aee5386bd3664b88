// Proves that the audio-thread entry points of the engine never touch the heap.
//
// The global allocation functions of this test binary are replaced by counting versions;
// counting is switched on only around the calls under test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "EngineSignals.h"
#include "ExtComp.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* countedAlloc(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc(std::size_t size, std::align_val_t align) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
    throw std::bad_alloc();
}

// Counts heap allocations made while it lives.
struct AllocationCounter {
    AllocationCounter() {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationCounter() { gCounting = false; }
    long count() const { return gAllocations.load(); }
};

}  // namespace

void* operator new(std::size_t size) { return countedAlloc(size); }
void* operator new[](std::size_t size) { return countedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAlignedAlloc(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

TEST(Allocation, CounterSeesAllocations) {
    AllocationCounter counter;
    auto v = std::make_unique<std::vector<int>>(10);
    EXPECT_GE(counter.count(), 2);
}

TEST(Allocation, EngineAudioPathNeverAllocates) {
    for (bool track : {false, true}) {
        SCOPED_TRACE(track);
        auto e = std::make_unique<mx4x::ExtComp>();
        for (mx4x::XfComp* x : {&e->linked, &e->left, &e->right}) {
            x->live.trackMode = track;
            x->prev.trackMode = track;
        }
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

        AllocationCounter counter;
        int step = 0;
        enginetest::inBlocks(n, 128, [&](int pos, int len) {
            // Everything the processor may call between blocks on the audio thread.
            switch (step++ % 9) {
                case 1: p.ratio = (p.ratio + 1) % 5; e->setParams(p); break;   // crossfades
                case 2: ext.link = !ext.link; e->setExt(ext); break;            // link changes
                case 4: ext.mix = ext.mix > 0.9 ? 0.4 : 1.0; ext.hf = !ext.hf; e->setExt(ext); break;
                case 5: ext.ext = !ext.ext; ext.punch = !ext.punch; ext.scHz = ext.scHz > 0 ? 0 : 150; e->setExt(ext); break;
                case 6: p.active = !p.active; p.output = p.active ? 0.6 : 0.7; e->setParams(p); break;
                case 7: e->setDryGain(pos % 2 ? 0.7 : 1.0); break;
                default: break;
            }
            if (pos == 6016) e->reset();
            if (pos == 4992)  // a block longer than prepared, and one channel
                e->process(l.data() + pos, nullptr, len, key.data() + pos, nullptr, tap.data() + pos);
            else
                e->process(l.data() + pos, r.data() + pos, len, key.data() + pos, key.data() + pos,
                           tap.data() + pos);
        });
        e->process(l.data(), r.data(), n, nullptr, nullptr, tap.data());  // one huge block
        EXPECT_EQ(counter.count(), 0);
    }
}
