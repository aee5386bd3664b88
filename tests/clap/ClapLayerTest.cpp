// The CLAP layer driven through the ABI only, on its own test plug-in.

#include "AllocationCounter.h"
#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

using namespace clapt;

namespace {
constexpr const char* kId = "com.korvelaudio.claptest";
const Id kGain = hashOf("gain");
const Id kScMix = hashOf("scmix");
const Id kDelay = hashOf("delay");
const Id kMode = hashOf("mode");
const Id kBig = hashOf("big");
const Id kScript = hashOf("script");
constexpr int kShortLatency = 16;
constexpr int kLongLatency = 48;

class ClapLayer : public PluginFixture {
protected:
    ClapLayer() : PluginFixture(CLAP_TEST_PLUGIN_PATH, kId) {}
};

// What a host makes of the events it received: each parameter's last value, and whether every
// gesture it saw began before it ended and has ended.
struct HostView {
    std::map<Id, double> values;
    std::map<Id, int> open;
    std::map<Id, int> begins;
    int valuesSent = 0;
    bool paired = true;

    void take(const std::vector<OutputList::Item>& items) {
        for (const auto& item : items) {
            if (item.type == kEventParamValue) {
                values[item.paramId] = item.value;
                ++valuesSent;
            } else if (item.type == kEventParamGestureBegin) {
                ++begins[item.paramId];
                paired = paired && open[item.paramId]++ == 0;
            } else if (item.type == kEventParamGestureEnd) {
                paired = paired && --open[item.paramId] == 0;
            }
        }
    }
    bool allEnded() const {
        for (const auto& [id, depth] : open)
            if (depth != 0)
                return false;
        return paired;
    }
};

// An active plug-in whose host rests between the blocks it asks for, and keeps what it heard.
class ClapLayerAtRest : public ClapLayer {
protected:
    void SetUp() override {
        ClapLayer::SetUp();
        ASSERT_TRUE(host.activate(48000, 1, 64));
        state = host.ext<PluginState>(kExtState);
    }
    void block(const EventList& ev) {
        OutputList out;
        host.processAudio(audio, ev, out);
        view.take(out.items);
    }
    void block(Id id, double v) {
        EventList ev;
        ev.paramValue(0, id, v);
        block(ev);
    }

    const PluginState* state = nullptr;
    Audio audio{64};
    HostView view;
};

void fill(Audio& a, float v) {
    for (auto* chans : {&a.in, &a.sc})
        for (auto& ch : *chans)
            std::fill(ch.begin(), ch.end(), v);
}
}  // namespace

TEST(ClapEntry, DescriptorAndFactory) {
    Library lib(CLAP_TEST_PLUGIN_PATH);
    ASSERT_TRUE(lib.ok());
    EXPECT_EQ(lib.entry->version.major, 1u);
    // init may come more than once; each deinit balances one.
    EXPECT_TRUE(lib.entry->init(CLAP_TEST_PLUGIN_PATH));
    lib.entry->deinit();
    EXPECT_EQ(lib.entry->getFactory("clap.some-other-factory"), nullptr);
    EXPECT_EQ(lib.entry->getFactory(nullptr), nullptr);

    ASSERT_EQ(lib.factory->getPluginCount(lib.factory), 1u);
    EXPECT_EQ(lib.factory->getPluginDescriptor(lib.factory, 1), nullptr);
    const auto* d = lib.factory->getPluginDescriptor(lib.factory, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->id, kId);
    ASSERT_NE(d->features, nullptr);
    int n = 0;
    while (d->features[n] != nullptr)
        ++n;
    EXPECT_EQ(n, 3);
}

TEST(ClapEntry, UnknownIdCreatesNothingAndWritesNothing) {
    // Standard output may be the host's channel (a tool's JSON, a pipe), and
    // the host's log may not be asked for before init: the refusal is silent.
    TestHost host(CLAP_TEST_PLUGIN_PATH);
    for (const char* bad :
         {"com.korvelaudio.claptest.extra", "com.korvelaudio.clap", "", static_cast<const char*>(nullptr)}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(host.create(bad)) << (bad != nullptr ? bad : "(null)");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(host.logLines().empty());
}

TEST_F(ClapLayer, ParamInfosUseHashedIdsAndFlags) {
    ASSERT_EQ(params->count(host.plugin), 6u);
    struct Expect {
        Id id;
        const char* name;
        bool automatable, stepped;
        double def;
    };
    const Expect expected[] = {
        {kGain, "Gain", true, false, 0.5},        {kScMix, "Sidechain Mix", true, false, 0.0},
        {kDelay, "Long Delay", false, true, 0.0}, {kMode, "Mode", true, false, 0.0},
        {kBig, "Big Editor", true, true, 0.0},    {kScript, "Script", false, false, 0.0},
    };
    for (std::uint32_t i = 0; i < 6; ++i) {
        ParamInfo info;
        std::memset(&info, 0xab, sizeof(info));
        ASSERT_TRUE(params->getInfo(host.plugin, i, &info));
        EXPECT_EQ(info.id, expected[i].id) << i;
        EXPECT_STREQ(info.name, expected[i].name);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, 1.0);
        EXPECT_NEAR(info.defaultValue, expected[i].def, 1e-6);
        EXPECT_EQ((info.flags & kParamIsAutomatable) != 0, expected[i].automatable) << i;
        EXPECT_EQ((info.flags & kParamIsStepped) != 0, expected[i].stepped) << i;
        EXPECT_EQ(info.flags & kParamIsBypass, 0u);
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);

    ParamInfo info;
    EXPECT_FALSE(params->getInfo(host.plugin, 6, &info));
    EXPECT_EQ(host.misbehaviourCount(), 1);
}

TEST_F(ClapLayer, ValueAndTextBothWays) {
    char text[64];
    ASSERT_TRUE(params->valueToText(host.plugin, kMode, 1.0, text, sizeof(text)));
    EXPECT_STREQ(text, "C");
    double v = -1;
    ASSERT_TRUE(params->textToValue(host.plugin, kMode, "B", &v));
    EXPECT_NEAR(v, 0.5, 1e-6);

    for (double x : {0.0, 0.25, 0.5, 0.8125, 1.0}) {
        ASSERT_TRUE(params->valueToText(host.plugin, kGain, x, text, sizeof(text)));
        ASSERT_TRUE(params->textToValue(host.plugin, kGain, text, &v));
        EXPECT_NEAR(v, x, 0.01) << text;
    }

    // A tiny buffer still gets a terminated string; bad ids and NaN are refused.
    char tiny[2] = {'x', 'x'};
    ASSERT_TRUE(params->valueToText(host.plugin, kGain, 0.5, tiny, sizeof(tiny)));
    EXPECT_EQ(tiny[1], '\0');
    EXPECT_FALSE(params->valueToText(host.plugin, kGain, std::nan(""), text, sizeof(text)));
    EXPECT_FALSE(params->valueToText(host.plugin, 12345, 0.5, text, sizeof(text)));
    EXPECT_FALSE(params->textToValue(host.plugin, 12345, "1", &v));

    // Malformed UTF-8 and absurdly long texts from the host are refused, not decoded.
    for (const char* bad : {"\xff", "0.5\xc3", "\xe2\x82", "\xf4\x90\x80\x80", "\xc3("})
        EXPECT_FALSE(params->textToValue(host.plugin, kGain, bad, &v)) << bad;
    const std::string longText(5000, '1');
    EXPECT_FALSE(params->textToValue(host.plugin, kGain, longText.c_str(), &v));

    // Values set through flush come back normalised and clamped.
    setInactive(kGain, 0.75);
    EXPECT_NEAR(value(kGain), 0.75, 1e-6);
    setInactive(kGain, 7.0);
    EXPECT_NEAR(value(kGain), 1.0, 1e-6);
}

TEST_F(ClapLayer, StateRoundTripsThroughOneByteStreams) {
    setInactive(kGain, 0.3);
    setInactive(kMode, 0.5);
    setInactive(kDelay, 1.0);
    const auto* state = host.ext<PluginState>(kExtState);
    ASSERT_NE(state, nullptr);

    ByteWriter w(1);
    ASSERT_TRUE(state->save(host.plugin, &w.stream));
    ASSERT_GT(w.bytes.size(), 8u);

    TestHost other(CLAP_TEST_PLUGIN_PATH);
    ASSERT_TRUE(other.create(kId));
    const auto* otherState = other.ext<PluginState>(kExtState);
    const auto* otherParams = other.ext<PluginParams>(kExtParams);
    ByteReader r(w.bytes, 1);
    ASSERT_TRUE(otherState->load(other.plugin, &r.stream));
    EXPECT_EQ(r.pos, w.bytes.size());  // read to the end
    EXPECT_EQ(other.rescans.load(), 1);
    for (Id id : {kGain, kMode, kDelay, kScMix}) {
        double a = 0, b = 0;
        params->getValue(host.plugin, id, &a);
        otherParams->getValue(other.plugin, id, &b);
        EXPECT_NEAR(a, b, 1e-6) << id;
    }
    // The loaded long delay is reported once the plug-in is active.
    ASSERT_TRUE(other.activate(48000, 1, 256));
    EXPECT_EQ(other.ext<PluginLatency>(kExtLatency)->get(other.plugin), (std::uint32_t) kLongLatency);
    other.deactivate();
    EXPECT_EQ(other.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, BadStreamsAreIgnoredWithRescan) {
    const auto* state = host.ext<PluginState>(kExtState);
    setInactive(kGain, 0.3);

    // Refused by the processor: load says so, and the host still rescans.
    ByteReader garbage(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 3);
    EXPECT_FALSE(state->load(host.plugin, &garbage.stream));
    EXPECT_EQ(host.rescans.load(), 1);
    EXPECT_NEAR(value(kGain), 0.3, 1e-6);

    ByteReader empty(std::vector<std::uint8_t>{});
    EXPECT_FALSE(state->load(host.plugin, &empty.stream));
    ByteReader failing(std::vector<std::uint8_t>{1, 2, 3}, 1, true);
    EXPECT_FALSE(state->load(host.plugin, &failing.stream));
    EXPECT_EQ(host.rescans.load(), 1);

    ByteWriter failingWriter(1, true);
    EXPECT_FALSE(state->save(host.plugin, &failingWriter.stream));
    EXPECT_NEAR(value(kGain), 0.3, 1e-6);
}

// What a state load changes reaches the host through the rescan that follows
// it, never as parameter events (which a host takes for the user's edits):
// no flush request, nothing in the next flush or block. A restart is
// requested only when the load changed the latency.
TEST_F(ClapLayer, StateLoadSendsNoParameterEventsAndOnlyANeededRestart) {
    const auto* state = host.ext<PluginState>(kExtState);
    EventList none;
    auto drain = [&] {
        host.pump(3);
        OutputList out;
        params->flush(host.plugin, none.input(), out.output());
    };
    setInactive(kGain, 0.25);
    setInactive(kScMix, 0.5);
    setInactive(kDelay, 1.0);
    drain();
    ByteWriter saved(64);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));
    setInactive(kGain, 0.9);
    setInactive(kDelay, 0.0);
    drain();

    const int flushes = host.flushRequests.load();
    ByteReader r(saved.bytes, 7);
    ASSERT_TRUE(state->load(host.plugin, &r.stream));
    host.pump(5);
    EXPECT_EQ(host.flushRequests.load(), flushes);
    OutputList afterLoad;
    params->flush(host.plugin, none.input(), afterLoad.output());
    EXPECT_TRUE(afterLoad.items.empty());
    EXPECT_NEAR(value(kGain), 0.25, 1e-6);
    EXPECT_NEAR(value(kDelay), 1.0, 1e-6);
    EXPECT_EQ(host.rescans.load(), 1);

    // Active: a load that changes the latency asks for a restart; loading the
    // same state again asks for nothing.
    setInactive(kDelay, 0.0);
    drain();
    ASSERT_TRUE(host.activate(48000, 1, 64));
    for (int round = 0; round < 2; ++round) {
        ByteReader again(saved.bytes, 64);
        ASSERT_TRUE(state->load(host.plugin, &again.stream));
        host.pump(5);
        EXPECT_EQ(host.restartRequests.load(), 1) << round;
        Audio a(64);
        OutputList out;
        host.processAudio(a, none, out);
        EXPECT_TRUE(out.items.empty()) << round;
    }
    host.deactivate();
    EXPECT_EQ(host.flushRequests.load(), flushes);
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// At every rate and block size, the output is the input delayed by exactly
// the reported latency, sample for sample.
TEST_F(ClapLayer, OutputIsInputDelayedByLatencyAtEveryRateAndBlockSize) {
    std::mt19937 rng(7);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 22050.0}) {
        for (std::uint32_t block : {1u, 7u, 64u, 127u, 4096u, 0u}) {
            const std::uint32_t maxBlock = block == 0 ? 1000u : block;
            ASSERT_TRUE(host.activate(rate, 1, maxBlock));
            ASSERT_EQ(latency(), (std::uint32_t) kShortLatency);

            const std::uint32_t total = 6000;
            std::vector<float> in(total), out;
            for (std::uint32_t i = 0; i < total; ++i)
                in[i] = std::sin(0.01f * (float) i) * 0.5f + (i == 100 ? 1.0f : 0.0f);

            host.onAudioThread([&] {
                EventList none;
                OutputList sink;
                std::uniform_int_distribution<std::uint32_t> pick(1, maxBlock);
                for (std::uint32_t pos = 0; pos < total;) {
                    const auto n = std::min(total - pos, block == 0 ? pick(rng) : block);
                    Audio a(n);
                    for (std::uint32_t i = 0; i < n; ++i)
                        a.in[0][i] = a.in[1][i] = in[pos + i];
                    ASSERT_EQ(host.processHere(a, none, sink), kProcessContinue);
                    out.insert(out.end(), a.out[1].begin(), a.out[1].begin() + n);
                    pos += n;
                }
            });
            for (std::uint32_t i = 0; i < total; ++i)
                ASSERT_EQ(out[i], i < (std::uint32_t) kShortLatency ? 0.0f : in[i - kShortLatency])
                    << rate << " " << block << " " << i;
            host.deactivate();
        }
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, EventsBeforeTheEndApplyToTheBlockLaterOnesAfterIt) {
    ASSERT_TRUE(host.activate(48000, 1, 64));
    auto run = [&](const EventList& ev) {
        Audio a(64);
        fill(a, 1.0f);
        OutputList out;
        EXPECT_EQ(host.processAudio(a, ev, out), kProcessContinue);
        EXPECT_TRUE(out.items.empty());  // host changes are not echoed
        return a.out[0][63];
    };
    EventList none;
    EXPECT_EQ(run(none), 1.0f);

    EventList mute;  // inside the block: the whole block sees it
    mute.paramValue(40, kGain, 0.0);
    EXPECT_EQ(run(mute), 0.0f);

    EventList atEnd;  // stamped at the end: applied after this block
    atEnd.paramValue(64, kGain, 0.5);
    EXPECT_EQ(run(atEnd), 0.0f);
    EXPECT_EQ(run(none), 1.0f);

    // Unknown spaces and types are stepped over by their size.
    EventList mixed;
    struct Odd {
        EventHeader h;
        std::uint8_t payload[13];
    } odd{};
    odd.h = {sizeof(Odd), 0, 7, kEventParamValue, 0};
    mixed.raw(&odd, sizeof(odd));
    odd.h = {sizeof(Odd), 1, kCoreEventSpace, 200, 0};
    mixed.raw(&odd, sizeof(odd));
    mixed.paramValue(2, kGain, 0.0);
    EXPECT_EQ(run(mixed), 0.0f);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, LatencyChangeAsksForRestartAndIsReportedAfterIt) {
    ASSERT_TRUE(host.activate(48000, 1, 256));
    EXPECT_EQ(latency(), (std::uint32_t) kShortLatency);

    EventList ev;
    ev.paramValue(0, kDelay, 1.0);
    Audio a(256);
    OutputList out;
    host.processAudio(a, ev, out);
    // The processor updates its latency on the message thread; the host's loop runs it.
    ASSERT_TRUE(host.pumpUntil([&] { return host.restartRequests.load() > 0; }));

    host.deactivate();
    EXPECT_EQ(latency(), (std::uint32_t) kLongLatency);
    int changes = host.latencyChanges.load();
    ASSERT_TRUE(host.activate(48000, 1, 256));
    EXPECT_EQ(host.latencyChanges.load(), ++changes);  // told while it activates
    Audio b(256);
    b.in[0][0] = b.in[1][0] = 1.0f;
    EventList none;
    host.processAudio(b, none, out);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b.out[0][i], i == kLongLatency ? 1.0f : 0.0f) << i;
    host.deactivate();

    // Changed while inactive: the next activation reports it; an unchanged one does not.
    setInactive(kDelay, 0.0);
    EXPECT_EQ(latency(), (std::uint32_t) kShortLatency);
    ASSERT_TRUE(host.activate(48000, 1, 256));
    EXPECT_EQ(host.latencyChanges.load(), ++changes);
    host.deactivate();
    ASSERT_TRUE(host.activate(48000, 1, 256));
    EXPECT_EQ(host.latencyChanges.load(), changes);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, FlushBetweenBlocksAppliesTheHostsChanges) {
    // Legal while processing as long as it does not overlap a process call.
    ASSERT_TRUE(host.activate(48000, 1, 64));
    host.onAudioThread([&] {
        EventList ev;
        OutputList out;
        ev.paramValue(0, kGain, 0.25);
        params->flush(host.plugin, ev.input(), out.output());
        EXPECT_TRUE(out.items.empty());
    });
    EXPECT_NEAR(value(kGain), 0.25, 1e-6);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, ProcessorChangesReachHostThroughFlushAndProcess) {
    // Not processing: mode C makes the processor move the gain on the message
    // thread; the change is queued, the host is asked to flush, and the flush
    // hands over gesture, value and gesture end.
    EventList ev;
    OutputList out;
    ev.paramValue(0, kMode, 1.0);
    params->flush(host.plugin, ev.input(), out.output());
    EXPECT_TRUE(out.items.empty());  // the host's own change is not echoed
    ASSERT_TRUE(host.pumpUntil([&] { return host.flushRequests.load() > 0; }));
    OutputList later;
    EventList none;
    params->flush(host.plugin, none.input(), later.output());
    auto all = out.items;
    all.insert(all.end(), later.items.begin(), later.items.end());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].type, kEventParamGestureBegin);
    EXPECT_EQ(all[1].type, kEventParamValue);
    EXPECT_EQ(all[1].paramId, kGain);
    EXPECT_NEAR(all[1].value, 0.25, 1e-6);
    EXPECT_EQ(all[2].type, kEventParamGestureEnd);
    for (auto& item : all)
        EXPECT_EQ(item.paramId, kGain);

    // Processing: a change made on the message thread leaves with the next block, and the
    // host is asked for a flush all the same (it may not be calling process).
    setInactive(kMode, 0.0);
    host.pump(3);
    ASSERT_TRUE(host.activate(48000, 1, 64));
    const int flushesBefore = host.flushRequests.load();
    EventList toC;
    toC.paramValue(0, kMode, 1.0);
    Audio a(64);
    OutputList first;
    host.processAudio(a, toC, first);
    host.pump(3);
    EXPECT_TRUE(first.items.empty());
    OutputList second;
    host.processAudio(a, none, second);
    ASSERT_EQ(second.items.size(), 3u);
    EXPECT_EQ(second.items[1].paramId, kGain);
    EXPECT_EQ(host.flushRequests.load(), flushesBefore + 1);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// A host at rest (processing started, then no process call) learns of an edit the plug-in
// makes itself from its main loop, not from inside the edit: one mark of its state as changed
// and one flush request, however many events the edit queued; the next block still carries the
// edit. Once the host has taken the changes, the next edit marks again. The host's own events
// and state loads mark nothing.
TEST_F(ClapLayer, OwnEditsMarkTheStateOnceUntilTakenHostEventsAndLoadsNever) {
    ASSERT_TRUE(host.activate(48000, 1, 64));
    EventList none;
    Audio a(64);
    auto block = [&](Id id, double v) {
        EventList ev;
        ev.paramValue(0, id, v);
        OutputList out;
        host.processAudio(a, ev, out);
        return out.items;
    };

    // Mode C makes the processor move the gain on the message thread, as an editor does.
    block(kGain, 0.5);
    block(kMode, 1.0);
    EXPECT_EQ(host.markDirty.load(), 0);
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() > 0; }));
    host.pump(5);
    EXPECT_EQ(host.markDirty.load(), 1);  // gesture, value and gesture end: one mark
    EXPECT_EQ(host.flushRequests.load(), 1);
    OutputList taken;
    host.processAudio(a, none, taken);
    ASSERT_EQ(taken.items.size(), 3u);
    EXPECT_EQ(taken.items[1].type, kEventParamValue);
    EXPECT_EQ(taken.items[1].paramId, kGain);
    EXPECT_NEAR(taken.items[1].value, 0.25, 1e-6);
    EXPECT_NEAR(value(kGain), 0.25, 1e-6);

    // Once the host has taken the changes, the next edit marks again.
    EXPECT_TRUE(block(kMode, 0.0).empty());
    host.pump(5);
    block(kMode, 1.0);
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() > 1; }));
    host.pump(5);
    EXPECT_EQ(host.markDirty.load(), 2);
    EXPECT_EQ(host.flushRequests.load(), 2);
    EXPECT_EQ(block(kGain, 0.8).size(), 3u);

    // A state load (here one that changes the gain back) and host events mark nothing.
    const auto* state = host.ext<PluginState>(kExtState);
    ByteWriter saved(64);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));
    block(kGain, 0.6);
    ByteReader r(saved.bytes, 64);
    ASSERT_TRUE(state->load(host.plugin, &r.stream));
    EXPECT_NEAR(value(kGain), 0.8, 1e-6);
    host.pump(5);
    EXPECT_TRUE(block(kScMix, 0.3).empty());
    host.deactivate();
    setInactive(kGain, 0.1);
    host.pump(5);
    EXPECT_EQ(host.markDirty.load(), 2);
    EXPECT_EQ(host.flushRequests.load(), 2);
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// The host hears of the plug-in's own edits only after JUCE's parameter listener has returned:
// the listener runs under the parameter's lock, which the audio thread takes to apply a host
// event for the same parameter. A host whose mark_dirty waits for its audio thread (a host that
// takes its engine lock there) still gets that block processed.
TEST_F(ClapLayerAtRest, HostCallsForOwnEditsWaitForNoParameterLock) {
    std::mutex m;
    std::condition_variable cv;
    bool inMarkDirty = false, processed = false, markDirtyGaveUp = false;
    host.onMarkDirty = [&] {
        std::unique_lock<std::mutex> lock(m);
        inMarkDirty = true;
        cv.notify_all();
        // The safety net only: a plug-in that holds the lock keeps the block waiting for it.
        markDirtyGaveUp = !cv.wait_for(lock, std::chrono::seconds(10), [&] { return processed; });
    };
    std::thread audio([&] {
        {
            std::unique_lock<std::mutex> lock(m);
            if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return inMarkDirty; }))
                return;
        }
        block(kGain, 0.9);  // the main thread waits in mark_dirty meanwhile
        std::lock_guard<std::mutex> lock(m);
        processed = true;
        cv.notify_all();
    });

    // Mode C makes the processor move the gain on the main thread, as an editor does.
    block(kMode, 1.0);
    EXPECT_TRUE(host.pumpUntil([&] { return host.markDirty.load() > 0; }));
    audio.join();
    EXPECT_TRUE(processed);
    EXPECT_FALSE(markDirtyGaveUp);
    host.onMarkDirty = nullptr;
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// Some hosts never answer request_callback: the plug-in's own edits reach them all the same,
// from JUCE's message loop on the main thread.
TEST_F(ClapLayerAtRest, OwnEditsReachAHostThatNeverCallsBack) {
    host.honourCallbacks = false;
    block(kMode, 1.0);  // mode C makes the processor move the gain, as an editor does
    EXPECT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == 1 && host.flushRequests.load() == 1; }));
    // Once the host has taken the changes, the next edit is told again.
    block(kMode, 0.0);
    host.pump(3);
    block(kMode, 1.0);
    EXPECT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == 2 && host.flushRequests.load() == 2; }));
    EXPECT_EQ(view.begins[kGain], 1);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// A drag of more motions than the queue holds, while the host rests (processing, no process
// call): the host saves in the middle, and the click after the save still marks its state.
// The next block brings every parameter's latest value, with each gesture begun and ended.
TEST_F(ClapLayerAtRest, AFullQueueLosesNoMarkValueOrGestureEnd) {
    block(kScript, 1.0);  // drag now, click after the next save
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == 1; }));
    EXPECT_NEAR(value(kGain), 0.75, 1e-6);

    ByteWriter saved(4096);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == 2; }));
    EXPECT_NEAR(value(kScMix), 0.5, 1e-6);
    EXPECT_EQ(view.valuesSent, 0);  // the host has not taken anything yet

    block(EventList{});
    EXPECT_TRUE(view.allEnded());
    EXPECT_EQ(view.begins[kGain], 1);
    EXPECT_EQ(view.begins[kScMix], 1);
    for (Id id : {kGain, kScMix}) {
        ASSERT_EQ(view.values.count(id), 1u) << id;
        EXPECT_NEAR(view.values[id], value(id), 1e-6) << id;
    }
    // Nothing is left over for the next block, and the host is marked again only after it took
    // the changes.
    const int sentBefore = view.valuesSent;
    block(EventList{});
    EXPECT_EQ(view.valuesSent, sentBefore);
    host.pump(5);
    EXPECT_EQ(host.markDirty.load(), 2);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// What the processor changes itself while it processes stays with it, gestures included: nothing
// reaches the host, and nothing asks it for a flush or marks its state. An edit on the main
// thread afterwards still does.
TEST_F(ClapLayerAtRest, ChangesMadeWhileProcessingAreNotSent) {
    block(kMode, 0.5);  // mode B: the processor moves the gain in the block
    EXPECT_NEAR(value(kGain), 0.125, 1e-6);
    host.pump(5);
    block(EventList{});
    EXPECT_TRUE(view.begins.empty());
    EXPECT_EQ(view.valuesSent, 0);
    EXPECT_EQ(host.markDirty.load(), 0);
    EXPECT_EQ(host.flushRequests.load(), 0);

    block(kMode, 1.0);  // mode C: the gain moves on the main thread, as an editor moves it
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == 1; }));
    block(EventList{});
    EXPECT_EQ(view.begins[kGain], 1);
    EXPECT_NEAR(view.values[kGain], 0.25, 1e-6);
    EXPECT_TRUE(view.allEnded());
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

// Values of the plug-in's own edits still queued when the host loads a state (its undo, or a
// preset of its own) are stale: the rescan after the load tells the host every value. The
// gestures around them still reach it in pairs, and the next edit marks its state again.
TEST_F(ClapLayerAtRest, StateLoadDropsQueuedValuesAndReArmsTheMark) {
    block(kGain, 0.8);
    ByteWriter saved(4096);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));

    struct Case {
        const char* what;
        Id trigger;
        double triggerValue;
        int marksAfterLoad;  // the armed click after the load marks again
    };
    // One click (mode C moves the gain), and a drag longer than the queue with an armed click
    // that follows the load.
    const Case cases[] = {{"click", kMode, 1.0, 1}, {"drag", kScript, 1.0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        block(kGain, 0.8);
        const int marks = host.markDirty.load();
        const int rescans = host.rescans.load();
        block(c.trigger, c.triggerValue);
        ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == marks + 1; }));
        EXPECT_NE(value(kGain), 0.8);

        ByteReader r(saved.bytes, 4096);
        ASSERT_TRUE(state->load(host.plugin, &r.stream));
        EXPECT_EQ(host.rescans.load(), rescans + 1);
        view.values.erase(kGain);  // the rescan: the host reads the value it shows
        EXPECT_TRUE(host.pumpUntil([&] { return host.markDirty.load() == marks + c.marksAfterLoad; }));
        host.pump(5);
        EXPECT_EQ(host.markDirty.load(), marks + c.marksAfterLoad);

        block(kMode, 0.0);
        EXPECT_EQ(view.values.count(kGain), 0u);
        EXPECT_NEAR(value(kGain), 0.8, 1e-6);
        EXPECT_TRUE(view.allEnded());
    }
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, OfflineRenderTailAndTrackInfo) {
    ASSERT_TRUE(host.activate(48000, 1, 64));
    const auto* tail = host.ext<PluginTail>(kExtTail);
    const auto* render = host.ext<PluginRender>(kExtRender);
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(tail->get(host.plugin), 24000u);  // 0.5 s realtime
    EXPECT_TRUE(render->set(host.plugin, kRenderOffline));
    EXPECT_EQ(tail->get(host.plugin), 48000u);  // the processor sees non-realtime
    EXPECT_TRUE(render->set(host.plugin, kRenderRealtime));
    EXPECT_EQ(tail->get(host.plugin), 24000u);
    EXPECT_FALSE(render->set(host.plugin, 9));
    host.deactivate();

    const auto* track = host.ext<PluginTrackInfo>(kExtTrackInfo);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(host.ext<PluginTrackInfo>(kExtTrackInfoCompat), track);
    track->changed(host.plugin);
}

TEST_F(ClapLayer, PortsMatchTheProcessorsBuses) {
    const auto* ports = host.ext<PluginAudioPorts>(kExtAudioPorts);
    ASSERT_NE(ports, nullptr);
    ASSERT_EQ(ports->count(host.plugin, true), 2u);
    ASSERT_EQ(ports->count(host.plugin, false), 1u);
    AudioPortInfo info;
    ASSERT_TRUE(ports->get(host.plugin, 0, true, &info));
    EXPECT_EQ(info.id, 32768u);
    EXPECT_STREQ(info.name, "Input");
    EXPECT_EQ(info.flags, (std::uint32_t) kAudioPortIsMain);
    EXPECT_EQ(info.channelCount, 2u);
    EXPECT_STREQ(info.portType, kPortStereo);
    EXPECT_EQ(info.inPlacePair, 1u);
    ASSERT_TRUE(ports->get(host.plugin, 1, true, &info));
    EXPECT_EQ(info.id, 32769u);
    EXPECT_STREQ(info.name, "Sidechain");
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.channelCount, 2u);  // enabled by init
    EXPECT_EQ(info.inPlacePair, kInvalidId);
    ASSERT_TRUE(ports->get(host.plugin, 0, false, &info));
    EXPECT_EQ(info.id, 1u);
    EXPECT_STREQ(info.name, "Output");
    EXPECT_EQ(info.inPlacePair, 32768u);
    EXPECT_FALSE(ports->get(host.plugin, 1, false, &info));

    const auto* notes = host.ext<PluginNotePorts>(kExtNotePorts);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(host.plugin, true), 0u);
    EXPECT_EQ(notes->count(host.plugin, false), 0u);
}

TEST_F(ClapLayer, SidechainChannelsFollowTheMainOnes) {
    setInactive(kScMix, 1.0);
    ASSERT_TRUE(host.activate(48000, 1, 32));
    Audio a(32);
    for (auto& ch : a.sc)
        std::fill(ch.begin(), ch.end(), 0.5f);
    a.sc[1].assign(32, 0.25f);
    EventList none;
    OutputList out;
    host.processAudio(a, none, out);
    EXPECT_EQ(a.out[0][31], 0.5f);
    EXPECT_EQ(a.out[1][31], 0.25f);

    // Without the sidechain port the processor sees silence there.
    Audio b(32);
    b.sc[0].assign(32, 0.5f);
    host.processAudio(b, none, out, 1);
    EXPECT_EQ(b.out[0][31], 0.0f);
    host.deactivate();
}

TEST_F(ClapLayer, HostileBuffersAreHandledInBounds) {
    ASSERT_TRUE(host.activate(48000, 1, 64));
    EventList none;
    OutputList out;

    // In place: the host's input and output are the same memory.
    Audio a(64);
    a.in[0][0] = 1.0f;
    a.in[1][1] = 1.0f;
    a.outPtrs = a.inPtrs;
    host.processAudio(a, none, out);
    EXPECT_EQ(a.in[0][16], 1.0f);
    EXPECT_EQ(a.in[1][17], 1.0f);

    // Crossed: output 0 is input 1's memory and output 1 is input 0's.
    Audio x(64);
    x.in[0][2] = 1.0f;
    x.outPtrs = {x.inPtrs[1], x.inPtrs[0]};
    host.processAudio(x, none, out);
    EXPECT_EQ(x.in[1][18], 1.0f);  // out L (= in R memory) carries in L delayed

    // A short output port, a null channel, null data, no ports at all, no frames.
    Audio b(64);
    b.ports[2].channelCount = 1;
    auto p = b.process(none, out);
    p.audioOutputs[0].channelCount = 1;
    host.onAudioThread([&] { EXPECT_EQ(host.plugin->process(host.plugin, &p), kProcessContinue); });
    Audio c(64);
    c.outPtrs[1] = nullptr;
    c.inPtrs[0] = nullptr;
    host.processAudio(c, none, out);
    Audio d(64);
    auto q = d.process(none, out);
    q.audioInputs = nullptr;
    q.audioInputsCount = 3;
    d.ports[2].data32 = nullptr;
    host.onAudioThread([&] { EXPECT_EQ(host.plugin->process(host.plugin, &q), kProcessContinue); });
    Audio e(0);
    host.processAudio(e, none, out);
    Audio f(64);
    auto r = f.process(none, out);
    r.audioOutputs = nullptr;
    r.audioOutputsCount = 0;
    r.inEvents = nullptr;
    r.outEvents = nullptr;
    host.onAudioThread([&] { EXPECT_EQ(host.plugin->process(host.plugin, &r), kProcessContinue); });

    // More frames than announced: processed in pieces, still exact.
    Audio g(200);
    g.in[0][150] = 1.0f;
    host.processAudio(g, none, out);
    EXPECT_EQ(g.out[0][166], 1.0f);
    host.deactivate();
}

TEST_F(ClapLayer, MisbehavingCallsAreLoggedOnceEach) {
    Audio a(16);
    EventList none;
    OutputList out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(host.processAudio(a, none, out), kProcessError);
    int n = host.misbehaviourCount();
    EXPECT_EQ(n, 1);

    EXPECT_FALSE(host.plugin->activate(host.plugin, std::nan(""), 1, 64));
    EXPECT_FALSE(host.plugin->activate(host.plugin, 0.0, 1, 64));  // the same complaint
    EXPECT_FALSE(host.plugin->activate(host.plugin, 48000.0, 1, 0));
    EXPECT_EQ(host.misbehaviourCount(), n += 2);

    ASSERT_TRUE(host.activate(48000, 1, 64));
    for (int i = 0; i < 3; ++i) {
        host.plugin->reset(host.plugin);                         // main thread instead of audio
        params->flush(host.plugin, none.input(), out.output());  // active: belongs to the audio thread
    }
    EXPECT_EQ(host.misbehaviourCount(), n += 2);
    host.deactivate();
    host.plugin->deactivate(host.plugin);
    host.plugin->deactivate(host.plugin);
    EXPECT_EQ(host.misbehaviourCount(), ++n);

    // A host that starts processing from a thread it does not call the audio
    // thread (an export, say) hears it once, however often it does so.
    ASSERT_TRUE(host.plugin->activate(host.plugin, 48000, 1, 64));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(host.plugin->startProcessing(host.plugin));
        host.plugin->stopProcessing(host.plugin);
    }
    host.plugin->deactivate(host.plugin);
    EXPECT_EQ(host.misbehaviourCount(), n += 2);  // start_processing and stop_processing
}

// Some hosts activate an active plug-in again. The same settings change
// nothing (the audio in flight is kept); new ones take effect at once.
TEST_F(ClapLayer, ActivatingAgainKeepsOrAppliesTheSettings) {
    const auto* tail = host.ext<PluginTail>(kExtTail);
    struct Row {
        const char* name;
        double rate;
        std::uint32_t minFrames, maxFrames;
        bool keepsAudio;
    };
    const Row rows[] = {
        {"same settings", 48000, 1, 64, true},
        {"new rate", 96000, 1, 64, false},
        {"new block sizes", 48000, 32, 512, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(host.activate(48000, 1, 64));
        // An impulse at the end of a block is still in the delay line after it.
        Audio first(64);
        first.in[0][60] = 1.0f;
        EventList none;
        OutputList out;
        host.processAudio(first, none, out);
        host.onAudioThread([&] { host.plugin->stopProcessing(host.plugin); });

        EXPECT_TRUE(host.plugin->activate(host.plugin, row.rate, row.minFrames, row.maxFrames));
        EXPECT_EQ(tail->get(host.plugin), static_cast<std::uint32_t>(row.rate * 0.5));
        host.onAudioThread([&] { EXPECT_TRUE(host.plugin->startProcessing(host.plugin)); });
        Audio second(64);
        EXPECT_EQ(host.processAudio(second, none, out), kProcessContinue);
        EXPECT_EQ(second.out[0][60 + kShortLatency - 64], row.keepsAudio ? 1.0f : 0.0f);
        host.deactivate();
    }

    // While processing, the audio thread may be inside process: new settings
    // are refused then, the same ones still accepted.
    ASSERT_TRUE(host.activate(48000, 1, 64));
    EXPECT_TRUE(host.plugin->activate(host.plugin, 48000, 1, 64));
    EXPECT_FALSE(host.plugin->activate(host.plugin, 96000, 1, 64));
    EXPECT_EQ(tail->get(host.plugin), 24000u);
    host.deactivate();

    // One complaint for each kind, none of them an error.
    int activateLines = 0;
    for (auto& line : host.logLines())
        activateLines += line.find("activate called on an active plug-in") != std::string::npos;
    EXPECT_EQ(activateLines, 1);
    EXPECT_EQ(host.misbehaviourCount(), 2);  // and "new settings while processing"
}

TEST_F(ClapLayer, ResizeHintsSayTheEditorDoesNotResize) {
    const auto* gui = host.ext<PluginGui>(kExtGui);
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(gui->canResize(host.plugin));
    GuiResizeHints hints;
    std::memset(&hints, 0xff, sizeof(hints));
    ASSERT_TRUE(gui->getResizeHints(host.plugin, &hints));
    EXPECT_FALSE(hints.canResizeHorizontally);
    EXPECT_FALSE(hints.canResizeVertically);
    EXPECT_FALSE(hints.preserveAspectRatio);
    EXPECT_FALSE(gui->getResizeHints(host.plugin, nullptr));
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(ClapLayer, NormalSessionLogsNothingAndRegistersReadOnlyDescriptors) {
    EXPECT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.timers.begin()->second, 20u);
    ASSERT_FALSE(host.fds.empty());
    for (auto& [fd, flags] : host.fds)
        EXPECT_EQ(flags, (std::uint32_t) kFdRead) << fd;

    ASSERT_TRUE(host.activate(44100, 32, 512));
    host.onAudioThread([&] {
        host.plugin->reset(host.plugin);
        EventList ev;
        OutputList out;
        for (int i = 0; i < 50; ++i) {
            ev.clear();
            ev.paramValue((std::uint32_t) i % 512, kGain, (i % 10) / 10.0);
            Audio a(512);
            fill(a, 0.1f);
            host.processHere(a, ev, out);
        }
    });
    host.pump(5);
    host.deactivate();
    host.destroy();
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(host.fds.empty());
}

TEST(ClapHostSupport, MissingTimerAndFdSupportIsLoggedAsWarning) {
    TestHost host(CLAP_TEST_PLUGIN_PATH);
    host.offerTimersAndFds = false;
    ASSERT_TRUE(host.create(kId));
    const auto lines = host.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::to_string((int) kLogWarning) + ":", 0), 0u) << lines[0];
}

TEST_F(ClapLayer, ProcessDoesNotAllocate) {
    if (!alloc_counter::countsMalloc())
        GTEST_SKIP() << "the allocator belongs to the sanitizer here";
    ASSERT_TRUE(host.activate(48000, 1, 512));
    long count = -1;
    host.onAudioThread([&] {
        EventList ev;
        OutputList out;
        out.items.reserve(1024);
        Audio a(512);
        fill(a, 0.2f);
        host.processHere(a, ev, out);  // warm-up
        ev.paramValue(3, kGain, 0.2);
        ev.paramValue(100, kScMix, 0.7);
        ev.paramValue(600, kGain, 0.9);
        alloc_counter::start();
        for (int i = 0; i < 20; ++i)
            host.processHere(a, ev, out);
        count = alloc_counter::stop();
    });
    EXPECT_EQ(count, 0);

    // Nor does taking a queue that overflowed into the per-parameter records.
    EventList toDrag;
    toDrag.paramValue(0, kScript, 0.5);  // a drag longer than the queue, then a click
    Audio b(64);
    OutputList ignored;
    host.processAudio(b, toDrag, ignored);
    ASSERT_TRUE(host.pumpUntil([&] { return std::abs(value(kScMix) - 0.5) < 1e-6; }));
    std::size_t taken = 0;
    host.onAudioThread([&] {
        EventList none;
        OutputList out;
        out.items.reserve(8192);
        alloc_counter::start();
        host.processHere(b, none, out);
        count = alloc_counter::stop();
        taken = out.items.size();
    });
    EXPECT_EQ(count, 0);
    EXPECT_GT(taken, 4096u);
    host.deactivate();
}
