/*
 * Checks the mappings between meter or knob positions and the values shown beside them, in both
 * directions. Tables of reference points pin the curves, the clamping at both ends and the results
 * for NaN and infinities, and round trips then show that each pair of functions agrees between
 * those points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Scale.h"

namespace sc = mx4::scale;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A tolerance of 0 demands exact equality.
struct Point {
    double in, out, tol;
};
}  // namespace

TEST(Scale, LevelPosReferenceValues) {
    // From -36 to 0 dB the scale is straight, 1 + dB / 48, so -6 gives 0.875, and +6 is mirrored
    // onto the same place. Just below -36 the position drops from 0.25 to about 0.247.
    const Point pts[] = {{-36, 0.25, 0},   {-36.0001, 0.2470124, 1e-7},
                         {6, 0.875, 0},    {-6, 0.875, 0},
                         {-60.0017, 0, 0}, {-70, 0, 0},
                         {0, 1, 0},        {kNaN, 0, 0},
                         {-kInf, 0, 0},    {-48, 0.1235154517, 1e-9}};
    for (const Point& p : pts)
        EXPECT_NEAR(sc::levelPos(p.in), p.out, p.tol) << p.in;
}

TEST(Scale, LevelMarkReferenceValues) {
    const Point pts[] = {{0.1, -50.28494, 1e-5},
                         {0.2470134077614349, -36, 1e-9},
                         {0.248, -36.096, 1e-9},
                         {0.5, -24, 0},
                         {1, 0, 0},
                         {2, 0, 0},
                         {kNaN, 0, 0},
                         {kInf, 0, 0}};
    for (const Point& p : pts)
        EXPECT_NEAR(sc::levelMark(p.in), p.out, p.tol) << p.in;
    // Infinite results need EXPECT_EQ, since the difference of two equal infinities is NaN.
    EXPECT_EQ(sc::levelMark(0.0), -kInf);
    EXPECT_EQ(sc::levelMark(-1.0), -kInf);
    EXPECT_EQ(sc::levelMark(-kInf), -kInf);
}

TEST(Scale, LevelPosAndMarkRoundTripOutsideTheKneeGap) {
    // Steps of 0.25 are exact in binary, so the loop hits -36 and 0 exactly.
    for (double db = -60.0; db <= 0.0; db += 0.25) {
        const double p = sc::levelPos(db);
        EXPECT_FALSE(p > 0.2470134077614349 && p < 0.25) << db;
        EXPECT_NEAR(sc::levelMark(p), db, 1e-9) << db;
    }
}

TEST(Scale, AttackNumReferenceValues) {
    // NaN gives 7 here, whereas releaseNum gives 1.
    const Point pts[] = {{0, 1, 0}, {0.0098, 1, 0},       {0.25, 2.4772, 1e-4}, {0.75, 5.5075, 1e-4}, {1, 7, 0},
                         {5, 7, 0}, {0.5, 3.99989, 1e-5}, {kNaN, 7, 0},         {-kInf, 1, 0}};
    for (const Point& p : pts)
        EXPECT_NEAR(sc::attackNum(p.in), p.out, p.tol) << p.in;
}

TEST(Scale, AttackPosInvertsAttackNum) {
    const Point pts[] = {{1, 0, 0}, {0.5, 0, 0},  {kNaN, 0, 0},         {7, 1, 0},
                         {9, 1, 0}, {kInf, 1, 0}, {4, 0.5000188, 1e-7}, {2, 0.1721566, 1e-7}};
    for (const Point& p : pts)
        EXPECT_NEAR(sc::attackPos(p.in), p.out, p.tol) << p.in;
    // Starts above 1 because several positions map to 1 and only one of them can come back.
    for (double n = 1.001; n < 7.0; n += 0.0371)
        EXPECT_NEAR(sc::attackNum(sc::attackPos(n)), n, 1e-9) << n;
}

TEST(Scale, ReleaseNumAndPos) {
    const Point num[] = {{-1, 1, 0}, {0.5, 4, 0}, {3, 7, 0}, {kNaN, 1, 0}, {kInf, 7, 0}, {-kInf, 1, 0}};
    for (const Point& p : num)
        EXPECT_EQ(sc::releaseNum(p.in), p.out) << p.in;
    // The inverse of 1 + 6 * position: (4 - 1) / 6 = 0.5, with numbers outside 1 to 7 clamped.
    const Point pos[] = {{4, 0.5, 0}, {0, 0, 0}, {8, 1, 0}, {kNaN, 0, 0}, {1, 0, 0}, {7, 1, 0}};
    for (const Point& p : pos)
        EXPECT_EQ(sc::releasePos(p.in), p.out) << p.in;
}
