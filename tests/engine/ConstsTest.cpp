/*
 * Checks the table of engine constants: its memory layout, its starting values and how a name
 * picks the slot that set writes. A table is read both through its members and as a flat array
 * through slot(i), and the tests compare the two views. For set, a fresh table is kept beside the
 * changed one and changedSlots lists the differences, so a write to a wrong or second slot shows
 * up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Consts.h"

namespace {

using mx4::Consts;

// Compares bit patterns, so 0.0 and -0.0 count as different, while two NaNs count as equal
// whatever their payload. With a plain == the slot that holds NaN would look changed in every
// comparison.
bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

int slotNamed(const std::string& name) {
    for (int i = 0; i < Consts::kSlots; ++i)
        if (name == mx4::kConstNames[i])
            return i;
    return -1;
}

// Which slots differ between two tables.
std::vector<int> changedSlots(const Consts& before, const Consts& after) {
    std::vector<int> out;
    for (int i = 0; i < Consts::kSlots; ++i)
        if (!sameBits(before.slot(i), after.slot(i)))
            out.push_back(i);
    return out;
}

}  // namespace

TEST(Consts, LayoutIsExactly158Doubles) {
    // A size of exactly 158 doubles leaves no room for padding or an extra member, either of which
    // would shift the flat indices used throughout these tests.
    EXPECT_EQ(sizeof(Consts), 158 * sizeof(double));
    Consts c;
    EXPECT_TRUE(sameBits(c.slot(2), c.lnRho[0]));
    EXPECT_TRUE(sameBits(c.slot(17), c.lnRhoAll[0]));
    EXPECT_TRUE(sameBits(c.slot(55), c.asym));
    EXPECT_TRUE(sameBits(c.slot(124), c.fadeDb[0]));
    EXPECT_TRUE(sameBits(c.slot(157), c.preSatM[1]));
}

TEST(Consts, FreshTableIsDefaultsOverwrittenByFittedValues) {
    double expected[Consts::kSlots];
    std::memcpy(expected, mx4::kConstDefaults, sizeof expected);
    // Rows are applied in order over the defaults, so a name listed twice ends with its later
    // value. An unknown name stops the test before -1 is used as an index.
    for (const mx4::FittedValue& row : mx4::kFitted) {
        const int s = slotNamed(row.name);
        ASSERT_GE(s, 0) << row.name;
        expected[s] = row.value;
    }
    const Consts c;
    for (int i = 0; i < Consts::kSlots; ++i)
        EXPECT_TRUE(sameBits(c.slot(i), expected[i])) << "slot " << i;

    // Every slot holds a number except the all-buttons pre-saturation level.
    for (int i = 0; i < Consts::kSlots; ++i)
        EXPECT_EQ(std::isnan(c.slot(i)), i == 155) << "slot " << i;

    // Slots no fitted value touches.
    std::vector<int> untouched = {0, 1, 31, 32, 33, 34, 35, 41, 56, 61, 65, 117};
    for (int i = 122; i < 158; ++i)
        untouched.push_back(i);
    for (int i : untouched)
        EXPECT_TRUE(sameBits(c.slot(i), mx4::kConstDefaults[i])) << "slot " << i;
}

TEST(Consts, ReferenceValuesBitForBit) {
    const Consts c;
    EXPECT_EQ(c.lnRho[11], 4.879087015427644);
    EXPECT_EQ(c.lnRho[12], c.lnRho[11]);
    EXPECT_EQ(c.lnRho[0], -13.899999999999995);
    EXPECT_EQ(c.idle, 0.04616370064247185);
    EXPECT_EQ(c.idleAll, -0.3279667483895728);
    EXPECT_EQ(c.rMax, 5127843.650920118);
    EXPECT_EQ(c.tauAminAll, 5.857701231325445e-08);
    EXPECT_EQ(c.zrSatAll, 9.03493289866205e-07);
    EXPECT_EQ(c.a[0], 0.0);
    EXPECT_EQ(c.b[0], 1.0);
    EXPECT_EQ(c.kneeAll, 0.0332891902997491);
    EXPECT_EQ(c.railDb[4], 42.98);
    EXPECT_EQ(c.fadeDb[5], -26.0);
    EXPECT_EQ(c.fadeV[5], 0.2);
}

TEST(Consts, EveryNamedSlotIsReachedByItsNameAlone) {
    int named = 0;
    for (int i = 0; i < Consts::kSlots; ++i) {
        const char* name = mx4::kConstNames[i];
        if (name[0] == '\0')
            continue;
        ++named;
        const Consts before;
        Consts after;
        // The value must differ from what the slot already holds, or the write would not show as a
        // change.
        after.set(name, 12345.5);
        const std::vector<int> changed = changedSlots(before, after);
        ASSERT_EQ(changed.size(), 1u) << name;
        EXPECT_EQ(changed[0], i) << name;
        EXPECT_EQ(after.slot(i), 12345.5);
    }
    EXPECT_EQ(named, 158 - 12);  // the fixed fade curve has no name
}

TEST(Consts, NameMatchingRules) {
    struct Case {
        const char* name;
        int slot;  // -1: ignored
    };
    // Indices are matched strictly: lnRho12 lands in slot 2 + 12 = 14, while lnRho13 is past the
    // end and lnRho01 has a leading zero, so both are ignored. Wrong case, blanks, signs and
    // trailing letters also break a match.
    const Case cases[] = {
        {"lnRho0", 2},   {"lnRhoAll0", 17}, {"lnRho12", 14},    {"a4", 40},        {"b0", 41},    {"asym", 55},
        {"gapC11", 112}, {"kZb", 92},       {"kZ4", 121},       {"preSatU1", 155}, {"lnRho", -1}, {"lnRho13", -1},
        {"lnRho01", -1}, {"lnRho0000", -1}, {"lnRho00", -1},    {"gapC12", -1},    {"a5", -1},    {"a", -1},
        {"b-1", -1},     {"lnRho1a", -1},   {"fadeDb0", -1},    {"fadeV0", -1},    {"", -1},      {"Idle", -1},
        {"idle ", -1},   {"preSatU2", -1},  {"lnRhoAll13", -1}, {"kA+1", -1},
    };
    for (const Case& k : cases) {
        const Consts before;
        Consts after;
        after.set(k.name, -777.25);
        const std::vector<int> changed = changedSlots(before, after);
        if (k.slot < 0) {
            EXPECT_TRUE(changed.empty()) << k.name;
        } else {
            ASSERT_EQ(changed.size(), 1u) << k.name;
            EXPECT_EQ(changed[0], k.slot) << k.name;
        }
    }
    Consts c;
    c.set(nullptr, 1.0);  // ignored, no crash
    EXPECT_TRUE(changedSlots(Consts(), c).empty());
}
