// mx4x::XfComp: ratio crossfade between two gain-cell models.
#include "XfComp.h"

#include <algorithm>
#include <cmath>

#include "Ramp.h"

namespace mx4x {

namespace {

mx4::Params withRatio(mx4::Params p, std::int32_t ratio) {
    p.ratio = ratio;
    return p;
}

bool sameMode(const mx4::Params& a, const mx4::Params& b) {
    return mx4::ratioMode(a.ratio) == mx4::ratioMode(b.ratio);
}

// Fifth-order smoothstep x^3 (6x^2 - 15x + 10).
inline double smoothstep5(double x) {
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

// A position that does not fit a ring (models prepared differently) restarts at 0.
inline std::int32_t fitPos(std::int32_t pos, std::size_t len) {
    return pos >= 0 && static_cast<std::size_t>(pos) < len ? pos : 0;
}

}  // namespace

XfComp::XfComp() = default;

// Carries over the control side without the audio: parameters, ring contents and the hfHp filters
// are not touched here, so startFade pairs it with setParams and takeChannel. Ring positions are
// checked against the lengths of dst, which may have been prepared differently.
void XfComp::copyControl(mx4::Comp& dst, const mx4::Comp& src) {
    dst.ringPos = fitPos(src.ringPos, static_cast<std::size_t>(std::max(dst.ringLen, 0)));
    dst.osPos = fitPos(src.osPos, static_cast<std::size_t>(std::max(dst.os * dst.ringLen, 0)));
    dst.dryPos = fitPos(src.dryPos, dst.dryRing[0].size());
    dst.lastMode = src.lastMode;
    dst.running = src.running;
    dst.inGain = src.inGain;
    dst.outGain = src.outGain;
    dst.inTarget = src.inTarget;
    dst.outTarget = src.outTarget;
    dst.inStep = src.inStep;
    dst.outStep = src.outStep;
    dst.inCount = src.inCount;
    dst.outCount = src.outCount;
    dst.activeRamp = src.activeRamp;
    dst.dryGain = src.dryGain;
    dst.dryTarget = src.dryTarget;
    dst.dryStep = src.dryStep;
    dst.dryCount = src.dryCount;
    dst.vc = src.vc;
    dst.z = src.z;
    dst.s1 = src.s1;
    dst.s2 = src.s2;
    dst.slowX = src.slowX;
    dst.gainNow = src.gainNow;
    dst.peak = src.peak;
    dst.relNext = src.relNext;
    dst.relZ = src.relZ;
    dst.relCoef = src.relCoef;
    dst.keyBlend = src.keyBlend;
    dst.keyTarget = src.keyTarget;
    dst.hfTarget = src.hfTarget;
    dst.hfBlend = src.hfBlend;
    const std::size_t nh = std::min(dst.hfHist.size(), src.hfHist.size());
    std::copy(src.hfHist.begin(), src.hfHist.begin() + static_cast<std::ptrdiff_t>(nh), dst.hfHist.begin());
}

void XfComp::setHfOf(mx4::Comp& comp, bool on) {
    const double v = on ? 1.0 : 0.0;
    if (v == comp.hfTarget)
        return;
    comp.hfTarget = v;
    if (!comp.running) {
        comp.hfBlend = v;
        return;
    }
    // Only a blend standing at 0 is seeded; switching back on while it is still above 0 keeps the
    // history in use.
    if (on && comp.hfBlend <= 0.0) {
        // Seed the delayed reduction with the present one, so the shelf starts from where
        // the gain stands instead of from a history of zeros.
        double gIdle = 1.0, slope = 0.0;
        comp.law(comp.idleV, gIdle, slope);
        const double r = comp.gainNow / gIdle;
        // Reduction in dB relative to the idle gain: half the idle gain gives about 6.02 dB, and a
        // gain above idle counts as 0. The 240 dB limit is the value at r = 1e-12 and keeps log10
        // away from zero.
        const double g = r > 1e-12 ? std::max(0.0, -20.0 * std::log10(r)) : 240.0;
        std::fill(comp.hfHist.begin(), comp.hfHist.end(), g);
        comp.hfHp[0].clear();
        comp.hfHp[1].clear();
    }
}

void XfComp::setParams(const mx4::Params& p, bool allowFade) {
    if (allowFade && running) {
        if (fadeLeft > 0) {
            // Compared with the mode that live already has: going back to that mode during the
            // crossfade cancels a queued change, and another mode replaces it.
            pending = !sameMode(p, params);
            pendingParams = p;
            // Each model takes the new knob values but keeps its own ratio, so neither mode
            // changes under the running crossfade.
            const mx4::Params liveSet = withRatio(p, params.ratio);
            const mx4::Params prevSet = withRatio(p, prevParams.ratio);
            live.setParams(liveSet);
            prev.setParams(prevSet);
            params = liveSet;
            prevParams = prevSet;
            return;
        }
        if (!sameMode(p, params)) {
            startFade(p);
            return;
        }
    } else {
        // Applying at once drops the crossfade and the queue together, or an older queued set
        // could later overwrite p.
        fadeLeft = 0;
        pending = false;
    }
    live.setParams(p);
    params = p;
}

void XfComp::startFade(const mx4::Params& p) {
    const mx4::Params q = withRatio(p, params.ratio);
    // The order matters. prev first gets the old parameters, then live's control state on top,
    // which replaces any ramps those started, then the channel audio, and only then the new values
    // in q, so they ramp from the state just copied. live must be copied before it receives p.
    prev.setParams(params);
    copyControl(prev, live);
    prev.takeChannel(live, 0, 0);
    prev.takeChannel(live, 1, 1);
    prev.setParams(q);
    live.setParams(p);
    params = p;
    prevParams = q;
    fadeLeft = fadeLen + fadeWait;
}

void XfComp::process(float* left, float* right, int n) {
    running = true;
    if (fadeLeft == 0) {
        live.trace = trace;
        live.keyL = keyL;
        live.keyR = keyR;
        live.process(left, right, n);
        live.trace = nullptr;
        return;
    }
    if (n < 1 || left == nullptr)
        return;

    const int cap = static_cast<int>(std::min(bufL.size(), bufR.size()));
    int offset = 0;
    while (offset < n) {
        live.trace = trace != nullptr ? trace + offset : nullptr;
        live.keyL = keyL != nullptr ? keyL + offset : nullptr;
        live.keyR = keyR != nullptr ? keyR + offset : nullptr;
        if (fadeLeft == 0 || cap < 1) {
            // Crossfade over (or no buffer to run the old mode in): the live model alone,
            // with any queued change applied at once rather than lost.
            fadeLeft = 0;
            if (pending) {
                pending = false;
                live.setParams(pendingParams);
                params = pendingParams;
            }
            live.process(left + offset, right != nullptr ? right + offset : nullptr, n - offset);
            break;
        }
        // Ending a chunk where the crossfade ends lets a queued change start at that exact sample,
        // and cap splits blocks longer than the copy buffers.
        const int m = std::min({fadeLeft, n - offset, cap});
        float* l = left + offset;
        float* r = right != nullptr ? right + offset : nullptr;
        // live works in place, so the input for prev has to be saved before either model runs.
        std::copy(l, l + m, bufL.data());
        if (r != nullptr)
            std::copy(r, r + m, bufR.data());

        prev.trace = nullptr;
        prev.keyL = live.keyL;
        prev.keyR = live.keyR;
        mx4::Comp::processPair(live, l, r, prev, bufL.data(), r != nullptr ? bufR.data() : nullptr, m);

        const int c = fadeLeft;
        for (int j = 0; j < m; ++j) {
            // k runs from 1 on the first blended sample to fadeLen on the last, where w is 1 and
            // live stands alone. With fadeLen and fadeLeft both 240, j = 0 gives k = 1; k = 120
            // gives w = 0.5. During the wait k is 0 or less.
            const int k = fadeLen - c + 1 + j;
            const double w = k <= 0 ? 0.0 : smoothstep5(static_cast<double>(k) / fadeLen);
            l[j] = static_cast<float>(w * l[j] + (1.0 - w) * bufL[static_cast<std::size_t>(j)]);
            if (r != nullptr)
                r[j] = static_cast<float>(w * r[j] + (1.0 - w) * bufR[static_cast<std::size_t>(j)]);
        }

        fadeLeft -= m;
        // At this point live is heard alone, so the queued change can start its own crossfade from
        // it without a jump.
        if (fadeLeft == 0 && pending) {
            pending = false;
            startFade(pendingParams);
        }
        offset += m;
    }
    live.trace = nullptr;
    prev.trace = nullptr;
}

void XfComp::processPair(XfComp& a, float* aIo, XfComp& b, float* bIo, int n) {
    // Lockstep needs two distinct steady objects: a crossfade needs prev and the mixing, and one
    // object given twice has to run its two signals in turn.
    if (a.fadeLeft != 0 || b.fadeLeft != 0 || &a == &b) {
        a.process(aIo, nullptr, n);
        b.process(bIo, nullptr, n);
        return;
    }
    for (XfComp* x : {&a, &b}) {
        x->running = true;
        x->live.trace = x->trace;
        x->live.keyL = x->keyL;
        x->live.keyR = x->keyR;
    }
    mx4::Comp::processPair(a.live, aIo, nullptr, b.live, bIo, nullptr, n);
    a.live.trace = nullptr;
    b.live.trace = nullptr;
}

void XfComp::takeControl(const XfComp& src) {
    running = src.running;
    fadeLeft = src.fadeLeft;
    pending = src.pending;
    pendingParams = src.pendingParams;
    params = src.params;
    prevParams = src.prevParams;
    if (src.fadeLeft > 0) {
        // Parameters come first, because copyControl then replaces any ramps they started with
        // those of the source.
        live.setParams(src.params);
        prev.setParams(src.prevParams);
        copyControl(prev, src.prev);
    }
    copyControl(live, src.live);
}

void XfComp::takeChannel(const XfComp& src, int from, int to) {
    live.takeChannel(src.live, from, to);
    if (src.fadeLeft > 0)
        prev.takeChannel(src.prev, from, to);
}

// copyControl does not carry the key parameters, so prev gets them outside a crossfade too and has
// them when one starts.
void XfComp::setKey(const mx4::Comp::KeyParams& k) {
    live.setKey(k);
    prev.setKey(k);
}

void XfComp::setHf(bool on) {
    setHfOf(live, on);
    setHfOf(prev, on);
}

void XfComp::prepare(double fs, int maxBlock) {
    // The crossfade is about to be dropped, so the queued set is applied now instead of being lost
    // with it.
    if (pending) {
        live.setParams(pendingParams);
        params = pendingParams;
        pending = false;
    }
    live.prepare(fs);
    prev.prepare(fs);
    running = false;
    fadeLeft = 0;
    fadeWait = 2 * live.firHalf + 2;
    fadeLen = mx4::rampSamples(0.005, fs);
    const std::size_t len = static_cast<std::size_t>(std::max(64, maxBlock));
    bufL.assign(len, 0.0f);
    bufR.assign(len, 0.0f);
}

void XfComp::reset() {
    if (pending) {
        live.setParams(pendingParams);
        params = pendingParams;
        pending = false;
    }
    live.reset();
    prev.reset();
    running = false;
    fadeLeft = 0;
}

}  // namespace mx4x
