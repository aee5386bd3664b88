// Producer side of what the editor shows: meter sums, the gain-reduction history, transient
// captures for the scope and the current gain reduction. Audio thread only (and
// prepareToPlay while the host is not processing); hand-over through atomics and
// single-producer single-consumer FIFOs.
#include <algorithm>
#include <cmath>

#include "PluginProcessor.h"

namespace {

int roundCount(double x) {
    return static_cast<int>(std::lround(x));
}

// Delay line of `len` samples: out = line[pos]; line[pos] = in; len 0 passes the sample.
float delayStep(std::vector<float>& line, int len, int& pos, float in) {
    if (len <= 0)
        return in;
    const float out = line[static_cast<std::size_t>(pos)];
    line[static_cast<std::size_t>(pos)] = in;
    if (++pos >= len)
        pos = 0;
    return out;
}

}  // namespace

void GravlinProcessor::prepareAnalysis(double fs) {
    histDecim = std::max(1, roundCount(fs / 750.0));
    histMinGr = histOutPeak = histInPeak = 0.0f;
    histCount = 0;

    // Storage for either engine's half latency, so an engine switch never allocates.
    const int capacity = std::max(1, std::max(latencyNormal.load(), latencyTrack.load()) / 2);
    scopeDelay.assign(static_cast<std::size_t>(capacity), 0.0f);
    peakDelay.assign(static_cast<std::size_t>(capacity), 0.0f);
    restartDelays();

    waveRing.assign(kScopeMax, 0.0f);
    grRing.assign(kScopeMax, 0.0f);
    ringPos = 0;

    scopeRate = static_cast<float>(fs);
    scopeLen = std::min(roundCount(0.02 * fs), kScopeMax);
    // The trigger sample must lie inside the capture whatever the rate.
    scopePre = std::min(roundCount(0.002 * fs), std::max(0, scopeLen - 1));
    holdoff = roundCount(0.05 * fs);
    coefFast = static_cast<float>(1.0 - std::exp(-1.0 / (0.001 * fs)));
    coefSlow = static_cast<float>(1.0 - std::exp(-1.0 / (0.1 * fs)));
    peakDecay = static_cast<float>(std::exp(-1.0 / (1.5 * fs)));
    holdLeft = postLeft = armed = 0;
    envFast = envSlow = peakHold = 0.0f;
}

// Both delay lines restart empty at half the current engine's latency.
void GravlinProcessor::restartDelays() {
    const int len = std::max(0, engineLatency(*currentEngine) / 2);
    delayLen = std::min(len, static_cast<int>(scopeDelay.size()));
    std::fill(scopeDelay.begin(), scopeDelay.end(), 0.0f);
    std::fill(peakDelay.begin(), peakDelay.end(), 0.0f);
    scopeDelayPos = 0;
    peakDelayPos = 0;
}

void GravlinProcessor::publishGrNow(bool active) {
    float gr = 0.0f;
    if (active) {
        const mx4x::ExtComp& e = *currentEngine;
        // One channel always runs the linked model, whatever the link switch says.
        if (e.linkPos >= 1.0 || mainChannels == 1)
            gr = static_cast<float>(e.linked.live.reductionDb());
        else
            gr = static_cast<float>(std::min(e.left.live.reductionDb(), e.right.live.reductionDb()));
    }
    grNowDb.store(gr, std::memory_order_release);
}

void GravlinProcessor::analyseOutput(const float* l, const float* r, int n, bool active) {
    float sumL = 0.0f, sumR = 0.0f;
    for (int i = 0; i < n; ++i) {
        const std::size_t si = static_cast<std::size_t>(i);
        const float al = std::abs(l[i]);
        const float ar = r != nullptr ? std::abs(r[i]) : al;
        sumL += al;
        sumR += ar;
        const float m = std::max(ar, al);

        const float gr = active ? tapBuf[si] : 0.0f;
        const float d = delayStep(scopeDelay, delayLen, scopeDelayPos, scopeIn[si]);
        waveRing[static_cast<std::size_t>(ringPos)] = d;
        grRing[static_cast<std::size_t>(ringPos)] = gr;
        ringPos = (ringPos + 1) & (kScopeMax - 1);

        if (postLeft > 0 && --postLeft == 0)
            scopePublish();  // the capture ends with the sample just written

        // Transient trigger on the delayed input: fast envelope well above the slow one.
        const float x = d * d;
        envFast += coefFast * (x - envFast);
        envSlow += coefSlow * (x - envSlow);
        peakHold = std::max(peakHold * peakDecay, envFast);
        if (armed == 0) {
            if (envFast > 4.0f * envSlow && envFast > 0.00001 && envFast > 0.1f * peakHold) {
                armed = 1;
                holdLeft = holdoff;
                const int rest = scopeLen - scopePre - 1;
                if (rest > 0) {
                    postLeft = rest;
                } else {
                    postLeft = 0;
                    scopePublish();
                }
            }
        } else if (holdLeft > 0) {
            --holdLeft;
        } else if (envFast < 2.0f * envSlow) {
            armed = 0;
        }

        const float pk = delayStep(peakDelay, delayLen, peakDelayPos, peakBuf[si]);
        ++histCount;
        histMinGr = std::min(gr, histMinGr);
        histOutPeak = std::max(m, histOutPeak);
        histInPeak = std::max(pk, histInPeak);
        if (histCount >= histDecim) {
            int s1, n1, s2, n2;
            grFifo.prepareToWrite(1, s1, n1, s2, n2);
            if (n1 > 0) {
                grPoints[static_cast<std::size_t>(s1)] = GrPoint{histMinGr, histOutPeak, histInPeak};
                grFifo.finishedWrite(1);
            }
            histMinGr = histOutPeak = histInPeak = 0.0f;
            histCount = 0;
        }
    }
    addMeter(meterSumL, sumL, static_cast<float>(n));
    addMeter(meterSumR, sumR, static_cast<float>(n));
}

// Adds a block's sum and count to a meter word; a word holding more than 200000 samples
// (no editor emptying it) restarts with the block's own values.
void GravlinProcessor::addMeter(std::atomic<std::uint64_t>& word, float sum, float count) {
    std::uint64_t old = word.load(std::memory_order_relaxed);
    for (;;) {
        const float oldCount = meterCount(old);
        const std::uint64_t next =
            oldCount > 200000.0f ? packMeter(sum, count) : packMeter(meterSum(old) + sum, oldCount + count);
        if (word.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed))
            return;
    }
}

// Copies the newest scopeLen samples of both rings into the next free capture slot; a full
// FIFO drops the capture.
void GravlinProcessor::scopePublish() {
    int s1, n1, s2, n2;
    scopeFifo.prepareToWrite(1, s1, n1, s2, n2);
    if (n1 < 1)
        return;
    ScopeWin& w = scopeWins[static_cast<std::size_t>(s1)];
    w.count = scopeLen;
    w.pre = scopePre;
    w.sampleRate = scopeRate;
    for (int k = 0; k < scopeLen; ++k) {
        const auto idx = static_cast<std::size_t>((ringPos - scopeLen + k) & (kScopeMax - 1));
        w.wave[k] = waveRing[idx];
        w.grDb[k] = grRing[idx];
    }
    scopeFifo.finishedWrite(1);
}
