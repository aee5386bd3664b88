/*
 * Checks how setParams() and setKey() turn knob positions into the gains, time constants and
 * coefficients that the model runs on. The tests prepare a Comp, apply settings and read its
 * members, comparing them with stored numbers, the lookup tables or a second model. The running
 * flag decides much of the outcome: an idle model takes new values at once, while a running one
 * gets ramps, a carried-over control voltage and a seeded key path. Several tests therefore set
 * running and the state variables by hand, in place of processing audio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Comp.h"
#include "Tables.h"

namespace {

using mx4::Comp;
using mx4::Params;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parameters go in before prepare(), so the model starts out with the gains and mode that belong
// to them.
std::unique_ptr<Comp> prepared(double fs = 48000.0, const Params& p = Params()) {
    auto c = std::make_unique<Comp>();
    c->params = p;
    c->prepare(fs);
    return c;
}

Params knobs(double input, double output, double attack, double release, int ratio) {
    Params p;
    p.input = input;
    p.output = output;
    p.attack = attack;
    p.release = release;
    p.ratio = ratio;
    return p;
}

double dB(double g) {
    return 20.0 * std::log10(g);
}

// Release time constant recovered from the per-sub-sample coefficient.
double tauR(const Comp& c) {
    // Inverts releaseCoef = 1 - exp(-1 / (tau * fsOs)). The coefficient is tiny at high rates, and
    // log1p keeps the digits that 1 - coef would lose.
    return -1.0 / (c.fsOs * std::log1p(-c.releaseCoef));
}

}  // namespace

TEST(Mapping, KnobTablesAtTheEndsAndBeyond) {
    struct Case {
        double knob, inDb, outDb;
    };
    // Knobs below 0 and NaN act as 0, and knobs above 1 act as 1. One position drives both input
    // and output, which have different tables: 0.5 gives 9 dB in but 0 dB out.
    const Case cases[] = {
        {0.0, -19.5601, -78.18}, {-1.0, -19.5601, -78.18}, {kNaN, -19.5601, -78.18},
        {1.0, 22.3899, 21.81},   {2.0, 22.3899, 21.81},    {0.5, 8.9999, 0.0},
    };
    auto c = prepared();
    for (const Case& k : cases) {
        c->setParams(knobs(k.knob, k.knob, 0.5, 0.5, 0));
        EXPECT_NEAR(dB(c->inTarget), k.inDb, 1e-4) << k.knob;
        EXPECT_NEAR(dB(c->outTarget), k.outDb, 1e-4) << k.knob;
        EXPECT_EQ(c->inGain, c->inTarget);  // not running: the gains jump
        EXPECT_EQ(c->outGain, c->outTarget);
    }
}

TEST(Mapping, DefaultKnobsGiveTheReferenceModel) {
    auto c = prepared();
    EXPECT_NEAR(dB(c->inTarget), -11.2905, 5e-5);
    EXPECT_NEAR(c->outTarget, 2.8065210162398406, 1e-6);
    EXPECT_NEAR(dB(c->outTarget), 8.9634, 5e-5);
    EXPECT_NEAR(c->normX, 0.952103, 1e-6);
    EXPECT_NEAR(c->detGain, 0.99999, 1e-5);
    EXPECT_EQ(c->shape, mx4::kShapeNorm);
    // evenBase has to come from the same table as shape, so the two must change together.
    EXPECT_EQ(c->evenBase, mx4::kShapeNorm[12]);
    EXPECT_EQ(c->idleV, c->consts.idle);
    EXPECT_EQ(c->tableIdle, c->consts.idle);
    EXPECT_EQ(c->fillNow, c->fillNorm);
    EXPECT_EQ(c->rail, c->railByMode[0]);
    // With zInV at 1 the slow state z adds to the control voltage; the all-buttons mode sets it to
    // 0.
    EXPECT_EQ(c->zInV, 1.0);
    EXPECT_EQ(c->gapRate, 0.0);
    EXPECT_FALSE(c->allMode);
    // Pre-saturation on in modes 0-3 (level 24, exponent 5), clip referred to the rail gain.
    EXPECT_TRUE(c->preSatOn);
    EXPECT_EQ(c->preSatInvU, 1.0 / 24.0);
    EXPECT_EQ(c->preSatExp, 5.0);
    EXPECT_TRUE(c->clipOn);
    double railGain, slope;
    // Uses the table that is active for mode 0, so the rail gain is read from the same curve the
    // clip refers to.
    c->law(c->rail, railGain, slope);
    EXPECT_EQ(c->clipRailGain, railGain);
    // The gate sits 3 dB above the rail gain, a factor of about 1.413.
    EXPECT_NEAR(dB(c->clipGate / c->clipRailGain), 3.0, 1e-12);
    // With normX at 0.952103 this comes to about 1.843; the clip scale follows the normaliser, so
    // it moves with attack and release too.
    EXPECT_NEAR(c->clipInvT, 1.0 / (0.57 * c->normX), 1e-12);
}

TEST(Mapping, NormaliserLookupReachesTheTableCorners) {
    struct Case {
        int mode;
        double attack, release, x;
    };
    // Corners of each mode: attack 0 / 1 (rows 0 / 11), release 0 / 1 (columns 0 / 10).
    const Case cases[] = {
        {0, 0, 0, 1.0},     {0, 0, 1, 0.8708}, {0, 1, 0, 1.196},  {0, 1, 1, 1.0519}, {1, 0, 0, 1.0295},
        {1, 0, 1, 0.9145},  {1, 1, 0, 1.1964}, {1, 1, 1, 1.067},  {2, 0, 0, 1.0592}, {2, 0, 1, 0.9543},
        {2, 1, 0, 1.1966},  {2, 1, 1, 1.0813}, {3, 0, 0, 1.0904}, {3, 0, 1, 1.0089}, {3, 1, 0, 1.197},
        {3, 1, 1, 1.1007},  {4, 0, 0, 1.5225}, {4, 0, 1, 1.0},    {4, 1, 0, 2.0453}, {4, 1, 1, 1.5585},
        {0, -3, kNaN, 1.0}, {0, 7, 9, 1.0519},
    };
    auto c = prepared();
    for (const Case& k : cases) {
        c->setParams(knobs(0.2, 0.6, k.attack, k.release, k.mode));
        EXPECT_NEAR(c->normX, k.x, 1e-6) << k.mode << " " << k.attack << " " << k.release;
    }
}

TEST(Mapping, AttackSegmentsAndReleaseSteps) {
    // Release 0.5 sits on column 5 exactly; attack breakpoints sit on rows exactly.
    struct Case {
        double attack;
        int row;
    };
    // The attack axis is uneven: an extra breakpoint at 0.05 shifts the later rows by one, so 0.5
    // is row 6 and not row 5. The release axis has even steps of 0.1.
    const Case cases[] = {{0.0, 0}, {0.05, 1}, {0.1, 2}, {0.5, 6}, {0.9, 10}, {1.0, 11}};
    auto c = prepared();
    for (int mode = 0; mode < 5; ++mode) {
        for (const Case& k : cases) {
            c->setParams(knobs(0.2, 0.6, k.attack, 0.5, mode));
            EXPECT_DOUBLE_EQ(c->normX, mx4::kSatK[mode][k.row][5]) << mode << " " << k.attack;
            if (mode == 4) {
                // The stored value already includes the normaliser, so detGain times normX must
                // give back the table entry.
                EXPECT_DOUBLE_EQ(c->detGain, mx4::kDetAll[k.row][5] / c->normX);
            }
        }
        // Halfway between rows and columns: the mean of four entries.
        c->setParams(knobs(0.2, 0.6, 0.45, 0.55, mode));
        // (attack 0.45 lies between the breakpoints 0.4 and 0.5: rows 5 and 6)
        const double mean = (static_cast<double>(mx4::kSatK[mode][5][5]) + mx4::kSatK[mode][5][6]
                             + mx4::kSatK[mode][6][5] + mx4::kSatK[mode][6][6])
                            / 4.0;
        EXPECT_NEAR(c->normX, mean, 1e-9) << mode;
    }
}

TEST(Mapping, DetectorGainOfTheSingleModes) {
    auto c = prepared();
    c->setParams(knobs(0.2, 0.6, 0.5, 0.666, 0));
    EXPECT_NEAR(c->detGain, 1.0, 1e-6);  // the reference point of the law
    c->setParams(knobs(0.2, 0.6, 1.0, 0.0, 2));
    // Modes 0 to 3 have no detector table. The gain is a power of normX relative to its value at
    // the reference point, where the ratio is 1 and so is the result.
    EXPECT_NEAR(c->detGain, std::pow(c->normX / 0.9520939767360688, -c->consts.detKpow), 1e-15);
}

TEST(Mapping, ReleaseTimeConstants) {
    struct Case {
        int mode;
        double release, tau;
    };
    // A higher knob means a faster release. The time constant stays level below 0.1 and above
    // 0.85, so 0.0 and 0.1 give the same 0.853 s. Mode 4 has its own pair, scaled by a common
    // factor to about 0.0436 s and 0.722 s.
    const Case cases[] = {
        {0, 0.85, 0.04972424049170216},
        {0, 1.0, 0.04972424049170216},
        {2, 3.0, 0.04972424049170216},
        {0, 0.1, 0.8528038986594949},
        {0, 0.0, 0.8528038986594949},
        {1, -5.0, 0.8528038986594949},
        {4, 0.85, 0.07133196125286576 * 0.6109821236898387},
        {4, 0.1, 1.181874012903462 * 0.6109821236898387},
    };
    for (double fs : {44100.0, 192000.0}) {
        auto c = prepared(fs);
        for (const Case& k : cases) {
            c->setParams(knobs(0.2, 0.6, 0.5, k.release, k.mode));
            // Dividing by the expected value makes the tolerance relative. Running at two rates
            // shows that the time in seconds does not depend on the sample rate, although the
            // coefficient does.
            EXPECT_NEAR(tauR(*c) / k.tau, 1.0, 1e-9) << fs << " " << k.mode << " " << k.release;
        }
    }
}

TEST(Mapping, AttackTimeConstants) {
    auto c = prepared();
    const mx4::Consts& k = c->consts;
    c->setParams(knobs(0.2, 0.6, 0.0, 0.5, 0));
    // Attack 0 selects the slowest time and attack 1 the fastest, each scaled by the factor of the
    // mode.
    EXPECT_DOUBLE_EQ(c->tauA, k.tauAmax * k.kA[0]);
    c->setParams(knobs(0.2, 0.6, 1.0, 0.5, 3));
    EXPECT_DOUBLE_EQ(c->tauA, k.tauAmin * k.kA[3]);
    // The rate, the element width and rInv are derived from tauA, so they have to be recomputed
    // whenever the attack or the mode changes.
    EXPECT_DOUBLE_EQ(c->attackRate, 1.0 / (c->tauA * c->fsOs));
    EXPECT_DOUBLE_EQ(c->elemW, k.dI0 * c->tauA);
    EXPECT_DOUBLE_EQ(c->rInv, 1.0 / (k.rMax * c->tauA));
    c->setParams(knobs(0.2, 0.6, 1.0, 0.5, 4));
    EXPECT_DOUBLE_EQ(c->tauA, k.tauAminAll * k.kA[4]);
    EXPECT_EQ(c->modeVt, k.dVtAll);
    EXPECT_EQ(c->modeAsym, k.asymAll);
    EXPECT_DOUBLE_EQ(c->elemW, k.dI0All * c->tauA);
}

TEST(Mapping, NaNAttackAndReleaseCountAsZero) {
    for (int mode : {0, 3, 4}) {
        auto a = prepared();
        auto b = prepared();
        // Compared against a second model with real zeros, so the results must match bit for bit
        // without stored numbers. Modes 0, 3 and 4 take in both the single-button and the
        // all-buttons formulas.
        a->setParams(knobs(0.2, 0.6, kNaN, kNaN, mode));
        b->setParams(knobs(0.2, 0.6, 0.0, 0.0, mode));
        EXPECT_EQ(a->tauA, b->tauA) << mode;
        EXPECT_EQ(a->attackRate, b->attackRate);
        EXPECT_EQ(a->releaseCoef, b->releaseCoef);
        EXPECT_EQ(a->normX, b->normX);
        EXPECT_EQ(a->detGain, b->detGain);
        EXPECT_EQ(a->gapRate, b->gapRate);
        EXPECT_EQ(a->clipInvT, b->clipInvT);
        EXPECT_TRUE(std::isfinite(a->releaseCoef) && std::isfinite(a->normX));
        // Infinite knobs clamp to the ends.
        a->setParams(
            knobs(0.2, 0.6, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), mode));
        b->setParams(knobs(0.2, 0.6, 1.0, 0.0, mode));
        EXPECT_EQ(a->normX, b->normX);
        EXPECT_EQ(a->releaseCoef, b->releaseCoef);
    }
}

TEST(Mapping, AllButtonsModeCoefficients) {
    auto c = prepared();
    // Switching to mode 4 has to swap the curve tables, fill, idle voltages and rail together; a
    // mix of the two sets would look up voltages on the wrong curve.
    c->setParams(knobs(0.2, 0.6, 0.5, 0.666, 4));
    EXPECT_TRUE(c->allMode);
    EXPECT_EQ(c->shape, mx4::kShapeAll);
    EXPECT_EQ(c->gainTab, c->gainAll);
    EXPECT_EQ(c->fadeTab, c->fadeAll);
    EXPECT_EQ(c->preFadeTab, c->preFadeAll);
    EXPECT_EQ(c->fillNow, c->fillAll);
    // The table reference and the rest voltage differ in this mode, whereas in mode 0 both equal
    // consts.idle.
    EXPECT_EQ(c->tableIdle, c->kneeV);
    EXPECT_EQ(c->idleV, c->consts.idleAll);
    EXPECT_EQ(c->zInV, 0.0);
    EXPECT_EQ(c->kapV, c->consts.kapAll);
    EXPECT_EQ(c->zFeed, c->consts.zMaxAll);
    EXPECT_EQ(c->rail, c->railByMode[4]);
    EXPECT_FALSE(c->preSatOn);  // NaN level in the all-buttons group
    EXPECT_TRUE(c->clipOn);
    EXPECT_NEAR(c->clipInvT, 1.0 / (0.35 * c->normX), 1e-12);
    EXPECT_GT(c->gapRate, 0.0);
    // At attack 0.5 the gap time scale is gapC 6 exactly and the release-0.666 normaliser of row 6.
    const double xg = 0.33999999999999986 * mx4::kSatK[4][6][6] + 0.6600000000000001 * mx4::kSatK[4][6][7];
    EXPECT_NEAR(c->gapRate, xg * c->consts.gapScale / (0.001 * c->consts.gapC[6]) / c->fsOs, 1e-15);
    EXPECT_EQ(c->pkRiseC, 1.0);  // tauPkUpAll is 0: instant rise
    EXPECT_EQ(c->xRate, 0.0);    // slowX is off in the all-buttons mode
    // Leaving mode 4 must also undo its settings: the gap term goes back to 0 and slowX is
    // switched on again.
    c->setParams(knobs(0.2, 0.6, 0.5, 0.666, 1));
    EXPECT_GT(c->xRate, 0.0);
    EXPECT_EQ(c->gapRate, 0.0);
    EXPECT_DOUBLE_EQ(c->zRate, 1.0 / (c->consts.tauZ * c->fsOs * c->consts.kTz[1]));
    EXPECT_DOUBLE_EQ(c->zDrive, c->consts.zGain * c->consts.kZ[1]);
}

TEST(Mapping, RatioIsClampedToTheFiveModes) {
    auto c = prepared();
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, -3));
    EXPECT_EQ(c->lastMode, 0);
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 99));
    EXPECT_EQ(c->lastMode, 4);
    EXPECT_TRUE(c->allMode);
    // The clamped mode is kept in lastMode, so code that indexes a five-entry table must use that
    // and not params.ratio.
    EXPECT_EQ(c->params.ratio, 99);  // stored as given
}

TEST(Mapping, RampsWhileRunning) {
    // The ramp lasts 50 ms, rounded to whole samples: 48000 * 0.05 = 2400, and 22050 * 0.05 =
    // 1102.5 becomes 1103.
    for (const auto& rate : {std::pair<double, int>{48000.0, 2400}, {22050.0, 1103}, {44100.0, 2205}}) {
        auto c = prepared(rate.first);
        c->running = true;
        const double a = c->inGain;
        // Only the input knob differs from the value in use, so just one of the two ramps may
        // start.
        c->setParams(knobs(0.5, 0.625916, 0.5, 0.665955, 0));
        const double b = c->inTarget;
        EXPECT_EQ(c->inCount, rate.second) << rate.first;
        EXPECT_DOUBLE_EQ(c->inStep, (b - a) / rate.second);
        EXPECT_EQ(c->inGain, a);    // the model steps the ramp, not setParams
        EXPECT_EQ(c->outCount, 0);  // output unchanged: no ramp

        // Same target again: the ramp goes on.
        c->inGain += c->inStep;
        c->inCount -= 1;
        c->setParams(knobs(0.5, 0.625916, 0.5, 0.665955, 0));
        EXPECT_EQ(c->inCount, rate.second - 1);

        // A new target restarts from the current gain.
        const double now = c->inGain;
        c->setParams(knobs(0.9, 0.625916, 0.5, 0.665955, 0));
        EXPECT_EQ(c->inCount, rate.second);
        EXPECT_DOUBLE_EQ(c->inStep, (c->inTarget - now) / rate.second);
    }
    // A new target equal to the current gain stops the ramp where it is.
    auto c = prepared();
    c->running = true;
    const Params start = c->params;
    c->setParams(knobs(0.5, 0.625916, 0.5, 0.665955, 0));
    EXPECT_GT(c->inCount, 0);
    // The gain has not moved yet, so going back to the old settings puts the target right on it.
    // The count must drop to 0, otherwise the earlier step would carry the gain away from its
    // target.
    c->setParams(start);
    EXPECT_EQ(c->inCount, 0);
    EXPECT_EQ(c->inTarget, c->inGain);
}

TEST(Mapping, ActiveFlagJumpsOnlyWhileIdle) {
    auto c = prepared();
    Params p;
    p.active = false;
    // The model is idle here, so the ramp value follows the flag at once.
    c->setParams(p);
    EXPECT_EQ(c->activeRamp, 0.0);
    c->running = true;
    p.active = true;
    c->setParams(p);
    EXPECT_EQ(c->activeRamp, 0.0);  // the model ramps it
    // reset() completes a pending change by putting the ramp at the value the flag asks for.
    c->reset();
    EXPECT_EQ(c->activeRamp, 1.0);
}

TEST(Mapping, ModeChangeCarriesTheControlVoltage) {
    // The normal modes share one idle voltage, so a change among them needs no correction; only a
    // change to or from mode 4 moves the reference.
    auto c = prepared(48000.0, knobs(0.2, 0.6, 0.5, 0.5, 1));
    c->running = true;
    c->vc = 0.02;
    c->z = 0.01;
    c->s1 = 0.3;
    c->s2 = 0.4;
    c->slowX = 0.005;
    c->peak = 0.7;

    // 8:1 -> 4:1 leaves the states alone.
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 0));
    EXPECT_EQ(c->vc, 0.02);
    EXPECT_EQ(c->z, 0.01);
    EXPECT_EQ(c->s1, 0.3);
    EXPECT_EQ(c->s2, 0.4);

    // 4:1 -> ALL rebases vc by idle + z - idleAll and clears the slow states.
    const double vTotal = c->idleV + c->vc + c->zInV * c->z;
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 4));
    // The new vc must absorb the shift of the idle voltage and also z, which no longer counts:
    // 0.076164 + 0.327967 = 0.404131. Without this the gain would jump at the switch.
    EXPECT_NEAR(c->vc, 0.02 + 0.046164 + 0.01 + 0.327967, 1e-6);
    EXPECT_NEAR(c->idleV + c->vc + c->zInV * c->z, vTotal, 1e-15);
    // z may be cleared because its share of the voltage has moved into vc.
    EXPECT_EQ(c->z, 0.0);
    EXPECT_EQ(c->s1, 0.0);
    EXPECT_EQ(c->s2, 0.0);
    EXPECT_EQ(c->slowX, 0.0);
    EXPECT_EQ(c->peak, 0.0);

    // And back: total voltage kept again.
    c->z = 0.03;  // z does not feed the voltage in the all-buttons mode
    // z is left out of the sum, so the 0.03 must not leak into vc. The way back gives vc =
    // 0.076164 - 0.046164 = 0.03.
    const double vAll = c->idleV + c->vc;
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 2));
    EXPECT_NEAR(c->idleV + c->vc, vAll, 1e-15);
    EXPECT_EQ(c->z, 0.0);

    // No carry-over on the first call after prepare, nor while idle.
    auto d = prepared();
    d->vc = 0.01;
    // The mode changes here as well, but running is false, so vc keeps its number although the
    // idle voltage under it has moved.
    d->setParams(knobs(0.2, 0.6, 0.5, 0.5, 4));
    EXPECT_EQ(d->vc, 0.01);
}

TEST(Mapping, ControlVoltageIsKeptUnderTheRail) {
    auto c = prepared();
    c->running = true;
    c->vc = 1.0;
    c->z = 0.01;
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 0));
    // The sum would be about 1.056 V, far over the mode 0 rail of 0.2060 V, so it is brought down
    // to the rail. The limit applies to the total voltage, not to vc alone.
    EXPECT_DOUBLE_EQ(c->idleV + c->vc + c->zInV * c->z, c->railByMode[0]);
    c->vc = -0.01;  // below the rail: untouched
    c->setParams(knobs(0.2, 0.6, 0.5, 0.5, 3));
    EXPECT_EQ(c->vc, -0.01);
}

TEST(Mapping, KeySettings) {
    auto c = prepared();
    Comp::KeyParams k;
    k.extDb = -6.0;
    c->setKey(k);
    EXPECT_EQ(c->keyGain, 1.0);  // ext off: the level does not matter
    EXPECT_EQ(c->keyTarget, 0.0);
    EXPECT_EQ(c->keyBlend, 0.0);
    k.ext = true;
    c->setKey(k);
    // -6 dB is a factor of about 0.501.
    EXPECT_NEAR(c->keyGain, std::pow(10.0, -6.0 / 20.0), 1e-15);
    EXPECT_EQ(c->keyTarget, 1.0);
    EXPECT_EQ(c->keyBlend, 1.0);  // idle: jumps

    // Sidechain frequency limited to 0.49 fs; 1 kHz while off.
    k.scHz = 30000.0;
    c->setKey(k);
    mx4::FirstOrder ref;
    // The limit gives 23520 Hz for the 30 kHz asked for. A filter set up directly serves as
    // reference, so the coefficients can be compared exactly.
    ref.setHighPass(0.49 * 48000.0, 48000.0);
    EXPECT_EQ(c->keyHp[1].b0, ref.b0);
    EXPECT_EQ(c->keyHp[1].a1, ref.a1);
    k.scHz = 150.0;
    c->setKey(k);
    ref.setHighPass(150.0, 48000.0);
    EXPECT_EQ(c->keyHp[0].b0, ref.b0);

    // Punch shelves: unity at DC, tan(pi fp/fs)/tan(pi fz/fs) at Nyquist.
    const double zero[3] = {35.2, 268.8, 1207.7}, pole[3] = {98.9, 464.0, 3413.3};
    for (int s = 0; s < 6; ++s) {
        const mx4::FirstOrder& f = c->punchShelf[s];
        // The response at DC is (b0 + b1) / (1 + a1), and at Nyquist, where z is -1, the signs of
        // b1 and a1 flip. The first pair rises to roughly 98.9 / 35.2, about 2.8.
        EXPECT_NEAR((f.b0 + f.b1) / (1.0 + f.a1), 1.0, 1e-12) << s;
        const double nyq = (f.b0 - f.b1) / (1.0 - f.a1);
        const double pi = 3.14159265358979323846;
        EXPECT_NEAR(nyq, std::tan(pi * pole[s % 3] / 48000.0) / std::tan(pi * zero[s % 3] / 48000.0), 1e-9) << s;
    }
}

TEST(Mapping, KeyPathSeedsFromTheMainPathWhenSwitchedOnWhileRunning) {
    auto c = prepared();
    c->running = true;
    for (int ch = 0; ch < 2; ++ch) {
        // The ring is filled over twice ringLen with values that differ by position and channel,
        // so a partial copy or swapped channels would show.
        for (int i = 0; i < 2 * c->ringLen; ++i)
            c->mainRing[ch][i] = 0.001 * i + ch;
        c->hpIn[ch].z1 = 0.5 + ch;
        // Stale filter state, set so that the test can tell clearing from leaving alone.
        c->keyHp[ch].y1 = 0.25;
    }
    c->punchShelf[4].x1 = 0.125;
    Comp::KeyParams k;
    k.punch = true;
    c->setKey(k);
    EXPECT_EQ(c->keyTarget, 1.0);
    EXPECT_EQ(c->keyBlend, 0.0);  // the model blends it in
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(c->keyRing[ch], c->mainRing[ch]);
        // The ring and hpKey take over the history of the main path, so the blend starts from a
        // matching signal. The sidechain filters and shelves have no main counterpart here and
        // start from zero.
        EXPECT_EQ(c->hpKey[ch].z1, c->hpIn[ch].z1);
        EXPECT_EQ(c->keyHp[ch].y1, 0.0);
    }
    EXPECT_EQ(c->punchShelf[4].x1, 0.0);

    // Switching off lets the model fade the blend out; no seeding while the blend is up.
    k.punch = false;
    // Stands for a blend caught halfway; a running model must not jump to the target of 0.
    c->keyBlend = 0.5;
    c->setKey(k);
    EXPECT_EQ(c->keyTarget, 0.0);
    EXPECT_EQ(c->keyBlend, 0.5);
    // A marker value: the earlier seeding left 0 at this place in the key ring, so finding 42
    // there would mean that the ring was copied again in the middle of a fade.
    c->mainRing[0][0] = 42.0;
    k.scHz = 100.0;
    c->setKey(k);
    EXPECT_NE(c->keyRing[0][0], 42.0);
}
