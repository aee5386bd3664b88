// Knob-to-model mapping: setParams and setKey.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Comp.h"
#include "Tables.h"

namespace mx4 {

namespace {

double clamp01(double x) {
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}  // NaN -> 0

double orZero(double x) {
    return std::isnan(x) ? 0.0 : x;
}

double orElse(double x, double fallback) {
    return std::isnan(x) ? fallback : x;
}

// Gain in dB of a 201-entry knob table at a knob position (NaN and below 0 read entry 0).
double knobDb(const float* t, double knob) {
    const double pos = clamp01(knob) * 200.0;
    const int e = std::min(static_cast<int>(pos), 199);
    return t[e] + (pos - e) * (static_cast<double>(t[e + 1]) - t[e]);
}

// A sample count from a duration in samples: nearest integer, halves away from zero,
// at least 1, at most INT_MAX.
std::int32_t rampCount(double samples) {
    const double r = std::round(samples);
    if (!(r >= 1.0))
        return 1;
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<std::int32_t>(r);
}

// Attack breakpoints of the normaliser tables.
constexpr double kAttackBp[12] = {0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1};

// Bilinear interpolation of an [12][11] table at rows j, j+1 and columns jr, jr+1.
double bilinear(const float (*t)[11], int j, double fa, int jr, double fr) {
    const double r0 = t[j][jr] * (1.0 - fr) + t[j][jr + 1] * fr;
    const double r1 = t[j + 1][jr] * (1.0 - fr) + t[j + 1][jr + 1] * fr;
    return r0 * (1.0 - fa) + r1 * fa;
}

// Punch emphasis: (zero, pole) frequencies of the three shelves in Hz.
constexpr double kPunchZero[3] = {35.2, 268.8, 1207.7};
constexpr double kPunchPole[3] = {98.9, 464.0, 3413.3};

// Detector-gain reference: X of mode 0 at attack 0.5 and release 0.666.
constexpr double kDetRefX = 0.9520939767360688;

}  // namespace

void Comp::setParams(const Params& p) {
    const Consts& c = consts;

    // 1. Targets and mode.
    params = p;
    const double newIn = std::pow(10.0, knobDb(kInDb, p.input) / 20.0);
    const double newOut = std::pow(10.0, knobDb(kOutDb, p.output) / 20.0);
    const int m = ratioMode(p.ratio);

    // 2. Ramps (counted, landing exactly on the target) and the mode carry-over.
    if (running) {
        const std::int32_t n = rampCount(0.05 * fs);
        if (newIn != inTarget) {
            if (newIn != inGain) {
                inCount = n;
                inStep = (newIn - inGain) / n;
            } else {
                inCount = 0;
            }
        }
        if (newOut != outTarget) {
            if (newOut != outGain) {
                outCount = n;
                outStep = (newOut - outGain) / n;
            } else {
                outCount = 0;
            }
        }
        if (lastMode >= 0 && (lastMode == 4) != (m == 4)) {
            // Keep the total control voltage across the change of rest voltage.
            const double newRest = m == 4 ? c.idleAll : c.idle;
            vc = idleV + zInV * z + vc - newRest;
            slowX = peak = s1 = s2 = z = 0.0;
        }
    } else {
        inGain = newIn;
        outGain = newOut;
        inCount = outCount = 0;
        activeRamp = p.active ? 1.0 : 0.0;
    }

    // 3.
    inTarget = newIn;
    outTarget = newOut;
    lastMode = m;

    // 4. Attack and release time constants (a NaN knob counts as 0).
    const double attack = orZero(p.attack);
    const double release = orZero(p.release);
    const double ua = clamp01(1.0 - attack);
    const double ur = clamp01((0.85 - release) / 0.75);
    double tauR, currentScale, seriesLimit;
    if (m < 4) {
        tauA = std::max(1e-9, (c.tauAmin + (c.tauAmax - c.tauAmin) * std::pow(ua, c.gamA)) * c.kA[m]);
        tauR = c.tauRmin + (c.tauRmax - c.tauRmin) * std::pow(ur, c.gamR);
        modeVt = c.dVt;
        modeAsym = c.asym;
        currentScale = c.dI0;
        seriesLimit = c.rMax;
    } else {
        const double aMax = orElse(c.tauAmaxAll, c.tauAmax);
        const double aMin = orElse(c.tauAminAll, c.tauAmin);
        const double gA = orElse(c.gamAAll, c.gamA);
        tauA = std::max(1e-9, (aMin + (aMax - aMin) * std::pow(ua, gA)) * c.kA[4]);
        if (std::isnan(c.tauRmaxAll))
            tauR = c.tauRmin + (c.tauRmax - c.tauRmin) * std::pow(ur, c.gamR);
        else
            tauR = c.tauRminAll + (c.tauRmaxAll - c.tauRminAll) * std::pow(ur, c.gamRAll);
        modeVt = orElse(c.dVtAll, c.dVt);
        modeAsym = orElse(c.asymAll, c.asym);
        currentScale = orElse(c.dI0All, c.dI0);
        seriesLimit = orElse(c.rMaxAll, c.rMax);
    }
    attackRate = 1.0 / (tauA * fsOs);
    releaseCoef = 1.0 - std::exp(-1.0 / (tauR * fsOs * (m == 4 ? c.kRall : 1.0)));
    elemW = currentScale * tauA;
    rInv = seriesLimit > 0.0 ? 1.0 / (seriesLimit * tauA) : 0.0;

    // 5. Attack segment and release step.
    const double a = clamp01(attack);
    int j = 0;
    while (j < 10 && a > kAttackBp[j + 1])
        ++j;
    const double fa = (a - kAttackBp[j]) / (kAttackBp[j + 1] - kAttackBp[j]);
    const double r10 = clamp01(release) * 10.0;
    const int jr = std::min(static_cast<int>(r10), 9);
    const double fr = r10 - jr;

    // 6.-8. Normaliser, shaper coefficients, detector gain.
    const double x = bilinear(kSatK[m], j, fa, jr, fr);
    normX = x;
    shape = m == 4 ? kShapeAll : kShapeNorm;
    evenBase = shape[12];
    preSatC = shape[10] / x;
    quadC = shape[11] / x;
    if (m == 4)
        detGain = bilinear(kDetAll, j, fa, jr, fr) / x;
    else
        detGain = std::pow(x / kDetRefX, -c.detKpow);

    // 9. Gap term of the all-buttons mode.
    if (m == 4) {
        const float(*k4)[11] = kSatK[4];
        const double xg0 = 0.33999999999999986 * k4[j][6] + 0.6600000000000001 * k4[j][7];
        const double xg1 = 0.33999999999999986 * k4[j + 1][6] + 0.6600000000000001 * k4[j + 1][7];
        const double xg = xg0 * (1.0 - fa) + xg1 * fa;
        const double cg = std::exp((1.0 - fa) * std::log(c.gapC[j]) + fa * std::log(c.gapC[j + 1]));
        gapRate = xg * c.gapScale / (0.001 * cg) / fsOs;
    } else {
        gapRate = 0.0;
    }

    // 10. Slow-state rates.
    xRate = (m < 4 && c.tauX > 0.0) ? 1.0 / (c.tauX * fsOs) : 0.0;
    yRate = 1.0 / (c.tauY * fsOs);
    zRate = 1.0 / (c.tauZ * fsOs * (m < 4 ? c.kTz[m] : 1.0));
    zUpC = 1.0 / (c.tauZupAll * fsOs);
    zDnC = 1.0 / (c.tauZdnAll * fsOs);
    s1FallC = 1.0 / (c.tauZ1All * fsOs);
    s1RiseC = 1.0 / (c.tauZ1aAll * fsOs);
    s2RiseC = 1.0 / (c.tauZrUpAll * fsOs);
    s2FallC = 1.0 / (c.tauZrDnAll * fsOs);
    pkFallC = 1.0 / (c.tauPkAll * fsOs);
    pkRiseC = 1.0;
    if (c.tauPkUpAll > 0.0) {
        const double rise = 1.0 / (c.tauPkUpAll * fsOs);
        if (rise < 1.0)
            pkRiseC = rise;
    }
    allMode = m == 4;
    zDrive = c.zGain * c.kZ[m];
    zSatInv = c.zSatN > 0.0 ? 1.0 / c.zSatN : 0.0;

    // 11. Mode set.
    if (m == 4) {
        zInV = 0.0;
        gainTab = gainAll;
        fadeTab = fadeAll;
        preFadeTab = preFadeAll;
        fillNow = fillAll;
        tableIdle = kneeV;
        thrA = c.a[4];
        thrInvB = 1.0 / c.b[4];
        kapV = c.kapAll;
        zFeed = c.zMaxAll;
        idleV = c.idleAll;
    } else {
        zInV = 1.0;
        gainTab = gainNorm;
        fadeTab = fadeNorm;
        preFadeTab = preFadeNorm;
        fillNow = fillNorm;
        tableIdle = c.idle;
        thrA = c.a[m];
        thrInvB = 1.0 / c.b[m];
        kapV = 1.0;
        zFeed = c.kZb;
        idleV = c.idle;
    }
    rail = railByMode[m];

    // 12. Keep the control voltage under the rail.
    if (rail < idleV + vc + zInV * z)
        vc = rail - idleV - zInV * z;

    // 13. Pre-saturation of the mode group.
    const int g = m == 4 ? 1 : 0;
    if (std::isfinite(c.preSatU[g]) && c.preSatU[g] > 0.0 && c.preSatM[g] > 0.0) {
        preSatOn = true;
        preSatInvU = 1.0 / c.preSatU[g];
        preSatExp = c.preSatM[g];
        preSatInvM = 1.0 / c.preSatM[g];
        preSat = PreSat(preSatInvU, preSatExp, preSatInvM);
    } else {
        preSatOn = false;
    }

    // 14. Output clip of the mode group, referred to the gain at the rail.
    if (c.clipT[g] > 0.0 && std::isfinite(rail) && c.clipN[g] > 0.0) {
        double slope;
        clipOn = true;
        law(rail, clipRailGain, slope);
        clipGate = clipRailGain * std::pow(10.0, std::max(c.clipGateDb, 0.001) / 20.0);
        clipInvSpan = 1.0 / (clipGate - clipRailGain);
        clipInvT = 1.0 / (c.clipT[g] * x);
        clipExp = c.clipN[g];
        clipInvN = 1.0 / c.clipN[g];
    } else {
        clipOn = false;
    }
}

void Comp::setKeyFilters() {
    const double nyqLimit = 0.49 * fs;
    const double f1 = std::min(nyqLimit, key.scHz > 0.0 ? key.scHz : 1000.0);
    for (int ch = 0; ch < 2; ++ch) {
        keyHp[ch].setHighPass(f1, fs);
        for (int s = 0; s < 3; ++s)
            punchShelf[3 * ch + s].setShelf(std::min(nyqLimit, kPunchZero[s]), std::min(nyqLimit, kPunchPole[s]), fs);
    }
}

void Comp::setKey(const KeyParams& k) {
    const bool wasActive = key.scHz > 0.0 || key.punch || key.ext;
    key = k;
    keyGain = k.ext ? std::pow(10.0, k.extDb / 20.0) : 1.0;
    const bool active = k.scHz > 0.0 || k.punch || k.ext;
    setKeyFilters();

    if (!active) {
        keyTarget = 0.0;
        if (!running)
            keyBlend = 0.0;
        return;
    }
    keyTarget = 1.0;
    if (!running) {
        keyBlend = 1.0;
    } else if (!wasActive && keyBlend <= 0.0) {
        // Seed the key path from the main path so the blend starts from a filled history.
        for (int ch = 0; ch < 2; ++ch) {
            hpKey[ch] = hpIn[ch];
            if (keyRing[ch].size() == mainRing[ch].size())
                std::copy(mainRing[ch].begin(), mainRing[ch].end(), keyRing[ch].begin());
            keyHp[ch].clear();
        }
        for (FirstOrder& f : punchShelf)
            f.clear();
    }
}

}  // namespace mx4
