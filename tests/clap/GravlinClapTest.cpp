// The Gravlin.clap deliverable driven through the ABI by the test host.

#include "AllocationCounter.h"
#include "PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace clapt;

namespace {
// The fixture, the extra hosts the tests create and the descriptor check share this id. The
// Descriptor test also asks for it with a trailing 2, so a lookup that matched only a prefix would
// fail there.
constexpr const char* kId = "com.korvelaudio.gravlin";

// One expected parameter. The table is matched by position against getInfo(i), so its order is
// part of the contract, while values are looked up by the hash of `id`.
struct ParamRow {
    const char* id;
    const char* name;
    bool automatable;
    bool stepped;
    // Compared within 1e-4, so rounded decimals are enough. It is also the value expected after a
    // refused load into a fresh plug-in.
    double defaultNormalised;
};

// Host order; defaults normalised to 0..1.
const ParamRow kRows[] = {
    {"input", "Input", true, false, 0.199982},      {"output", "Output", true, false, 0.625916},
    {"attack", "Attack", true, false, 0.5},         {"release", "Release", true, false, 0.665955},
    {"ratio", "Ratio", true, false, 0.0},           {"bypass", "Bypass", true, true, 0.0},
    {"link", "Stereo Link", true, false, 1.0},      {"mix", "Dry/Wet", true, false, 1.0},
    {"hf", "HF Make-Up", true, true, 0.0},          {"punch", "Sidechain Punch", true, true, 0.0},
    {"scf", "Sidechain Filter", true, true, 0.0},   {"scfhz", "Sidechain Filter Freq", true, false, 0.3655},
    {"ext", "External Sidechain", true, true, 0.0}, {"extdb", "External Sidechain Level", true, false, 0.5},
    {"meter", "Meter", false, false, 0.0},          {"match", "Bypass Level Match", false, true, 0.0},
    {"track", "Track Mode", false, true, 0.0},
};

// The using-declarations keep the base overloads visible. Without them the string versions below
// would hide them, and the forwarding calls that pass a hash would not compile.
class GravlinClap : public PluginFixture {
protected:
    GravlinClap() : PluginFixture(GRAVLIN_CLAP_PATH, kId) {}

    using PluginFixture::setInactive;
    using PluginFixture::value;
    // Takes the readable id and forwards its hash, the form in which the ABI identifies
    // parameters.
    void setInactive(const char* param, double v) { setInactive(hashOf(param), v); }
    double value(const char* param) { return value(hashOf(param)); }

    // Runs `total` samples of one channel pair through the plug-in, both
    // channels fed the same input; returns the left output.
    std::vector<float> run(const std::vector<float>& in, std::uint32_t block) {
        std::vector<float> out;
        // `out` is filled by reference on the audio thread and returned right afterwards, so this
        // relies on onAudioThread finishing the work before it returns.
        host.onAudioThread([&] {
            EventList none;
            OutputList sink;
            // `block` must not be 0, or `n` would be 0 and `pos` would never advance. It should
            // also stay within the maximum block size given to activate.
            for (std::size_t pos = 0; pos < in.size();) {
                // The last block takes whatever is left: 48000 samples in blocks of 512 give 93
                // full blocks and one of 384.
                const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, in.size() - pos));
                Audio a(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    a.in[0][i] = a.in[1][i] = in[pos + i];
                // processHere is for code already running inside onAudioThread; tests on the main
                // thread call processAudio instead.
                host.processHere(a, none, sink);
                out.insert(out.end(), a.out[0].begin(), a.out[0].begin() + n);
                pos += n;
            }
        });
        return out;
    }

    // Compares magnitudes, so an inverted peak is found too. The strict comparison keeps the
    // earliest of equal peaks: {0.1, -0.5, 0.5} gives 1. An empty vector gives 0.
    std::size_t peakIndex(const std::vector<float>& x) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < x.size(); ++i)
            if (std::abs(x[i]) > std::abs(x[best]))
                best = i;
        return best;
    }
};
}  // namespace

TEST(GravlinClapEntry, Descriptor) {
    Library lib(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(lib.ok());
    ASSERT_EQ(lib.factory->getPluginCount(lib.factory), 1u);
    const auto* d = lib.factory->getPluginDescriptor(lib.factory, 0);
    // The checks below dereference the descriptor, so a null one has to end the test here.
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->version.major, 1u);
    EXPECT_STREQ(d->id, kId);
    EXPECT_STREQ(d->name, "Gravlin");
    EXPECT_STREQ(d->vendor, "KORVEL AUDIO");
    EXPECT_STREQ(d->pluginVersion, "1.2.0");
    EXPECT_STREQ(d->description, "Gravlin");
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manualUrl, "");
    EXPECT_STREQ(d->supportUrl, "");
    // The closing nullptr is compared as well, since EXPECT_STREQ treats two null pointers as
    // equal. This proves the list ends after four features.
    const char* expected[] = {"audio-effect", "compressor", "stereo", "mono", nullptr};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(d->features[i], expected[i]) << i;

    // Asked for another id, the factory creates nothing and writes nothing.
    TestHost host(GRAVLIN_CLAP_PATH);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The host was built before the captures began, so only output made during the refused
    // creation counts. Each GetCaptured call also ends its capture.
    EXPECT_FALSE(host.create("com.korvelaudio.gravlin2"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(host.logLines().empty());
}

TEST_F(GravlinClap, SeventeenParametersWithHashedIdsAndFlags) {
    // A hard stop, because the loop below indexes both the plug-in and kRows up to 16.
    ASSERT_EQ(params->count(host.plugin), 17u);
    for (std::uint32_t i = 0; i < 17; ++i) {
        const auto& row = kRows[i];
        ParamInfo info;
        ASSERT_TRUE(params->getInfo(host.plugin, i, &info));
        EXPECT_EQ(info.id, hashOf(row.id)) << row.id;
        EXPECT_STREQ(info.name, row.name);
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, 1.0);
        EXPECT_NEAR(info.defaultValue, row.defaultNormalised, 1e-4) << row.id;
        EXPECT_EQ((info.flags & kParamIsAutomatable) != 0, row.automatable) << row.id;
        EXPECT_EQ((info.flags & kParamIsStepped) != 0, row.stepped) << row.id;
        // Holds for every row, including the one called "bypass": it is an ordinary stepped
        // parameter and does not carry CLAP's bypass flag.
        EXPECT_EQ(info.flags & kParamIsBypass, 0u) << row.id;
        // Nothing has been set yet, so the live value must agree with the default the plug-in
        // advertises.
        EXPECT_NEAR(value(row.id), row.defaultNormalised, 1e-4) << row.id;
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(GravlinClap, ValueAndTextBothWays) {
    struct Case {
        const char* id;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"input", 0.0, "-Inf dB"}, {"input", 1.0, "0.00 dB"}, {"attack", 0.5, "4.00"},   {"mix", 1.0, "100 %"},
        {"ratio", 1.0, "ALL"},     {"extdb", 0.5, "0.0 dB"},  {"scfhz", 0.0, "53.1 Hz"}, {"bypass", 1.0, "On"},
    };
    char text[256];
    for (const auto& c : cases) {
        ASSERT_TRUE(params->valueToText(host.plugin, hashOf(c.id), c.value, text, sizeof(text))) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
        // Starts outside 0..1, so a conversion that reports success without writing a result fails
        // the comparison.
        double v = -1;
        ASSERT_TRUE(params->textToValue(host.plugin, hashOf(c.id), c.text, &v)) << c.id;
        // The tolerance is wider than elsewhere because the text is rounded for display and cannot
        // carry the full value back.
        EXPECT_NEAR(v, c.value, 1e-3) << c.id;
    }
}

TEST_F(GravlinClap, StateRoundTripsThroughOneByteStreams) {
    setInactive("input", 0.7);
    setInactive("ratio", 0.5);
    setInactive("track", 1.0);
    const auto* state = host.ext<PluginState>(kExtState);
    // CLAP streams may move fewer bytes than requested, so save and load must keep calling until
    // done. The limit of 1 makes that happen on every call.
    ByteWriter w(1);
    ASSERT_TRUE(state->save(host.plugin, &w.stream));
    // Eight header bytes and a closing zero make nine, so anything longer has content between
    // them. It also keeps the indexing below in range.
    ASSERT_GT(w.bytes.size(), 9u);
    EXPECT_EQ(w.bytes[0], 0x56);
    EXPECT_EQ(w.bytes[3], 0x21);
    EXPECT_EQ(w.bytes.back(), 0);

    TestHost other(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(other.create(kId));
    ByteReader r(w.bytes, 1);
    ASSERT_TRUE(other.ext<PluginState>(kExtState)->load(other.plugin, &r.stream));
    EXPECT_EQ(other.rescans.load(), 1);
    const auto* otherParams = other.ext<PluginParams>(kExtParams);
    for (const auto& row : kRows) {
        // The return value is not checked; a failed read leaves -1 in `b`, which no normalised
        // value matches.
        double b = -1;
        otherParams->getValue(other.plugin, hashOf(row.id), &b);
        EXPECT_NEAR(b, value(row.id), 1e-6) << row.id;
    }

    // A stream the processor rejects changes nothing and is reported as not
    // loaded, yet the host rescans.
    ByteReader bad(std::vector<std::uint8_t>{0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0, 'x', 'y'}, 1);
    ASSERT_FALSE(state->load(host.plugin, &bad.stream));
    // Exactly 1 also shows that the three setInactive calls above caused no rescan of their own.
    EXPECT_EQ(host.rescans.load(), 1);
    EXPECT_NEAR(value("input"), 0.7, 1e-6);
    EXPECT_EQ(other.misbehaviourCount() + host.misbehaviourCount(), 0);
}

// state.load tells the host whether the state was restored: true only for a
// state the processor accepted, which then sets every value; anything refused
// leaves every value as it was. Either way the host is asked to rescan.
TEST_F(GravlinClap, StateLoadReportsWhetherTheStateWasRestored) {
    // All three values lie far from their defaults (0.7 against 0.2, 0.5 against 0, 0.25 against
    // 1), so a restored state and an untouched one cannot be confused.
    setInactive("input", 0.7);
    setInactive("ratio", 0.5);
    setInactive("mix", 0.25);
    ByteWriter w(4096);
    ASSERT_TRUE(host.ext<PluginState>(kExtState)->save(host.plugin, &w.stream));
    const std::vector<std::uint8_t> saved = w.bytes;
    // Keeps the 6-byte and 8-byte slices in the table below within the vector.
    ASSERT_GT(saved.size(), 9u);

    // The saved stream with `insert` placed after the root's start tag.
    auto withInside = [&](const std::string& insert) {
        std::string xml = stateXml(saved);
        // The match starts at the `>` that closes the root tag, so inserting at `at + 1` lands
        // just before the first PARAM: `<R><PARAM` becomes `<R>text<PARAM`.
        const auto at = xml.find("><PARAM");
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void
        // and this lambda returns bytes.
        EXPECT_NE(at, std::string::npos);
        xml.insert(at + 1, insert);
        return stateBytes(xml);
    };
    // The fixed seed gives the same bytes in every run, so a failing random row can be reproduced.
    std::mt19937 rng(11);
    auto randomBytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v)
            b = static_cast<std::uint8_t>(rng());
        return v;
    };

    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool restored;
    };
    // The last rows pin down where `<?` matters: as a real processing instruction it causes
    // refusal, but inside a comment or CDATA section it is plain text and the state must load. A
    // bare search for `<?` would fail them.
    const Row rows[] = {
        {"16 random bytes", randomBytes(16), false},
        {"1 MB of random bytes", randomBytes(1u << 20), false},
        {"1 MB of zeros", std::vector<std::uint8_t>(1u << 20, 0), false},
        {"a truncated header", std::vector<std::uint8_t>(saved.begin(), saved.begin() + 6), false},
        {"the header alone", std::vector<std::uint8_t>(saved.begin(), saved.begin() + 8), false},
        {"cut inside the XML", std::vector<std::uint8_t>(saved.begin(), saved.begin() + saved.size() / 2), false},
        {"a processing instruction in an element", withInside("<?p?>text"), false},
        {"the saved state", saved, true},
        {"a comment holding <?", withInside("<!-- a <? b -->"), true},
        {"a CDATA section holding <?", withInside("<![CDATA[ <?x?> ]]>"), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh plug-in for each row, so that values from an accepted state cannot leak into the
        // check of a refused one.
        TestHost other(GRAVLIN_CLAP_PATH);
        ASSERT_TRUE(other.create(kId));
        const auto* otherParams = other.ext<PluginParams>(kExtParams);
        ByteReader r(row.bytes, 4096);
        EXPECT_EQ(other.ext<PluginState>(kExtState)->load(other.plugin, &r.stream), row.restored);
        EXPECT_EQ(other.rescans.load(), 1);
        for (const auto& p : kRows) {
            double v = -1;
            otherParams->getValue(other.plugin, hashOf(p.id), &v);
            // A restored row must match the plug-in that saved the state, a refused one the
            // defaults of a new instance.
            EXPECT_NEAR(v, row.restored ? value(p.id) : p.defaultNormalised, 1e-4) << p.id;
        }
        EXPECT_EQ(other.misbehaviourCount(), 0);
    }
}

// A load reaches the host as one rescan: no parameter events, no flush
// request; a restart only when the load changed the latency (track mode).
TEST_F(GravlinClap, StateLoadSendsOnlyWhatItChanged) {
    setInactive("input", 0.7);
    setInactive("scfhz", 0.8);
    setInactive("track", 1.0);
    ByteWriter w(4096);
    const auto* state = host.ext<PluginState>(kExtState);
    ASSERT_TRUE(state->save(host.plugin, &w.stream));

    TestHost other(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(other.create(kId));
    // Active before the load, so the change to track mode has to go through a restart request.
    ASSERT_TRUE(other.activate(48000, 1, 256));
    // The second round loads the same bytes again. Nothing changes then, so the restart counter,
    // which is never reset, must still read 1. The reader is rebuilt because the first load
    // consumed it.
    for (int round = 0; round < 2; ++round) {
        ByteReader r(w.bytes, 4096);
        ASSERT_TRUE(other.ext<PluginState>(kExtState)->load(other.plugin, &r.stream));
        other.pump(5);
        EXPECT_EQ(other.restartRequests.load(), 1) << round;  // the first load switched to track mode
        EXPECT_EQ(other.flushRequests.load(), 0) << round;
        EXPECT_EQ(other.markDirty.load(), 0) << round;  // a reopened session is not modified
        Audio a(256);
        EventList none;
        OutputList out;
        // Parameter events would leave the plug-in through the output list of a process call, so
        // one block is run to give them the chance to appear.
        other.processAudio(a, none, out);
        EXPECT_TRUE(out.items.empty()) << round;
    }
    other.deactivate();
    EXPECT_EQ(other.rescans.load(), 2);
    EXPECT_EQ(other.misbehaviourCount(), 0);
}

TEST_F(GravlinClap, FiniteOutputAtEveryRateAndBlockSize) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        // A size of 0 stands for blocks of random length from 1 to 700, drawn anew for each call.
        for (std::uint32_t block : {1u, 7u, 64u, 127u, 4096u, 0u}) {
            const std::uint32_t maxBlock = block == 0 ? 700u : block;
            ASSERT_TRUE(host.activate(rate, 1, maxBlock));
            // Single-sample blocks cost one process call per sample, so that case uses a shorter
            // signal.
            std::vector<float> in(block == 1 ? 2048 : 8192);
            for (auto& x : in)
                x = 2.0f * noise(rng);
            std::vector<float> out;
            host.onAudioThread([&] {
                std::uniform_int_distribution<std::uint32_t> pick(1, maxBlock);
                EventList none;
                OutputList sink;
                for (std::size_t pos = 0; pos < in.size();) {
                    const auto n = static_cast<std::uint32_t>(
                        std::min<std::size_t>(block == 0 ? pick(rng) : block, in.size() - pos));
                    Audio a(n);
                    for (std::uint32_t i = 0; i < n; ++i)
                        a.in[0][i] = a.in[1][i] = in[pos + i];
                    // Inside the lambda a failed ASSERT leaves only the lambda. The test body goes
                    // on to check the samples gathered so far and then deactivates.
                    ASSERT_EQ(host.processHere(a, none, sink), kProcessContinue);
                    // The channels are appended block by block; their order is irrelevant because
                    // only finiteness is checked.
                    out.insert(out.end(), a.out[0].begin(), a.out[0].begin() + n);
                    out.insert(out.end(), a.out[1].begin(), a.out[1].begin() + n);
                    pos += n;
                }
            });
            for (float y : out)
                ASSERT_TRUE(std::isfinite(y)) << rate << " " << block;
            host.deactivate();
        }
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(GravlinClap, CompressesLoudInput) {
    setInactive("input", 1.0);
    ASSERT_TRUE(host.activate(48000, 1, 512));
    // Measures gain as output energy over input energy, in dB, for a 1 kHz sine lasting one
    // second.
    auto gainDb = [&](float amplitude) {
        std::vector<float> in(48000);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = amplitude * std::sin(2.0f * 3.14159265f * 1000.0f * (float) i / 48000.0f);
        const auto out = run(in, 512);
        double si = 0, so = 0;
        // The first half second is left out so the gain can settle. The remaining 24000 samples
        // hold 500 whole cycles, so a steady sine delayed by the latency still has the same
        // energy.
        for (std::size_t i = 24000; i < in.size(); ++i) {
            si += (double) in[i] * in[i];
            so += (double) out[i] * out[i];
        }
        // The factor is 10 because these are energies: half the amplitude is a quarter of the
        // energy, about -6 dB.
        return 10.0 * std::log10(so / si);
    };
    // Both measurements share one activation, so the quiet one goes first, before the loud signal
    // can leave gain reduction behind.
    const double quiet = gainDb(0.001f);
    const double loud = gainDb(0.9f);
    // Comparing the two gains cancels any fixed gain in the path. If quiet measures -2 dB, loud
    // must come out below -8 dB.
    EXPECT_LT(loud, quiet - 6.0) << "quiet " << quiet << " dB, loud " << loud << " dB";
    host.deactivate();
}

TEST_F(GravlinClap, ImpulseArrivesAfterTheReportedLatencyInBothEngines) {
    ASSERT_TRUE(host.activate(48000, 1, 256));
    const auto normal = latency();
    EXPECT_GT(normal, 0u);
    std::vector<float> in(4096, 0.0f);
    in[1000] = 0.01f;
    // The buffer leaves 3095 samples after the impulse, so the reported latency has to be smaller
    // than that for the peak to be found.
    EXPECT_EQ(peakIndex(run(in, 256)), 1000u + normal);

    // Track mode from the host: the processor changes its latency, the host is
    // asked to restart, and the new latency is reported after reactivation.
    EventList ev;
    ev.paramValue(0, hashOf("track"), 1.0);
    Audio a(256);
    OutputList out;
    host.processAudio(a, ev, out);
    EXPECT_TRUE(out.items.empty());
    ASSERT_TRUE(host.pumpUntil([&] { return host.restartRequests.load() > 0; }));
    // CLAP lets latency change only around activation, so the plug-in is taken down before the new
    // figure is read.
    host.deactivate();
    const auto track = latency();
    EXPECT_LT(track, normal);
    ASSERT_TRUE(host.activate(48000, 1, 256));
    EXPECT_EQ(latency(), track);
    std::vector<float> later(4096, 0.0f);
    later[2000] = 0.01f;  // well after the engine switch's fades
    EXPECT_EQ(peakIndex(run(later, 256)), 2000u + track);
    host.deactivate();
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(GravlinClap, TailPortsAndRender) {
    ASSERT_TRUE(host.activate(44100, 1, 256));
    // The tail is 25 seconds at the current rate: 44100 * 25 = 1102500, and 96000 * 25 = 2400000
    // after the second activation. It must follow the rate, not stay a fixed sample count.
    EXPECT_EQ(host.ext<PluginTail>(kExtTail)->get(host.plugin), 1102500u);
    EXPECT_TRUE(host.ext<PluginRender>(kExtRender)->set(host.plugin, kRenderOffline));
    std::vector<float> in(2000, 0.3f);
    for (float y : run(in, 256))
        ASSERT_TRUE(std::isfinite(y));
    host.deactivate();
    ASSERT_TRUE(host.activate(96000, 1, 256));
    EXPECT_EQ(host.ext<PluginTail>(kExtTail)->get(host.plugin), 2400000u);
    host.deactivate();

    const auto* ports = host.ext<PluginAudioPorts>(kExtAudioPorts);
    ASSERT_EQ(ports->count(host.plugin, true), 2u);
    ASSERT_EQ(ports->count(host.plugin, false), 1u);
    // Ports are fetched by index but identified by id, and the two differ: input 0 has id 32768
    // and output 0 has id 1.
    const struct {
        bool input;
        std::uint32_t index, id;
        const char* name;
        bool main;
    } expected[] = {
        {true, 0, 32768, "Input", true}, {true, 1, 32769, "Sidechain", false}, {false, 0, 1, "Output", true}};
    for (const auto& e : expected) {
        AudioPortInfo info;
        ASSERT_TRUE(ports->get(host.plugin, e.index, e.input, &info));
        EXPECT_EQ(info.id, e.id);
        EXPECT_STREQ(info.name, e.name);
        EXPECT_EQ((info.flags & kAudioPortIsMain) != 0, e.main);
        EXPECT_EQ(info.channelCount, 2u);
        EXPECT_STREQ(info.portType, kPortStereo);
    }
    EXPECT_EQ(host.ext<PluginNotePorts>(kExtNotePorts)->count(host.plugin, true), 0u);
    EXPECT_EQ(host.misbehaviourCount(), 0);
}

TEST_F(GravlinClap, ProcessWithParameterEventsDoesNotAllocate) {
    if (!alloc_counter::countsMalloc())
        GTEST_SKIP() << "the allocator belongs to the sanitizer here";
    ASSERT_TRUE(host.activate(48000, 1, 512));
    // If the lambda never ran, -1 would remain and the final comparison with 0 would fail.
    long count = -1;
    host.onAudioThread([&] {
        EventList ev;
        OutputList out;
        Audio a(512);
        for (auto& ch : a.in)
            for (std::size_t i = 0; i < ch.size(); ++i)
                ch[i] = 0.5f * std::sin(0.05f * (float) i);
        for (int i = 0; i < 4; ++i)
            host.processHere(a, ev, out);  // warm-up
        // Events are added in rising sample order, as CLAP requires, and all fall inside the
        // 512-sample block.
        ev.paramValue(10, hashOf("input"), 0.8);
        ev.paramValue(100, hashOf("ratio"), 0.75);
        ev.paramValue(200, hashOf("mix"), 0.5);
        ev.paramValue(300, hashOf("bypass"), 1.0);
        // The buffers and event list are built before counting starts, so only the 20 process
        // calls are measured. Each call receives the same four events again.
        alloc_counter::start();
        for (int i = 0; i < 20; ++i)
            host.processHere(a, ev, out);
        count = alloc_counter::stop();
    });
    // Checked after counting has stopped, so that allocations by the test framework cannot enter
    // the figure.
    EXPECT_EQ(count, 0);
    host.deactivate();
}
