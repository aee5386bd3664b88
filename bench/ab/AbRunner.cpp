// One engine version's side of the A/B comparison (see tools/engine-ab.sh): compiled once per
// source tree, with the engine's namespaces renamed and AB_RUN naming the entry point, so that
// two versions of the engine live in one program.
#include <algorithm>
#include <memory>
#include <vector>

#include "ExtComp.h"
#include "Program.h"

namespace {

struct Run {
    std::unique_ptr<mx4x::ExtComp> engine;
    std::vector<float> srcL, srcR, l, r, tap;
    int block = 256;
    int pos = 0;
    long index = 0;
};

Run runs[5];

}  // namespace

// Runs scenario kind (0 normal, 1 track, 2 worst transient: block 32, link and ratio changes,
// 3 unlinked, 4 silence) for about `seconds` of 48 kHz stereo audio, carrying on from where
// the last call stopped; returns the CPU seconds it took.
extern "C" double AB_RUN(int kind, double seconds) {
    Run& s = runs[kind];
    const int n = 48000 * 4;
    if (!s.engine) {
        s.block = kind == 2 ? 32 : 256;
        s.srcL.assign(n, 0.0f);
        s.srcR.assign(n, 0.0f);
        if (kind != 4)
            gravlin_bench::program(s.srcL, s.srcR, 48000.0, 1);
        s.l = s.srcL;
        s.r = s.srcR;
        s.tap.assign(static_cast<std::size_t>(s.block), 0.0f);
        s.engine = std::make_unique<mx4x::ExtComp>();
        s.engine->setTrackMode(kind == 1);
        mx4x::ExtParams x;
        x.link = kind != 2 && kind != 3;
        s.engine->setParams(mx4::Params{});
        s.engine->setExt(x);
        s.engine->prepare(48000.0, s.block);
    }
    const int samples = static_cast<int>(seconds * 48000.0);
    const double t0 = gravlin_bench::cpuNow();
    for (int done = 0; done < samples; done += s.block, ++s.index) {
        if (s.pos + s.block > n)
            s.pos = 0;
        if (kind == 2 && s.index % 16 == 0) {
            mx4x::ExtParams x;
            x.link = (s.index / 16) % 2 == 0;
            s.engine->setExt(x);
            mx4::Params p;
            p.ratio = static_cast<int>((s.index / 16) % 5);
            s.engine->setParams(p);
        }
        const auto at = static_cast<std::ptrdiff_t>(s.pos);
        std::copy(s.srcL.begin() + at, s.srcL.begin() + at + s.block, s.l.begin() + at);
        std::copy(s.srcR.begin() + at, s.srcR.begin() + at + s.block, s.r.begin() + at);
        s.engine->process(s.l.data() + at, s.r.data() + at, s.block, nullptr, nullptr, s.tap.data());
        s.pos += s.block;
    }
    return gravlin_bench::cpuNow() - t0;
}
