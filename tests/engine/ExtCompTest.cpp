/*
 * Runs the stereo compressor engine on repeatable signals and checks its output, its gain
 * reduction tap and its inner state. An engine is configured, prepared and then fed blocks that it
 * processes in place, so the tests keep copies of any input they need later. Many checks run two
 * engines side by side, or one engine against a result computed by hand, and often demand exact
 * equality. The engine holds a linked model and separate left and right models, and several tests
 * watch how control passes between them when link is switched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "EngineSignals.h"
#include "ExtComp.h"

namespace {

using mx4x::ExtComp;

struct EngineSetup {
    double fs = 48000.0;
    bool track = false;
    mx4::Params params;
    mx4x::ExtParams ext;
    int maxBlock = 512;
};

// The settings go in before prepare, so the engine starts from them instead of ramping towards
// them after the first block. Tests that want a ramp or crossfade change a setting after
// processing has begun.
std::unique_ptr<ExtComp> makeEngine(const EngineSetup& s) {
    auto e = std::make_unique<ExtComp>();
    e->setTrackMode(s.track);
    e->setParams(s.params);
    e->setExt(s.ext);
    e->prepare(s.fs, s.maxBlock);
    return e;
}

struct RunResult {
    std::vector<float> l, r, tap;
};

// Runs an engine over stereo input in blocks of `block` samples.
RunResult run(ExtComp& e, std::vector<float> l, std::vector<float> r, int block) {
    // The channels are taken by value because process overwrites its buffers, which leaves the
    // caller's input free for the next engine. The last block is shorter when the length is not a
    // multiple of the block size.
    RunResult out;
    out.tap.assign(l.size(), 0.0f);
    const int n = static_cast<int>(l.size());
    enginetest::inBlocks(n, block, [&](int pos, int len) {
        e.process(l.data() + pos, r.data() + pos, len, nullptr, nullptr, out.tap.data() + pos);
    });
    out.l = std::move(l);
    out.r = std::move(r);
    return out;
}

// Equality is exact, with no tolerance, and a NaN on either side fails. A failed ASSERT leaves
// only this helper, so the calling test carries on with its next check.
void expectSame(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << what << " at " << i;
}

struct RateCase {
    double fs;
    bool track;
    int latency;
};

// Latency is in samples at the given rate. Outside track mode it is 86 up to 96 kHz and 120 at 192
// kHz; track mode is far shorter, for example 4 samples or about 0.08 ms at 48 kHz.
const RateCase kRates[] = {{44100, false, 86}, {48000, false, 86}, {96000, false, 86}, {192000, false, 120},
                           {48000, true, 4},   {96000, true, 7},   {192000, true, 13}};

}  // namespace

class ExtCompRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(ExtCompRates, BlockSizeDoesNotChangeTheOutput) {
    const RateCase rc = GetParam();
    EngineSetup linkedMix;
    linkedMix.fs = rc.fs;
    linkedMix.track = rc.track;
    linkedMix.params.input = 0.4;
    linkedMix.ext.mix = 0.6;
    linkedMix.ext.hf = true;
    // Starts as a copy, so the rate, track mode and input of 0.4 carry over, and only the settings
    // below differ.
    EngineSetup unlinkedKey = linkedMix;
    unlinkedKey.params.ratio = 4;
    unlinkedKey.ext.link = false;
    unlinkedKey.ext.mix = 1.0;
    unlinkedKey.ext.punch = true;
    unlinkedKey.ext.scHz = 120.0;
    unlinkedKey.ext.hf = false;

    const int n = 2500;
    const std::vector<float> l = enginetest::program(n, rc.fs, 4, 1.1), r = enginetest::program(n, rc.fs, 8, 0.8);
    for (const EngineSetup& s : {linkedMix, unlinkedKey}) {
        auto ref = makeEngine(s);
        ASSERT_EQ(ref->latency(), rc.latency);
        const RunResult want = run(*ref, l, r, 64);
        // A block of 1 puts a boundary at each sample, 7 leaves a last block of one sample (2500 =
        // 357 * 7 + 1), and 1000 exceeds the prepared maximum of 512, so process has to cope with
        // more than it was prepared for.
        for (int block : {1, 7, 1000}) {
            SCOPED_TRACE(block);
            // A new engine per block size, because filter and detector state left by an earlier
            // run would change the output.
            auto e = makeEngine(s);
            const RunResult got = run(*e, l, r, block);
            expectSame(got.l, want.l, "left");
            expectSame(got.r, want.r, "right");
            expectSame(got.tap, want.tap, "tap");
        }
    }
}

TEST_P(ExtCompRates, SoftBypassAndMixZeroGiveTheDelayedInput) {
    const RateCase rc = GetParam();
    const int n = 1200;
    // The level of 1.5 takes samples beyond 1.0, so a clamp anywhere on the dry path would break
    // the exact match below.
    std::vector<float> l = enginetest::program(n, rc.fs, 1, 1.5), r = enginetest::program(n, rc.fs, 2, 1.5);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        EngineSetup s;
        s.fs = rc.fs;
        s.track = rc.track;
        if (variant == 0) {
            s.params.active = false;  // soft bypass, fully wet
        } else {
            // At mix 0 a track engine must give a plain delay too, although at half mix its dry
            // share goes through dryFir.
            s.ext.mix = 0.0;  // processing, fully dry, default output knob
        }
        auto e = makeEngine(s);
        const RunResult got = run(*e, l, r, 100);
        for (int j = 0; j < n; ++j) {
            // The first latency samples have no source yet and must be exact zeros. With a latency
            // of 86, output sample 86 is input sample 0.
            const int src = j - rc.latency;
            const std::size_t s0 = static_cast<std::size_t>(j);
            ASSERT_EQ(got.l[s0], src < 0 ? 0.0f : l[static_cast<std::size_t>(src)]) << j;
            ASSERT_EQ(got.r[s0], src < 0 ? 0.0f : r[static_cast<std::size_t>(src)]) << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ExtCompRates, ::testing::ValuesIn(kRates));

TEST(ExtComp, LinkTogglesAndRatioChangesMatchTheLinkedEngine) {
    // With equal channels every hand-over between the linked and the single-channel models
    // must be seamless: the output equals that of an engine that never left link.
    enum Kind { LinkOff, LinkOn, Ratio };
    // Positions are in samples and must be in rising order, because the loop below only looks at
    // the next event. The ratio field is read for Ratio events only.
    struct Event {
        int at;
        Kind kind;
        int ratio;
    };
    const Event events[] = {
        {500, LinkOff, 0},  {900, Ratio, 2},     // crossfade in the single-channel models
        {1000, LinkOn, 0},                       // linking takes over a running crossfade
        {1050, LinkOff, 0},                      // off again during the wait
        {1300, LinkOn, 0},  {1600, Ratio, 4},    // ratio change while linking
        {2000, LinkOff, 0},                      // unlinking from the middle of the ramp
        {2600, LinkOn, 0},                       // and back
        {6000, Ratio, 1},   {6100, LinkOff, 0},  // unlink during a crossfade of the linked model
        {6500, Ratio, 3},   {7000, LinkOn, 0},   // link from fully unlinked during crossfades
    };
    const int n = 10000;
    const std::vector<float> in = enginetest::program(n, 48000.0, 6, 1.3);

    EngineSetup s;
    s.params.input = 0.35;
    s.maxBlock = 256;
    auto toggled = makeEngine(s), reference = makeEngine(s);
    std::vector<float> tl = in, tr = in, rl = in, rr = in;
    int pos = 0;
    std::size_t next = 0;
    while (pos < n) {
        while (next < std::size(events) && events[next].at == pos) {
            const Event& ev = events[next++];
            if (ev.kind == Ratio) {
                // Copying s.params keeps the input setting of 0.35. Both engines get the ratio at
                // the same sample, while link changes go to the toggled one alone, so link is the
                // only difference between them.
                mx4::Params p = s.params;
                p.ratio = ev.ratio;
                toggled->setParams(p);
                reference->setParams(p);
            } else {
                mx4x::ExtParams x;
                x.link = ev.kind == LinkOn;
                toggled->setExt(x);
            }
        }
        // Blocks are cut short so that pos lands exactly on the next event; an event that was
        // stepped over would never match and would hold up those after it. From 481 = 13 * 37, the
        // length becomes 500 - 481 = 19.
        int len = 37;
        if (next < std::size(events))
            len = std::min(len, events[next].at - pos);
        len = std::min(len, n - pos);
        toggled->process(tl.data() + pos, tr.data() + pos, len, nullptr, nullptr, nullptr);
        reference->process(rl.data() + pos, rr.data() + pos, len, nullptr, nullptr, nullptr);
        pos += len;
    }
    expectSame(tl, rl, "left");
    expectSame(tr, rr, "right");
    // The last link request comes at 7000. With a wait of 88 samples and a ramp of 2400 it is
    // complete near 9488, inside the 10000 samples.
    EXPECT_EQ(toggled->linkPos, 1.0);
    // Two engines at rest would also match, so this makes sure that real gain reduction was being
    // handed over.
    EXPECT_LT(reference->linked.live.reductionDb(), -3.0);  // it was compressing
}

TEST(ExtComp, LinkingWaitsThenRampsOver50ms) {
    EngineSetup s;
    s.ext.link = false;
    auto e = makeEngine(s);
    std::vector<float> l(4000, 0.1f), r(4000, 0.1f);
    e->process(l.data(), r.data(), 100, nullptr, nullptr, nullptr);
    EXPECT_EQ(e->linkPos, 0.0);
    mx4x::ExtParams on;
    e->setExt(on);
    // For the first 88 samples after the request the position must not move.
    e->process(l.data(), r.data(), 88, nullptr, nullptr, nullptr);
    EXPECT_EQ(e->linkPos, 0.0);
    // The ramp takes 2400 samples, 50 ms at 48 kHz. After 2399 it must still be short of the end,
    // and one more sample must bring it to exactly 1.0, with no rounding error left over.
    e->process(l.data(), r.data(), 2399, nullptr, nullptr, nullptr);
    EXPECT_LT(e->linkPos, 1.0);
    e->process(l.data(), r.data(), 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(e->linkPos, 1.0);
    // Unlinking from fully linked is immediate.
    e->setExt(s.ext);
    e->process(l.data(), r.data(), 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(e->linkPos, 0.0);
    EXPECT_EQ(e->linkTarget, 0.0);
}

TEST(ExtComp, OneChannelRatioChangeCrossfadesWithLinkOff) {
    EngineSetup s;
    s.ext.link = false;
    auto e = makeEngine(s);
    std::vector<float> x(512, 0.3f);
    // The null right channel makes this a one-channel run. It comes before setParams so that the
    // engine is already running when the ratio changes.
    e->process(x.data(), nullptr, 512, nullptr, nullptr, nullptr);
    mx4::Params p;
    p.ratio = 3;
    e->setParams(p);
    // With one channel the linked model carries the crossfade even though link is off. The count
    // is the same 88 samples as the link wait plus 240, which is 5 ms at 48 kHz, so 328 in total.
    EXPECT_EQ(e->linked.fadeLeft, 88 + 240);
}

TEST(ExtComp, TapStaysWithinRangeThroughLinkChanges) {
    EngineSetup s;
    s.params.input = 0.8;
    s.maxBlock = 128;
    auto e = makeEngine(s);
    const int n = 12000;
    std::vector<float> l = enginetest::program(n, 48000.0, 3, 2.0), r = enginetest::program(n, 48000.0, 11, 0.5);
    // Filled with 1.0, which is outside the allowed range, so a sample that process failed to
    // write is caught below.
    std::vector<float> tap(n, 1.0f);
    float lowest = 0.0f;
    enginetest::inBlocks(n, 128, [&](int pos, int len) {
        // Link flips every 16 blocks. Since 2048 samples are fewer than the 88 + 2400 that linking
        // needs, each unlink after a link request arrives in mid-ramp. The mix drops to 0.5 from
        // 6144 on, the first multiple of 2048 above 6000.
        if (pos % 2048 == 0) {
            mx4x::ExtParams x;
            x.link = (pos / 2048) % 2 == 1;
            x.mix = pos > 6000 ? 0.5 : 1.0;
            e->setExt(x);
        }
        e->process(l.data() + pos, r.data() + pos, len, nullptr, nullptr, tap.data() + pos);
    });
    for (float v : tap) {
        ASSERT_TRUE(v >= -120.0f && v <= 0.0f) << v;
        lowest = std::min(lowest, v);
    }
    EXPECT_LT(lowest, -6.0f);

    // Unlinked stereo: each value is the larger reduction of the two sides.
    mx4x::ExtParams off;
    off.link = false;
    e->setExt(off);
    std::vector<float> l2 = enginetest::program(512, 48000.0, 3, 2.0), r2(512, 0.0f), t2(512);
    e->process(l2.data(), r2.data(), 128, nullptr, nullptr, t2.data());
    e->process(l2.data(), r2.data(), 128, nullptr, nullptr, t2.data());
    // The right input is silent, so the left side should have the larger reduction. Index 127 is
    // the last sample of the second call, the moment at which the model's state is read.
    EXPECT_NEAR(t2[127], e->left.live.reductionDb(), 1e-3);

    // Linked: each block's last value is the model's reduction, from rest down to deep
    // compression (the tap's dB conversion against the library's).
    auto linked = makeEngine(s);
    double deepest = 0.0;
    enginetest::inBlocks(n, 128, [&](int pos, int len) {
        linked->process(l.data() + pos, r.data() + pos, len, nullptr, nullptr, tap.data() + pos);
        const double want = linked->linked.live.reductionDb();
        deepest = std::min(deepest, want);
        // The tolerance grows with the reduction: 0.0001 dB at rest, but 0.0021 dB at -20 dB.
        ASSERT_NEAR(tap[static_cast<std::size_t>(pos + len - 1)], want, 1e-4 * (1.0 - want)) << pos;
    });
    EXPECT_LT(deepest, -6.0);
}

TEST(ExtComp, BypassedOutputFollowsTheDryGain) {
    EngineSetup s;
    s.params.active = false;
    s.ext.mix = 0.5;
    auto e = makeEngine(s);
    e->setDryGain(0.25);  // not running: taken at once
    EXPECT_EQ(e->dryCur, 0.25);
    EXPECT_EQ(e->linked.live.dryGain, 0.25);
    std::vector<float> l = enginetest::program(3000, 48000.0), r = l;
    std::vector<float> in = l;
    e->process(l.data(), r.data(), 1000, nullptr, nullptr, nullptr);
    e->setDryGain(0.5);  // running: a 10 ms ramp
    // The engine and the linked model keep their own ramp counters, and both must start together:
    // 480 samples are 10 ms at 48 kHz.
    EXPECT_EQ(e->dryCount, 480);
    EXPECT_EQ(e->linked.live.dryCount, 480);
    e->process(l.data() + 1000, r.data() + 1000, 2000, nullptr, nullptr, nullptr);
    // The ramp ends at sample 1480, so from 1500 on the gain is steady. The output is then half
    // the input of 86 samples earlier, whatever the mix of 0.5 says, because the engine is
    // bypassed.
    for (int j = 1500; j < 3000; ++j)
        ASSERT_NEAR(l[static_cast<std::size_t>(j)], 0.5f * in[static_cast<std::size_t>(j - 86)], 1e-6f) << j;
}

TEST(ExtComp, HostileInputNeverCrashes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Before prepare, and with a refused sample rate: silence.
    for (double fs : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        ExtComp e;
        // False only for NaN, so that pass skips prepare and covers the unprepared engine, while
        // the pass with 0.0 covers the refused rate.
        if (fs == fs)
            e.prepare(fs, 64);
        std::vector<float> l(100, 0.5f), r(100, 0.5f), tap(100, 5.0f);
        e.process(l.data(), r.data(), 100, nullptr, nullptr, tap.data());
        mx4x::ExtParams half;
        half.mix = 0.5;
        e.setExt(half);
        e.process(r.data(), l.data(), 100, nullptr, nullptr, tap.data());
        for (float v : l)
            ASSERT_EQ(v, 0.0f);
        for (float v : r)
            ASSERT_EQ(v, 0.0f);
        for (float v : tap)
            ASSERT_EQ(v, 0.0f);
    }

    for (bool track : {false, true}) {
        EngineSetup s;
        s.track = track;
        s.maxBlock = 64;
        s.ext.ext = true;
        s.ext.mix = 0.5;
        auto e = makeEngine(s);
        const int n = 20000;  // far beyond the prepared block size
        std::vector<float> l = enginetest::program(n, 48000.0), r = l, key = l, tap(n);
        // Bad values are spread through both channels and the key. Because the step of 97 is odd,
        // j alternates between even and odd and the infinities change sign. The last j is 19982,
        // so j + 3 stays inside the buffers.
        for (int j = 0; j < n; j += 97) {
            l[static_cast<std::size_t>(j)] = nan;
            r[static_cast<std::size_t>(j + 1)] = j % 2 ? inf : -inf;
            key[static_cast<std::size_t>(j + 2)] = 1e30f;
            l[static_cast<std::size_t>(j + 3)] = 3e38f;
        }
        // Null channels, a count of zero and a negative count must be harmless even in the middle
        // of a session.
        e->process(nullptr, nullptr, 10, nullptr, nullptr, nullptr);
        e->process(l.data(), r.data(), 0, nullptr, nullptr, tap.data());
        e->process(l.data(), r.data(), -3, nullptr, nullptr, tap.data());
        // The calls from here on vary which key pointers are null, drop the tap or the right
        // channel, and change link, ratio and mix between them, so hand-overs happen while bad
        // samples are still in the engine's history.
        e->process(l.data(), r.data(), n / 2, key.data(), nullptr, tap.data());
        mx4x::ExtParams x = s.ext;
        x.link = false;
        e->setExt(x);
        mx4::Params p;
        p.ratio = 4;
        e->setParams(p);
        e->process(l.data() + n / 2, r.data() + n / 2, n / 2, nullptr, key.data(), nullptr);
        x.link = true;
        x.mix = 1.0;
        e->setExt(x);
        e->process(l.data() + 100, nullptr, 5000, key.data(), key.data(), tap.data());
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
        for (float v : r)
            ASSERT_TRUE(std::isfinite(v));
        // A NaN fails this comparison as well. Only the first half is checked, since the call for
        // the second half was given no tap.
        for (int j = 0; j < n / 2; ++j)
            ASSERT_TRUE(tap[static_cast<std::size_t>(j)] <= 0.0f);
    }
}

TEST(ExtComp, MixOutOfRangeAtPrepareActsLikeTheClampedMix) {
    // The wet share is taken as 0..1 with a NaN meaning fully wet, also when the engine is
    // prepared or reset with such a value: no ramp from an impossible mix.
    struct Case {
        double given, clamped;
    };
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), 1.0}, {1.7, 1.0}, {-0.5, 0.0}};
    const std::vector<float> l = enginetest::program(3000, 48000.0, 5, 1.2), r = enginetest::program(3000, 48000.0, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        for (bool viaReset : {false, true}) {
            EngineSetup s, ref;
            s.ext.mix = viaReset ? 0.5 : c.given;
            ref.ext.mix = c.clamped;
            auto e = makeEngine(s), want = makeEngine(ref);
            // The second route prepares at a valid 0.5 and then resets with the bad value pending.
            // The reset must jump to the clamped mix, or a ramp from 0.5 would show in the output.
            if (viaReset) {
                mx4x::ExtParams x = s.ext;
                x.mix = c.given;
                e->setExt(x);
                e->reset();
            }
            EXPECT_EQ(e->mixCur, c.clamped);
            const RunResult got = run(*e, l, r, 128), expect = run(*want, l, r, 128);
            expectSame(got.l, expect.l, "left");
            expectSame(got.r, expect.r, "right");
        }
    }
}

TEST(ExtComp, TrackDryFilterIsTheBaseRateResponseOfTheFilterPair) {
    // Sizes per oversampling factor, the kernel convolved with itself at every os-th point,
    // and the dry share of a half-wet track engine being the input through that filter.
    const RateCase cases[] = {{48000, true, 4}, {96000, true, 7}, {192000, true, 13}};
    const int wantLen[] = {100, 88, 149};
    for (int ci = 0; ci < 3; ++ci) {
        const RateCase& rc = cases[ci];
        SCOPED_TRACE(rc.fs);
        EngineSetup s;
        s.fs = rc.fs;
        s.track = true;
        s.ext.mix = 0.5;
        auto e = makeEngine(s);
        ASSERT_EQ(static_cast<int>(e->dryFir.size()), wantLen[ci]);
        // The history must serve both the filter and the plain delay, and a delay of latency
        // samples needs latency + 1 entries. At 48 kHz that is max(100, 5) = 100.
        EXPECT_EQ(e->trackLen, std::max(wantLen[ci], rc.latency + 1));

        const std::vector<double>& h = e->linked.live.taps;
        const int os = e->linked.live.os;
        // Convolving a kernel of N taps with itself gives 2N - 1 values, the combined response of
        // the two filters at the oversampled rate.
        std::vector<double> full(2 * h.size() - 1, 0.0);
        for (std::size_t a = 0; a < h.size(); ++a)
            for (std::size_t b = 0; b < h.size(); ++b)
                full[a + b] += h[a] * h[b];
        double dc = 0.0;
        for (std::size_t i = 0; i < e->dryFir.size(); ++i) {
            // Keeping one point in os also keeps only about 1/os of the sum, so the factor os
            // brings the gain at DC back to about 1.
            EXPECT_NEAR(e->dryFir[i], os * full[i * static_cast<std::size_t>(os)], 1e-12) << i;
            dc += e->dryFir[i];
        }
        EXPECT_NEAR(dc, 1.0, 1e-3);  // unity at DC, like the wet path's filters

        // Half wet at the default output knob: out = wet / 2 + filtered dry / 2.
        const int n = 1500;
        const std::vector<float> l = enginetest::program(n, rc.fs, 2, 0.8), r = enginetest::program(n, rc.fs, 3, 0.8);
        EngineSetup wetOnly = s;
        wetOnly.ext.mix = 1.0;
        auto w = makeEngine(wetOnly);
        const RunResult got = run(*e, l, r, 64), wet = run(*w, l, r, 64);
        // The dry share follows the output knob relative to its reference, so at the default knob
        // this is 0.5.
        const double J = 0.5 * e->outCur / e->outRef;
        for (int j = 0; j < n; ++j) {
            double dl = 0.0, dr = 0.0;
            // The bound k <= j treats input before the first sample as zero, matching a freshly
            // prepared engine.
            for (int k = 0; k < static_cast<int>(e->dryFir.size()) && k <= j; ++k) {
                dl += e->dryFir[static_cast<std::size_t>(k)] * l[static_cast<std::size_t>(j - k)];
                dr += e->dryFir[static_cast<std::size_t>(k)] * r[static_cast<std::size_t>(j - k)];
            }
            const std::size_t sj = static_cast<std::size_t>(j);
            // The wet half comes from a second engine at full mix, which works only because the
            // mix setting does not affect the compression itself.
            ASSERT_NEAR(got.l[sj], 0.5 * wet.l[sj] + J * dl, 1e-5) << j;
            ASSERT_NEAR(got.r[sj], 0.5 * wet.r[sj] + J * dr, 1e-5) << j;
        }
    }
}

TEST(ExtComp, LinkingTakesControlFromTheMoreReducingSide) {
    // Left silent, right loud: the linked model then detects exactly what the right model
    // detects, so after taking the right model's control state it keeps it sample for sample.
    for (bool loudRight : {true, false}) {
        SCOPED_TRACE(loudRight);
        EngineSetup s;
        s.params.input = 0.6;
        s.ext.link = false;
        auto e = makeEngine(s);
        const int n = 2100;
        std::vector<float> loud = enginetest::program(n, 48000.0, 12, 1.4), quiet(n, 0.0f);
        // References, not copies: process overwrites loud and quiet through them, and the second
        // call below continues in the same buffers at sample 2000.
        std::vector<float>& l = loudRight ? quiet : loud;
        std::vector<float>& r = loudRight ? loud : quiet;
        e->process(l.data(), r.data(), 2000, nullptr, nullptr, nullptr);
        mx4x::XfComp& side = loudRight ? e->right : e->left;
        ASSERT_LT(side.live.reductionDb(), -3.0);
        // Default settings have link on. The 50 samples that follow are fewer than the wait of 88,
        // so the ramp has not begun and the side model is still running for the comparison.
        e->setExt(mx4x::ExtParams{});
        e->process(l.data() + 2000, r.data() + 2000, 50, nullptr, nullptr, nullptr);
        EXPECT_EQ(e->linkTarget, 1.0);
        // Equality is exact because the linked model copies the side's control state and then gets
        // the same detector input; choosing the silent side would leave the values far apart.
        EXPECT_EQ(e->linked.live.vc, side.live.vc);
        EXPECT_EQ(e->linked.live.z, side.live.z);
        EXPECT_EQ(e->linked.live.gainNow, side.live.gainNow);
    }
}
