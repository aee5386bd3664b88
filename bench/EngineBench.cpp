// Real-time factor of the compressor engine: CPU seconds per second of audio, one core,
// one line per scenario. Run: build/release/bench/gravlin_bench [seconds per scenario]
// [word: only scenarios whose name contains it]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ExtComp.h"
#include "Program.h"

namespace {

using gravlin_bench::cpuNow;
using gravlin_bench::program;

struct Scenario {
    const char* name;
    double fs = 48000.0;
    bool track = false;
    int block = 256;
    bool stereo = true;
    mx4::Params params;
    mx4x::ExtParams ext;
    bool silence = false;
    bool useKey = false;
};

std::unique_ptr<mx4x::ExtComp> makeEngine(const Scenario& s) {
    auto e = std::make_unique<mx4x::ExtComp>();
    e->setTrackMode(s.track);
    e->setParams(s.params);
    e->setExt(s.ext);
    e->prepare(s.fs, s.block);
    return e;
}

// Processes `seconds` of audio; between blocks calls between(engine, blockIndex) when given.
// Returns the CPU time per second of audio (best of `repeats` runs).
double measure(const Scenario& s, double seconds, int repeats,
               const std::function<void(mx4x::ExtComp&, long)>& between = nullptr) {
    const int n = static_cast<int>(seconds * s.fs);
    std::vector<float> srcL(static_cast<std::size_t>(n)), srcR(static_cast<std::size_t>(n));
    if (!s.silence)
        program(srcL, srcR, s.fs, 1);
    std::vector<float> key(srcL);
    std::vector<float> tap(static_cast<std::size_t>(s.block));
    double best = 1e9;
    for (int rep = 0; rep < repeats; ++rep) {
        auto e = makeEngine(s);
        std::vector<float> l = srcL, r = srcR;
        const double t0 = cpuNow();
        long index = 0;
        for (int pos = 0; pos < n; pos += s.block, ++index) {
            const int len = std::min(s.block, n - pos);
            if (between)
                between(*e, index);
            e->process(l.data() + pos, s.stereo ? r.data() + pos : nullptr, len, s.useKey ? key.data() + pos : nullptr,
                       s.useKey ? key.data() + pos : nullptr, tap.data());
        }
        best = std::min(best, (cpuNow() - t0) / seconds);
    }
    return best;
}

const char* gFilter = nullptr;

bool wanted(const char* name) {
    return gFilter == nullptr || std::strstr(name, gFilter) != nullptr;
}

void report(const char* name, double rtf, double steady = 0.0) {
    if (steady > 0.0)
        std::printf("%-44s %.4f  (%.2fx steady)\n", name, rtf, rtf / steady);
    else
        std::printf("%-44s %.4f\n", name, rtf);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const double secs = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 5.0;
    const int reps = 3;
    if (argc > 2)
        gFilter = argv[2];
    std::printf("CPU seconds per second of audio (one core, best of %d runs of %.1f s)\n", reps, secs);

    Scenario loud;
    loud.name = "normal 48k stereo, program, compressing";
    loud.params.input = 0.5;
    if (wanted(loud.name))
        report(loud.name, measure(loud, secs, reps));

    Scenario quiet = loud;
    quiet.name = "normal 48k stereo, silence";
    quiet.silence = true;
    if (wanted(quiet.name))
        report(quiet.name, measure(quiet, secs, reps));

    Scenario track = loud;
    track.name = "track 48k stereo, program";
    track.track = true;
    if (wanted(track.name))
        report(track.name, measure(track, secs, reps));

    Scenario track192 = loud;
    track192.name = "track 192k stereo, mix 50%";
    track192.fs = 192000.0;
    track192.track = true;
    track192.ext.mix = 0.5;
    if (wanted(track192.name))
        report(track192.name, measure(track192, secs, reps));

    Scenario keyed = loud;
    keyed.name = "key path: sc filter, punch, external key";
    keyed.ext.scHz = 120.0;
    keyed.ext.punch = true;
    keyed.ext.ext = true;
    keyed.useKey = true;
    if (wanted(keyed.name))
        report(keyed.name, measure(keyed, secs, reps));

    // Worst transient: every 16 blocks of 32 samples (one crossfade plus the link wait) the
    // link toggles and the ratio changes together, so all six models keep running.
    Scenario worst = loud;
    worst.name = "worst transient: ratio change while linking";
    worst.block = 32;
    worst.ext.link = false;
    Scenario block32 = loud;
    block32.name = "normal 48k stereo, block 32";
    block32.block = 32;
    // The same link toggling without the ratio changes shows the part of the worst transient
    // that the stereo link's own transition costs (three models, two of them one-channel).
    const auto toggling = [&worst](bool ratioToo) {
        return [&worst, ratioToo](mx4x::ExtComp& e, long i) {
            if (i % 16 != 0)
                return;
            mx4x::ExtParams x = worst.ext;
            x.link = (i / 16) % 2 == 0;  // linking, then unlinking from the middle of the ramp
            e.setExt(x);
            if (ratioToo) {
                mx4::Params p = worst.params;
                p.ratio = static_cast<int>((i / 16) % 5);
                e.setParams(p);
            }
        };
    };
    if (wanted(worst.name))
        report(worst.name, measure(worst, secs, reps, toggling(true)), measure(block32, secs, reps));
    const char* const linking = "link toggling alone, block 32";
    if (wanted(linking))
        report(linking, measure(worst, secs, reps, toggling(false)), measure(block32, secs, reps));

    // Decay tail: one second of program, then 60 s of silence; the silent part is timed.
    if (wanted("60 s decay tail into silence")) {
        Scenario tail = loud;
        const int lead = static_cast<int>(tail.fs);
        const int n = static_cast<int>(60.0 * tail.fs);
        std::vector<float> pl(static_cast<std::size_t>(lead)), pr(static_cast<std::size_t>(lead));
        program(pl, pr, tail.fs, 3);
        auto e = makeEngine(tail);
        std::vector<float> tap(256);
        for (int pos = 0; pos < lead; pos += 256)
            e->process(pl.data() + pos, pr.data() + pos, std::min(256, lead - pos), nullptr, nullptr, tap.data());
        std::vector<float> l(256), r(256);
        const double t0 = cpuNow();
        for (int pos = 0; pos < n; pos += 256) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            e->process(l.data(), r.data(), 256, nullptr, nullptr, tap.data());
        }
        report("60 s decay tail into silence", (cpuNow() - t0) / 60.0);
    }

    if (wanted(block32.name))
        report(block32.name, measure(block32, secs, reps));
    Scenario block512 = loud;
    block512.name = "normal 48k stereo, block 512";
    block512.block = 512;
    if (wanted(block512.name))
        report(block512.name, measure(block512, secs, reps));
    return 0;
}
