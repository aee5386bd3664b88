/*
 * Checks the static gain curves that Comp tabulates in prepare(), and the lookup law() that reads
 * them. prepared() builds a model and calls prepare(), and the tests then inspect the tables or
 * pass a control voltage to law(), which returns gain and slope from whichever table gainTab
 * points to. Two curves are covered, a normal one for ratios 0 to 3 and an all-buttons one for
 * ratio 4. The rails, fade factors and reductionDb() are checked against the gain at rest, the
 * fixed fade curve or stored numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "Comp.h"

namespace {

using mx4::Comp;

// The ratio has to be set before prepare(), because prepare() picks the rest voltage and the
// active table from it; ratio 4 gives the all-buttons set.
std::unique_ptr<Comp> prepared(double fs = 48000.0, int ratio = 0) {
    auto c = std::make_unique<Comp>();
    c->params.ratio = ratio;
    c->prepare(fs);
    return c;
}

double dB(double g) {
    return 20.0 * std::log10(g);
}

}  // namespace

TEST(GainLaw, GridAndNormalisers) {
    auto c = prepared();
    EXPECT_NEAR(c->vMin, -0.12, 1e-15);
    // 4096 entries span 0.48 V in 4095 steps, so the table runs from -0.12 V to 0.36 V.
    EXPECT_NEAR(c->vStep, 0.48 / 4095, 1e-18);
    EXPECT_NEAR(c->fillNorm, 1.084054, 1e-6);
    EXPECT_NEAR(c->fillAll, 1.147577, 1e-6);
    EXPECT_EQ(c->kneeV, c->consts.kneeAll);
    // The first entry of each curve equals its normaliser, so the gain lies above 1 at the low end
    // and passes through 1 at the idle voltage of the normal curve.
    EXPECT_NEAR(c->gainNorm[0], 1.084054, 1e-6);
    EXPECT_NEAR(c->gainNorm[4095], 0.008181, 1e-6);
    EXPECT_NEAR(c->gainAll[0], 1.147577, 1e-6);
    EXPECT_NEAR(c->gainAll[4095], 0.000185, 1e-6);
}

TEST(GainLaw, UnityAtRestAndFallingLaws) {
    auto c = prepared();
    double g, slope;
    c->law(c->consts.idle, g, slope);
    EXPECT_NEAR(g, 1.0, 1e-5);  // float rounding of the table: 0.9999976
    EXPECT_LT(slope, 0.0);
    for (int i = 1; i < Comp::kTableSize; ++i) {
        // Equal neighbours are allowed because the normal curve ends in a flat stretch.
        ASSERT_LE(c->gainNorm[i], c->gainNorm[i - 1]) << i;
        ASSERT_LE(c->gainAll[i], c->gainAll[i - 1]) << i;
    }
}

TEST(GainLaw, NormalLawIsFlatAboveTheLastRisingKnot) {
    auto c = prepared();
    const double flatFrom = c->consts.v0 + 11 * c->consts.dv;  // 0.22 V
    int flat = 0;
    for (int i = 0; i < Comp::kTableSize; ++i) {
        // The small margin keeps rounding from counting an entry on the knot itself. With the knot
        // at 0.22 V, index 0.34 / vStep is about 2900.6, so entries 2901 to 4095 are flat, 1195 in
        // number.
        if (c->vMin + i * c->vStep > flatFrom + 1e-12) {
            EXPECT_EQ(c->gainNorm[i], c->gainNorm[4095]) << i;
            ++flat;
        }
    }
    EXPECT_GT(flat, 1000);
    // Just below the knot the law still falls.
    EXPECT_GT(c->gainNorm[2900], c->gainNorm[4095]);
}

TEST(GainLaw, AllButtonsRestLiesBelowTheTable) {
    auto c = prepared(48000.0, 4);
    EXPECT_LT(c->consts.idleAll, c->vMin);
    EXPECT_EQ(c->idleV, c->consts.idleAll);
    double g, slope;
    // The rest voltage here is about -0.328 V, far under the table start of -0.12 V, so law()
    // clamps to entry 0.
    c->law(c->idleV, g, slope);
    EXPECT_EQ(g, c->gainAll[0]);
    EXPECT_EQ(c->gainNow, g);  // reset puts the element at its rest gain
    // Reduction is measured against the rest gain, not against 1, so a rest gain of 1.147577 still
    // reads 0 dB.
    EXPECT_DOUBLE_EQ(c->reductionDb(), 0.0);
    EXPECT_EQ(c->preFadeAll[0], 1.0f);
}

TEST(GainLaw, RailsLieRailDbBelowTheRestGain) {
    auto c = prepared();
    const double expected[5] = {0.2060, 0.2110, 0.2124, 0.2110, 0.2150};
    for (int m = 0; m < 5; ++m) {
        // Rails for the five modes exist after one prepare(), whichever ratio was selected.
        EXPECT_NEAR(c->railByMode[m], expected[m], 6e-5) << m;
        const float* t = m == 4 ? c->gainAll : c->gainNorm;
        // law() reads through gainTab, so the table is switched by hand to match the mode whose
        // rail is being looked up.
        c->gainTab = t;
        double rest, railGain, slope;
        c->law(m == 4 ? c->consts.idleAll : c->consts.idle, rest, slope);
        c->law(c->railByMode[m], railGain, slope);
        EXPECT_NEAR(dB(railGain) - dB(rest), -c->consts.railDb[m], 1e-4) << m;
    }
}

TEST(GainLaw, RailIsInfiniteForANaNDepth) {
    auto c = std::make_unique<Comp>();
    // The depth must be changed before prepare(), which derives the rails from it. NaN in mode 2
    // leaves the rail of mode 1 finite.
    c->consts.railDb[2] = std::numeric_limits<double>::quiet_NaN();
    c->params.ratio = 2;
    c->prepare(48000.0);
    EXPECT_TRUE(std::isinf(c->railByMode[2]));
    EXPECT_TRUE(std::isinf(c->rail));
    EXPECT_FALSE(c->clipOn);  // the clip needs a finite rail
    EXPECT_TRUE(std::isfinite(c->railByMode[1]));
}

TEST(GainLaw, FadeFactorsFollowTheFixedCurve) {
    auto c = prepared();
    for (const float* t : {c->gainNorm, c->gainAll}) {
        const float* fade = t == c->gainNorm ? c->fadeNorm : c->fadeAll;
        // No entry falls exactly on -30 or -10.5 dB, so the loop keeps the nearest one to each.
        double best30 = 1e9, fade30 = 0, best105 = 1e9, fade105 = 0, gain105 = 0;
        for (int i = 0; i < Comp::kTableSize; ++i) {
            const double g = dB(t[i]);
            if (g >= -9.0) {
                EXPECT_EQ(fade[i], 1.0f) << i;
            }
            if (g <= -26.0) {
                EXPECT_EQ(fade[i], 0.2f) << i;
            }
            if (std::fabs(g + 30.0) < best30) {
                best30 = std::fabs(g + 30.0);
                fade30 = fade[i];
            }
            if (std::fabs(g + 10.5) < best105) {
                best105 = std::fabs(g + 10.5);
                fade105 = fade[i];
                gain105 = g;
            }
            if (i > 0) {
                EXPECT_LE(fade[i], fade[i - 1]) << i;
            }
        }
        EXPECT_EQ(fade30, 0.2f);
        // 0.925 at -10.5 dB, 0.05 per dB on that segment.
        EXPECT_NEAR(fade105, 0.925 + 0.05 * (gain105 + 10.5), 1e-6);
    }
}

TEST(GainLaw, PreFadeRefersToTheRestGain) {
    auto c = prepared();
    double rest, slope;
    c->law(c->consts.idle, rest, slope);
    for (int i = 0; i < Comp::kTableSize; ++i) {
        // Unlike the fade table, which goes by absolute gain, this one goes by the distance below
        // the rest gain.
        const double d = dB(c->gainNorm[i]) - dB(rest);
        if (d >= -28.0) {
            EXPECT_EQ(c->preFadeNorm[i], 1.0f) << i;
        }
        if (d <= -43.0) {
            EXPECT_NEAR(c->preFadeNorm[i], 0.34f, 1e-7) << i;
        }
    }
    // Entry about 50 dB below the rest gain (mode 4 reaches that far) gives 0.34.
    int e50 = -1;
    // The normal curve bottoms out at 0.008181, about 42 dB below rest, so the 0.34 floor is
    // looked for in the all-buttons curve, which falls by about 76 dB. The loop condition stops at
    // the first entry past -50 dB.
    for (int i = 0; i < Comp::kTableSize && e50 < 0; ++i)
        if (dB(c->gainAll[i]) - dB(c->gainAll[0]) <= -50.0)
            e50 = i;
    ASSERT_GE(e50, 0);
    EXPECT_NEAR(c->preFadeAll[e50], 0.34f, 1e-7);
}

TEST(GainLaw, LawClampsAndInterpolates) {
    auto c = prepared();
    const float* t = c->gainTab;
    double g, slope;

    c->law(-5.0, g, slope);  // below the table
    EXPECT_EQ(g, t[0]);
    EXPECT_EQ(slope, (static_cast<double>(t[1]) - t[0]) / c->vStep);

    // NaN has to land on entry 0 as a low voltage does, since a NaN turned into an index would be
    // undefined.
    c->law(std::numeric_limits<double>::quiet_NaN(), g, slope);
    EXPECT_EQ(g, t[0]);
    EXPECT_EQ(slope, (static_cast<double>(t[1]) - t[0]) / c->vStep);

    for (double v : {0.36, 1.0, std::numeric_limits<double>::infinity()}) {
        c->law(v, g, slope);  // at or above the top: 0.999 of the last step
        const double step = static_cast<double>(t[4095]) - t[4094];
        // The position is held at 4094.999 so that the entry above it, 4095, still exists for the
        // interpolation. The slope is that of the last step, not zero.
        EXPECT_EQ(g, t[4094] + (4094.999 - 4094.0) * step) << v;
        EXPECT_EQ(slope, step / c->vStep) << v;
    }
    c->law(-std::numeric_limits<double>::infinity(), g, slope);
    EXPECT_EQ(g, t[0]);

    // Halfway between two entries.
    const double v = c->vMin + 1000.5 * c->vStep;
    c->law(v, g, slope);
    EXPECT_NEAR(g, 0.5 * (static_cast<double>(t[1000]) + t[1001]), 1e-9);
}

TEST(GainLaw, ReductionDb) {
    auto c = prepared();
    EXPECT_NEAR(c->reductionDb(), 0.0, 1e-12);
    double rest, slope;
    c->law(c->idleV, rest, slope);
    // A tenth of the rest gain is -20 dB. Zero and NaN gains, tried next, both read as the -120 dB
    // floor instead of minus infinity or NaN.
    c->gainNow = rest * 0.1;
    EXPECT_NEAR(c->reductionDb(), -20.0, 1e-9);
    c->gainNow = 0.0;
    EXPECT_NEAR(c->reductionDb(), -120.0, 1e-9);
    c->gainNow = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NEAR(c->reductionDb(), -120.0, 1e-9);
    c->gainNow = rest * 2.0;  // above rest after leaving the all-buttons mode
    EXPECT_NEAR(c->reductionDb(), 6.0206, 1e-4);
}

TEST(GainLaw, TablesDoNotDependOnTheSampleRate) {
    auto a = prepared(44100.0);
    auto b = prepared(192000.0);
    // A byte comparison is stricter than a tolerance. The sizeof covers the whole table only as
    // long as these members are arrays and not pointers.
    EXPECT_EQ(std::memcmp(a->gainNorm, b->gainNorm, sizeof a->gainNorm), 0);
    EXPECT_EQ(std::memcmp(a->fadeAll, b->fadeAll, sizeof a->fadeAll), 0);
    EXPECT_EQ(std::memcmp(a->preFadeNorm, b->preFadeNorm, sizeof a->preFadeNorm), 0);
    for (int m = 0; m < 5; ++m)
        EXPECT_EQ(a->railByMode[m], b->railByMode[m]);
}

TEST(GainLaw, UnpreparedModelReportsNoReduction) {
    // prepare() is deliberately not called, so this pins down what the initial member values must
    // allow: a reduction of 0 and a lookup with a finite slope.
    Comp c;
    EXPECT_EQ(c.reductionDb(), 0.0);
    double g, slope;
    c.law(0.05, g, slope);  // in bounds, whatever it reads
    EXPECT_TRUE(std::isfinite(slope));
}
