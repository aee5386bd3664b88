// Frame clock and frame step: the vertical blank (or the 33 ms timer when blanks stop) runs one
// frame, which drains what the audio thread published, advances the display state and asks
// for the small repaints that show it. Nothing here draws, and nothing here allocates after
// construction except when a state load makes the editor re-read its properties.
#include <algorithm>
#include <cstring>

#include "FrameMath.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

#if JUCE_MAC
#include "NativeRepaint_mac.h"
#endif

namespace {
double monotonicNow() {
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
}  // namespace

void SkinEditor::vblank() {
    // JUCE 7's vertical-blank callback brings no timestamp: the frame clock is the monotonic one.
    const double now = monotonicNow();
    vblankStep(now, now);
}

void SkinEditor::vblankStep(double ts, double now) {
    if (guiTimerOnly)
        return;
    lastVBlank = now;  // a skipped blank still keeps the timer out
    if (!gv_frame::vblankRunsFrame(ts, lastFrameTs))
        return;
    frame(ts, now);
}

void SkinEditor::timerCallback() {
    timerStep(monotonicNow());
}

void SkinEditor::timerStep(double now) {
    if (!gv_frame::timerRunsFrame(now, lastVBlank))
        return;
    frame(now, now);
    const bool whole = now - lastFullRepaint >= 1.0;
    if (whole)
        lastFullRepaint = now;
#if JUCE_MAC
    std::array<juce::Rectangle<int>, 3> areas;
    const int n = gv_frame::nativeRepaintAreas(getWidth(), getHeight(), meterRect, drawerOpen, whole, areas);
    for (int i = 0; i < n; ++i)
        gvNativeRepaint(*this, areas[(std::size_t) i]);
#endif
}

void SkinEditor::frame(double ts, double now) {
    const float s = panelScale();

    // 1. A state load from the host: re-read the editor's properties, show everything anew.
    const int loads = proc.stateLoads.load();
    if (loads != stateLoadsSeen) {
        stateLoadsSeen = loads;
        readSessionPreset();
        const auto& state = proc.apvts.state;
        histSpan = gv_frame::spanFromProperty(state.getProperty("histSpan", 10));
        const bool analyzer = (bool) state.getProperty("analyzer", false);
        if (analyzer != drawerOpen)
            setDrawer(analyzer);
        staticDirty = true;
        repaint();
    }

    // 2. Clock.
    frameNow = now;
    const double dt = gv_frame::frameDt(ts, now, lastFrameTs, lastFrameNow);
    lastFrameTs = ts;
    lastFrameNow = now;

    // 3. Knobs dimmed by their enabling switch live in the static layer.
    const int flags = (dimmed(scfhzKnob) ? 1 : 0) | (dimmed(extdbKnob) ? 2 : 0);
    if (flags != dimFlags) {
        dimFlags = flags;
        staticDirty = true;
        repaint();
    }

    // 4. History drain. A full FIFO is a stale backlog (no reader for ~11 s, or a new editor):
    // dropped unread.
    auto& fifo = proc.grFifo;
    if (const int backlog = fifo.getNumReady(); backlog >= fifo.getTotalSize() - 1)
        fifo.finishedRead(backlog);
    int n = 0;
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(fifo.getNumReady(), start1, size1, start2, size2);
        const auto take = [this](const GravlinProcessor::GrPoint* points, int count) {
            for (int i = 0; i < count; ++i) {
                const auto& p = points[i];
                heldIn = std::max(heldIn * gv_frame::kHeldDecay, p.inPeak);
                heldOut = std::max(heldOut * gv_frame::kHeldDecay, p.outPeak);
                grHistory[(std::size_t) histWrite] = {p.grDb, heldOut, heldIn};
                histWrite = (histWrite + 1) % kHistLen;
            }
        };
        take(proc.grPoints.data() + start1, size1);
        take(proc.grPoints.data() + start2, size2);
        n = size1 + size2;
        fifo.finishedRead(n);
    }
    histTotal += n;

    // 5. Deepest gain reduction of the last 3 s (the meter's maximum marker).
    grPeak3s = gv_frame::newestLow(grHistory.data(), histWrite, gv_frame::kPeakWindow);

    // 6. Right edge of the history plots.
    gv_frame::followScroll(burst, scrollPos, histTotal, n, dt);

    // 7. Scope drain: keep the loudest capture that arrived since the last show step.
    {
        auto& scopeFifo = proc.scopeFifo;
        const int ready = scopeFifo.getNumReady();
        for (int r = 0; r < ready; ++r) {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            scopeFifo.prepareToRead(1, start1, size1, start2, size2);
            if (size1 + size2 == 0)
                break;
            const ScopeWin& w = proc.scopeWins[(std::size_t)(size1 > 0 ? start1 : start2)];
            const int len = juce::jlimit(0, GravlinProcessor::kScopeMax, w.count);
            const float peak = gv_frame::capturePeak(w.wave, len);
            if (gv_frame::replacesPending(pendingWin->count, pendingPeak, peak)) {
                pendingWin->count = len;
                pendingWin->pre = w.pre;
                pendingWin->sampleRate = w.sampleRate;
                std::memcpy(pendingWin->wave, w.wave, sizeof(float) * (std::size_t) len);
                std::memcpy(pendingWin->grDb, w.grDb, sizeof(float) * (std::size_t) len);
                pendingPeak = peak;
            }
            scopeFifo.finishedRead(1);
        }
    }

    // 8. Show step: the pending capture goes on screen, the shown one becomes the newest past one.
    if (gv_frame::showDue(holdScope, pendingWin->count, shownWin->count, frameNow, lastShown)) {
        auto aside = std::move(pastWins[5]);
        for (std::size_t i = 5; i >= 1; --i) {
            pastWins[i] = std::move(pastWins[i - 1]);
            pastTimes[i] = pastTimes[i - 1];
        }
        pastWins[0] = std::move(shownWin);
        pastTimes[0] = frameNow;
        pastCount = std::min(pastCount + 1, 6);
        shownWin = std::move(pendingWin);
        pendingWin = std::move(aside);
        pendingWin->count = 0;
        pendingPeak = 0.0f;
        lastShown = frameNow;

        // The plot caches: the new shown buffer holds new samples; the newest past capture keeps
        // its full trace for the cross-fade, older ones only their ghost; the rest goes.
        for (auto& cache : winCache) {
            cache.erase(shownWin.get());
            for (auto it = cache.begin(); it != cache.end();) {
                if (it->first == pastWins[0].get()) {
                    ++it;
                    continue;
                }
                const bool ghost = std::any_of(pastWins.begin() + 1, pastWins.end(),
                                               [&](const auto& p) { return p.get() == it->first; });
                if (ghost) {
                    it->second.full = juce::Image();
                    ++it;
                } else {
                    it = cache.erase(it);
                }
            }
        }

        // 9. Rise time of the new capture and the median since the last settings change.
        const float rise =
            gv_frame::measureRise(shownWin->grDb, shownWin->count, shownWin->pre, shownWin->sampleRate, shownRise);
        if (shownRise.valid) {
            riseRing[(std::size_t) riseNext] = rise;
            riseNext = (riseNext + 1) % 8;
            riseCount = std::min(riseCount + 1, 8);
            riseMedian = gv_frame::newestMedian(riseRing, riseCount, riseNext);
        }
    }

    // 10. Every 0.2 s: the preset's modified mark and the history readouts.
    if (frameNow - lastMatchCheck >= gv_frame::kStatsInterval) {
        lastMatchCheck = frameNow;
        if (presetIndex != -1) {
            const bool same = presetMatches();
            if (same == presetModified) {
                presetModified = !same;
                staticDirty = true;
                repaint(gv_frame::marginRect(kPresetBox, s));
            }
        }
        const auto b = (std::int64_t) std::floor(scrollPos);
        float low = 0.0f, mean = 0.0f;
        stats(b - 149, b + 1, low, mean);
        histNowDb = low;
        stats(b + 1 - 750 * (std::int64_t) histSpan, b + 1, histMaxDb, histAvgDb);
        stats(b - 2249, b + 1, low, mean);
        histMax3sDb = low;
    }

    // 11. Output level for the VU modes.
    const std::uint64_t wordL = proc.meterSumL.exchange(0);
    const std::uint64_t wordR = proc.meterSumR.exchange(0);
    gv_frame::outputLevel(wordL, wordR, outLevel);

    // 12. Needle.
    gv_frame::stepNeedle(needleX, needleV, meterTarget(), dt);
    repaint(gv_frame::marginRect(meterRect, s));

    // 13. Settings signature: the first change after 1.5 s of quiet keeps the capture on screen
    // as the reference, and every change restarts the rise median.
    const float sig = settingsSig();
    if (gv_frame::signatureChanged(sig, lastSig)) {
        if (gv_frame::takesReference(frameNow, lastSigChange, shownWin->count)) {
            *refWin = *shownWin;
            refRise = shownRise;
            refDirty = true;
        }
        lastSig = sig;
        riseCount = 0;
        lastSigChange = frameNow;
    }

    // 14. Drawer.
    if (drawerOpen)
        repaint(gv_frame::drawerArea(s));

    // 15. Level-match readout, repainted when what it shows changes.
    const int valid = proc.matchValid.load(std::memory_order_acquire);
    const int key =
        gv_frame::matchKeyFor(matchButton.getToggleState(), valid != 0, proc.matchDb.load(std::memory_order_relaxed));
    if (key != matchKey) {
        matchKey = key;
        repaint(gv_frame::marginRect(kMatchText, s));
    }
}

void SkinEditor::stats(std::int64_t from, std::int64_t to, float& low, float& mean) const {
    gv_frame::historyStats(grHistory.data(), histTotal, from, to, low, mean);
}

float SkinEditor::settingsSig() const {
    float raw[gv_frame::kSigParams] = {};
    for (int i = 0; i < gv_frame::kSigParams; ++i)
        if (const auto* p = proc.apvts.getRawParameterValue(gv_frame::kSigIds[i]))
            raw[i] = p->load();
    return gv_frame::signature(raw);
}
