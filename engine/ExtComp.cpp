// mx4x::ExtComp: construction, parameters, preparation, reset and the stereo-link state
// machine.
#include "ExtComp.h"

#include <algorithm>
#include <cmath>

#include "Ramp.h"
#include "Tables.h"

namespace mx4x {

ExtComp::ExtComp() = default;

double ExtComp::outputGain(const mx4::Params& p) const {
    // The output knob read the way the models read it: position clamped to 0..1 (NaN = 0),
    // linear interpolation between the 201 entries of the table.
    double knob = p.output;
    // Negated so that NaN, which fails every comparison, also lands on 0.
    if (!(knob > 0.0))
        knob = 0.0;
    if (knob > 1.0)
        knob = 1.0;
    const double pos = knob * 200.0;
    // The cap of 199 keeps e + 1 inside the table. A knob of 1 gives pos 200, e 199 and a fraction
    // of 1, which is exactly the last entry; a knob of 0.25 gives pos 50 and entry 50 itself.
    const int e = std::min(static_cast<int>(pos), 199);
    const double db = mx4::kOutDb[e] + (pos - e) * (double(mx4::kOutDb[e + 1]) - mx4::kOutDb[e]);
    return std::pow(10.0, db / 20.0);
}

int ExtComp::dryRampLen() const {
    return mx4::rampSamples(0.01, linked.live.fs);
}

void ExtComp::setParams(const mx4::Params& p) {
    // A set of models counts as heard if it has a share in the blend now or is heading for one, so
    // both flags are true during a transition. oneChannel forces the first because link runs
    // linked alone when there is no right channel, whatever linkPos says.
    const bool linkedHeard = linkPos > 0.0 || linkTarget > 0.0 || oneChannel;
    const bool sidesHeard = linkPos < 1.0 || linkTarget < 1.0;
    linked.setParams(p, linkedHeard);
    left.setParams(p, sidesHeard);
    right.setParams(p, sidesHeard);
    params = p;

    const double g = outputGain(p);
    const double before = outTarget;
    outTarget = g;
    actTarget = p.active ? 1.0 : 0.0;
    if (!running) {
        outCur = g;
        outCount = 0;
        // An unchanged target leaves a running ramp alone. A new one starts from the gain reached
        // so far, not from the old target, so a change in mid-ramp causes no jump: from 0.5 to 1.0
        // with outLen 2000 the step is 0.00025.
        actCur = actTarget;
    } else if (g != before) {
        if (g != outCur) {
            outCount = outLen;
            outStep = (g - outCur) / outLen;
        } else {
            outCount = 0;
        }
    }
}

void ExtComp::setExt(const ExtParams& e) {
    // The link switch is only stored here; link acts on it when it next finds extParams.link at
    // odds with linkTarget.
    extParams = e;
    mx4::Comp::KeyParams k;
    k.scHz = e.scHz;
    k.punch = e.punch;
    k.ext = e.ext;
    k.extDb = e.extDb;
    XfComp* xs[3] = {&linked, &left, &right};
    for (XfComp* x : xs) {
        x->live.setKey(k);
        x->prev.setKey(k);
    }
    for (XfComp* x : xs) {
        XfComp::setHfOf(x->live, e.hf);
        XfComp::setHfOf(x->prev, e.hf);
    }
}

void ExtComp::prepare(double fs, int maxBlock) {
    linked.prepare(fs, maxBlock);
    left.prepare(fs, maxBlock);
    right.prepare(fs, maxBlock);
    running = false;
    if (!(std::isfinite(fs) && fs > 0.0)) {
        // Refused rate (the models refuse it too): stay unprepared, process writes silence.
        for (std::vector<float>* v : {&blkL, &blkR, &dryL, &dryR, &dryRingL, &dryRingR, &tapL, &tapR, &trackRingL,
                                      &trackRingR, &delayL, &delayR})
            v->clear();
        dryFir.clear();
        dryFirRev.clear();
        trackLen = trackIdx = 0;
        return;
    }
    count50 = mx4::rampSamples(0.05, fs);

    // The floor of 64 also covers a zero or negative maxBlock, so after an accepted rate the chunk
    // loops in link have room to advance.
    const std::size_t blk = static_cast<std::size_t>(std::max(64, maxBlock));
    blkL.assign(blk, 0.0f);
    blkR.assign(blk, 0.0f);
    dryL.assign(blk, 0.0f);
    dryR.assign(blk, 0.0f);
    tapL.assign(blk, 0.0f);
    tapR.assign(blk, 0.0f);

    // Dry path: a plain delay of the engine latency; in the track engine also the base-rate
    // response of the interpolation and decimation filters (the kernel convolved with
    // itself, taken at every os-th point and scaled by os).
    const mx4::Comp& ref = linked.live;
    const int lat = ref.latency;
    // At least one entry, so that index 0 is valid even without latency.
    const std::size_t ringSize = static_cast<std::size_t>(std::max(1, lat));
    dryRingL.assign(ringSize, 0.0f);
    dryRingR.assign(ringSize, 0.0f);
    trackLen = 0;
    trackIdx = 0;
    dryFir.clear();
    dryFirRev.clear();
    trackRingL.clear();
    trackRingR.clear();
    delayL.clear();
    delayR.clear();
    if (ref.trackMode && !ref.taps.empty() && ref.os >= 1) {
        const int N = static_cast<int>(ref.taps.size());
        const int os = ref.os;
        // The kernel convolved with itself has 2N - 1 points, and this counts those at multiples
        // of os. With N = 5 and os = 4 it is 8 / 4 + 1 = 3, for t = 0, 4 and 8.
        const int L = (2 * N - 2) / os + 1;
        dryFir.assign(static_cast<std::size_t>(L), 0.0);
        for (int i = 0; i < L; ++i) {
            const int t = os * i;
            double sum = 0.0;
            // The bounds keep both j and t - j within 0..N-1. With N = 5, t = 4 sums j = 0..4 and
            // t = 8 only j = 4.
            for (int j = std::max(0, t - (N - 1)); j <= std::min(N - 1, t); ++j)
                sum += ref.taps[static_cast<std::size_t>(j)] * ref.taps[static_cast<std::size_t>(t - j)];
            dryFir[static_cast<std::size_t>(i)] = os * sum;
        }
        // Reversed, a forward dot product over samples stored oldest first gives the convolution.
        dryFirRev.assign(dryFir.rbegin(), dryFir.rend());
        // Long enough for the filter and for a sample lat back plus the current one: L = 3 and lat
        // = 10 give 11.
        trackLen = std::max(L, lat + 1);
        trackRingL.assign(2 * static_cast<std::size_t>(trackLen), 0.0f);
        trackRingR.assign(2 * static_cast<std::size_t>(trackLen), 0.0f);
        delayL.assign(blk, 0.0f);
        delayR.assign(blk, 0.0f);
    }

    linkPos = linkTarget = extParams.link ? 1.0 : 0.0;
    linkWait = 0;
    mixCur = mixTarget = wetShare(extParams.mix);
    mixCount = 0;
    dryIdx = 0;
    trackBlend = mixCur > 0.0 ? 1.0 : 0.0;
    outLen = count50;
    // Full travel from 0 to 1 takes 0.005 fs samples, which is 240 at 48 kHz.
    actStep = 1.0 / (0.005 * fs);
    running = false;
    outCur = outTarget = outputGain(params);
    outCount = 0;
    actCur = actTarget = params.active ? 1.0 : 0.0;
    dryCur = dryTarget;
    dryCount = 0;
}

void ExtComp::reset() {
    linked.reset();
    left.reset();
    right.reset();
    // Follows the requested setting, not the old linkTarget, so a switch that is pending or half
    // blended is completed at once.
    linkPos = linkTarget = extParams.link ? 1.0 : 0.0;
    linkWait = 0;
    mixCur = mixTarget = wetShare(extParams.mix);
    mixCount = 0;
    dryIdx = 0;
    std::fill(dryRingL.begin(), dryRingL.end(), 0.0f);
    std::fill(dryRingR.begin(), dryRingR.end(), 0.0f);
    std::fill(trackRingL.begin(), trackRingL.end(), 0.0f);
    std::fill(trackRingR.begin(), trackRingR.end(), 0.0f);
    trackIdx = 0;
    trackBlend = mixCur > 0.0 ? 1.0 : 0.0;
    running = false;
    outCur = outTarget;
    outCount = 0;
    actCur = actTarget;
    dryCur = dryTarget;
    dryCount = 0;
}

// Works in place on n samples; offset is their start within the block that the key and tap
// pointers refer to.
void ExtComp::link(float* l, float* r, int n, int offset) {
    // Key routing for a chunk at block position pos.
    auto routeKeys = [this](int pos) {
        // A null key must stay null, since adding pos to it would give a pointer that no longer
        // tests as absent. A missing right key falls back on the left one.
        const float* kL = keyL != nullptr ? keyL + pos : nullptr;
        const float* kR = keyR != nullptr ? keyR + pos : nullptr;
        linked.keyL = kL;
        linked.keyR = kR != nullptr ? kR : kL;
        left.keyL = kL;
        left.keyR = nullptr;
        right.keyL = kR != nullptr ? kR : kL;
        right.keyR = nullptr;
    };
    routeKeys(offset);

    // Returns before the switch requests, so a link change made meanwhile waits for the first call
    // with two channels.
    if (r == nullptr) {
        linked.trace = tap != nullptr ? tap + offset : nullptr;
        left.trace = right.trace = nullptr;
        linked.process(l, nullptr, n);
        tapDone(offset, n, true, false);
        return;
    }

    // Switch requests.
    const double want = extParams.link ? 1.0 : 0.0;
    if (want == 1.0 && linkTarget == 0.0) {
        // Only a linked model without any share takes over state. If an unlink is reversed
        // halfway, linked is still running and keeps its own.
        if (linkPos <= 0.0) {
            // Control comes from the side with the lower reductionDb value, the left one on a tie.
            XfComp& louder = right.live.reductionDb() < left.live.reductionDb() ? right : left;
            linked.takeControl(louder);
            linked.takeChannel(left, 0, 0);
            linked.takeChannel(right, 0, 1);
            // Holds linkPos at 0 while linked already runs, so its first samples are not heard: a
            // firHalf of 16 gives 34 samples.
            linkWait = 2 * linked.live.firHalf + 2;
        }
        linkTarget = 1.0;
    } else if (want == 0.0 && linkTarget == 1.0) {
        if (linkPos >= 1.0) {
            left.takeControl(linked);
            left.takeChannel(linked, 0, 0);
            right.takeControl(linked);
            right.takeChannel(linked, 1, 0);
            // No blend from the fully linked state: both sides have just taken over from linked,
            // and the unlinked branch below runs in this same call. A request in mid-blend skips
            // this and fades down from the present linkPos.
            linkPos = 0.0;
        }
        linkTarget = 0.0;
    }

    if (linkPos <= 0.0 && linkTarget <= 0.0) {
        // Fully unlinked. With a tap, blocks longer than the trace buffers run in chunks so
        // that the tap always shows the per-sample reduction of the two sides.
        linked.trace = nullptr;
        // Without a tap the cap is n and the loop runs once. With one, 1000 samples and a cap of
        // 512 make chunks of 512 and 488, and the keys are routed anew for each.
        const int cap = tap != nullptr ? static_cast<int>(std::min(tapL.size(), tapR.size())) : n;
        if (cap < 1) {
            XfComp::processPair(left, l, right, r, n);
            tapDone(offset, n, false, true);
            return;
        }
        for (int pos = 0; pos < n;) {
            const int m = std::min(n - pos, cap);
            routeKeys(offset + pos);
            left.trace = tap != nullptr ? tapL.data() : nullptr;
            right.trace = tap != nullptr ? tapR.data() : nullptr;
            XfComp::processPair(left, l + pos, right, r + pos, m);
            tapDone(offset + pos, m, false, true);
            pos += m;
        }
        return;
    }
    if (linkPos >= 1.0 && linkTarget >= 1.0) {
        // Fully linked.
        linked.trace = tap != nullptr ? tap + offset : nullptr;
        left.trace = right.trace = nullptr;
        linked.process(l, r, n);
        tapDone(offset, n, true, false);
        return;
    }

    // Transition: all three run, the output blends by linkPos.
    const int cap = static_cast<int>(std::min(blkL.size(), blkR.size()));
    const double step = 1.0 / count50;
    int pos = 0;
    while (pos < n) {
        const int m = std::min(n - pos, cap);
        // Empty blend buffers would give m = 0 and an endless loop.
        if (m < 1)
            break;
        const int at = offset + pos;
        routeKeys(at);
        float* cl = l + pos;
        float* cr = r + pos;
        // linked overwrites l and r in place, so the input for the sides has to be saved first.
        std::copy(cl, cl + m, blkL.data());
        std::copy(cr, cr + m, blkR.data());
        const bool sides = tap != nullptr && static_cast<int>(tapL.size()) >= m;
        linked.trace = tap != nullptr ? tap + at : nullptr;
        left.trace = sides ? tapL.data() : nullptr;
        right.trace = sides ? tapR.data() : nullptr;
        linked.process(cl, cr, m);
        XfComp::processPair(left, blkL.data(), right, blkR.data(), m);
        tapDone(at, m, true, true);
        for (int j = 0; j < m; ++j) {
            if (linkWait > 0)
                --linkWait;
            else
                linkPos = mx4::stepToward(linkPos, linkTarget, step);
            // cl and cr hold the linked output by now. At linkPos 0.25 the result is a quarter
            // linked and three quarters sides; once the target is reached, the rest of the call
            // goes on at that weight.
            const double w = linkPos;
            cl[j] = static_cast<float>(w * cl[j] + (1.0 - w) * blkL[static_cast<std::size_t>(j)]);
            cr[j] = static_cast<float>(w * cr[j] + (1.0 - w) * blkR[static_cast<std::size_t>(j)]);
        }
        pos += m;
    }
}

}  // namespace mx4x
