// Switching between the normal and the track engine without a click: a raised-cosine
// fade-out of the old engine, activation of the new one with the old one's live state, a
// mute while the new engine's oversampling filters fill, and a raised-cosine fade-in.
#include <algorithm>
#include <cmath>

#include "PluginProcessor.h"

int GravlinProcessor::engineLatency(const mx4x::ExtComp& engine) {
    return engine.linked.live.latency;
}

int GravlinProcessor::engineFirHalf(const mx4x::ExtComp& engine) {
    return engine.linked.live.firHalf;
}

void GravlinProcessor::alignEngine(bool track, bool hostReset) {
    if (!engineMatches(track))
        activate(track, params, extParams, 1.0);
    if (hostReset) {
        switchState = 0;
        currentEngine->reset();
    }
}

void GravlinProcessor::processSwitched(float* l, float* r, int n, const float* keyL, const float* keyR, float* tap,
                                       bool track, const mx4::Params& p, const mx4x::ExtParams& e, double dryGain) {
    if (switchState == 0 && engineMatches(track)) {
        currentEngine->process(l, r, n, keyL, keyR, tap);
        return;
    }

    // Decisions at the start of the block.
    if (!engineMatches(track)) {
        if (switchState == 0) {
            switchState = 1;
            fadePos = 0;
        } else if (switchState == 3) {
            switchState = 1;  // reverse from the gain the fade-in reached
            fadePos = switchFadeLen - fadePos;
        } else if (switchState == 2) {
            activate(track, p, e, dryGain);
            muteLeft = 2 * engineFirHalf(*currentEngine);
        }
        // state 1 fades out regardless; its end selects whatever track asks for then.
    }

    constexpr float kPi = 3.1415927f;
    const auto offsetPtr = [](auto* ptr, int off) { return ptr != nullptr ? ptr + off : nullptr; };

    int done = 0;
    while (done < n) {
        const int left = n - done;
        int len;
        switch (switchState) {
            case 1:
            case 3: len = std::min(switchFadeLen - fadePos, left); break;
            case 2: len = std::min(muteLeft, left); break;
            default: len = left; break;
        }

        if (len > 0) {
            float* pl = l + done;
            float* pr = offsetPtr(r, done);
            currentEngine->process(pl, pr, len, offsetPtr(keyL, done), offsetPtr(keyR, done), offsetPtr(tap, done));
            if (switchState != 0) {
                const float fl = static_cast<float>(switchFadeLen);
                for (int j = 0; j < len; ++j) {
                    float gain = 0.0f;
                    if (switchState != 2) {
                        const float k = static_cast<float>(fadePos + j + 1);
                        const float rise = 0.5f - 0.5f * std::cos(kPi * k / fl);
                        gain = switchState == 1 ? 1.0f - rise : rise;
                    }
                    pl[j] *= gain;
                    if (pr != nullptr)
                        pr[j] *= gain;
                }
            }
        }

        switch (switchState) {
            case 1:
                fadePos += std::max(len, 0);
                if (fadePos >= switchFadeLen) {
                    activate(track, p, e, dryGain);
                    fadePos = 0;
                    muteLeft = 2 * engineFirHalf(*currentEngine);
                    switchState = muteLeft > 0 ? 2 : 3;
                }
                break;
            case 3:
                fadePos += std::max(len, 0);
                if (fadePos >= switchFadeLen)
                    switchState = 0;
                break;
            case 2:
                muteLeft -= std::max(len, 0);
                if (muteLeft <= 0) {
                    switchState = 3;
                    fadePos = 0;
                }
                break;
            default: break;
        }
        done += std::max(len, 0);
    }
}

// Makes the engine that `track` selects current and hands it the live state of the engine
// that was current: both models' control and channel state, the engine's ramps and the
// newest dry history. Copies only; no allocation.
void GravlinProcessor::activate(bool track, const mx4::Params& p, const mx4x::ExtParams& e, double dryGain) {
    mx4x::ExtComp& target = track ? trackEngine : normalEngine;
    const mx4x::ExtComp& source = *currentEngine;

    target.reset();
    target.setParams(p);
    target.setExt(e);
    target.setDryGain(dryGain);
    target.reset();  // every ramp at its new target, all filter and model state clear

    if (&target != &source) {
        target.linked.takeControl(source.linked);
        target.linked.takeChannel(source.linked, 0, 0);
        target.linked.takeChannel(source.linked, 1, 1);
        target.left.takeControl(source.left);
        target.left.takeChannel(source.left, 0, 0);
        target.right.takeControl(source.right);
        target.right.takeChannel(source.right, 0, 0);

        target.linkPos = source.linkPos;
        target.linkTarget = source.linkTarget;
        target.linkWait = source.linkWait;
        target.mixCur = source.mixCur;
        target.mixTarget = source.mixTarget;
        target.mixStep = source.mixStep;
        target.mixCount = source.mixCount;
        target.running = source.running;
        target.outCur = source.outCur;
        target.outTarget = source.outTarget;
        target.outStep = source.outStep;
        target.outCount = source.outCount;
        target.actCur = source.actCur;
        target.actTarget = source.actTarget;
        target.dryCur = source.dryCur;
        target.dryTarget = source.dryTarget;
        target.dryStep = source.dryStep;
        target.dryCount = source.dryCount;
        target.oneChannel = source.oneChannel;

        // Newest dry history: the source's last k samples land at the end of the target's
        // history (newest last); older positions keep the zeros of the reset.
        const auto historyLen = [](const mx4x::ExtComp& x) {
            return x.trackLen > 0 ? x.trackLen : static_cast<int>(x.dryRingL.size());
        };
        const int srcLen = historyLen(source);
        const int dstLen = historyLen(target);
        const int k = std::min(srcLen, dstLen);
        const auto copyHistory = [&](const std::vector<float>& srcDry, const std::vector<float>& srcTrack,
                                     std::vector<float>& dstDry, std::vector<float>& dstTrack) {
            const bool srcIsTrack = source.trackLen > 0;
            const int srcPos = srcIsTrack ? source.trackIdx : source.dryIdx;
            const std::vector<float>& srcRing = srcIsTrack ? srcTrack : srcDry;
            if (srcLen <= 0 || srcRing.size() < static_cast<std::size_t>(srcLen))
                return;
            for (int j = 0; j < k; ++j) {
                int idx = srcPos - 1 - j;
                while (idx < 0)
                    idx += srcLen;
                const float v = srcRing[static_cast<std::size_t>(idx)];
                if (target.trackLen > 0) {
                    if (dstTrack.size() >= 2 * static_cast<std::size_t>(target.trackLen)) {
                        dstTrack[static_cast<std::size_t>(target.trackLen - 1 - j)] = v;
                        dstTrack[static_cast<std::size_t>(2 * target.trackLen - 1 - j)] = v;
                    }
                } else if (dstDry.size() >= static_cast<std::size_t>(k)) {
                    dstDry[dstDry.size() - 1 - static_cast<std::size_t>(j)] = v;
                }
            }
        };
        copyHistory(source.dryRingL, source.trackRingL, target.dryRingL, target.trackRingL);
        copyHistory(source.dryRingR, source.trackRingR, target.dryRingR, target.trackRingR);
        target.dryIdx = 0;
        target.trackIdx = 0;
        target.trackBlend = source.trackBlend;
    }

    currentEngine = &target;
    restartDelays();
    match.restart();
}
