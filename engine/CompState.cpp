// State handling of the gain-cell model: reset and per-channel hand-over.
#include <algorithm>

#include "Comp.h"

namespace mx4 {

// Blends and gains jump to their targets instead of ramping there, so the next block starts
// settled. The targets themselves are only read.
void Comp::reset() {
    // 1. Rings and filter states; coefficients stay.
    for (int ch = 0; ch < 2; ++ch) {
        std::fill(mainRing[ch].begin(), mainRing[ch].end(), 0.0);
        std::fill(osRing[ch].begin(), osRing[ch].end(), 0.0);
        std::fill(dryRing[ch].begin(), dryRing[ch].end(), 0.0f);
        std::fill(keyRing[ch].begin(), keyRing[ch].end(), 0.0);
        hpIn[ch].clear();
        hpOut[ch].clear();
        hpKey[ch].clear();
        keyHp[ch].clear();
        hfHp[ch].clear();
    }
    std::fill(hfHist.begin(), hfHist.end(), 0.0);
    for (FirstOrder& f : punchShelf)
        f.clear();

    // 2.-4. Blends, positions, model state and ramps.
    keyBlend = keyTarget;
    hfBlend = hfTarget;
    ringPos = osPos = dryPos = 0;
    phaseAt[0] = phaseAt[1] = -1;
    vc = z = s1 = s2 = slowX = peak = 0.0;
    running = false;
    inGain = inTarget;
    outGain = outTarget;
    inCount = outCount = 0;
    activeRamp = params.active ? 1.0 : 0.0;
    dryGain = dryTarget;
    dryCount = 0;

    // 5. Element gain at rest.
    if (ringLen >= 1) {
        // law delivers the gain at idleV into gainNow; slope only receives its second result and
        // is dropped. With ringLen at 0 this is skipped and gainNow keeps its old value.
        double slope;
        law(idleV, gainNow, slope);
    }
}

void Comp::takeChannel(const Comp& src, int from, int to) {
    if (from < 0 || from > 1 || to < 0 || to > 1)
        return;
    // The copies below write into existing storage without resizing, so a longer source would run
    // past the end. One differing size leaves this object unchanged.
    if (mainRing[to].size() != src.mainRing[from].size() || osRing[to].size() != src.osRing[from].size()
        || dryRing[to].size() != src.dryRing[from].size() || keyRing[to].size() != src.keyRing[from].size()
        || hfHist.size() != src.hfHist.size())
        return;  // prepared at another rate or mode: nothing sensible to copy

    // Rings are copied index by index and their positions are not, so the histories line up in
    // time only if both objects stand at the same positions.
    std::copy(src.mainRing[from].begin(), src.mainRing[from].end(), mainRing[to].begin());
    std::copy(src.osRing[from].begin(), src.osRing[from].end(), osRing[to].begin());
    phaseAt[to] = -1;
    std::copy(src.dryRing[from].begin(), src.dryRing[from].end(), dryRing[to].begin());
    std::copy(src.keyRing[from].begin(), src.keyRing[from].end(), keyRing[to].begin());
    hpIn[to] = src.hpIn[from];
    hpOut[to] = src.hpOut[from];
    hpKey[to] = src.hpKey[from];
    keyHp[to] = src.keyHp[from];
    hfHp[to] = src.hfHp[from];
    // The shelves lie flat, three to a channel: from 1 to 0 copies entries 3, 4, 5 onto 0, 1, 2.
    for (int s = 0; s < 3; ++s)
        punchShelf[3 * to + s] = src.punchShelf[3 * from + s];
    // hfHist belongs to the whole object, not to a channel. A copy of 0 to 0 already brings it, so
    // 1 to 1 leaves it; otherwise the last copy wins.
    if (!(from == 1 && to == 1))
        std::copy(src.hfHist.begin(), src.hfHist.end(), hfHist.begin());
}

}  // namespace mx4
