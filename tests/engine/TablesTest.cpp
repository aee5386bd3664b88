// Invariants of the constant data tables: measured entries kept exactly, the
// level tables rising and exact at the default knob positions, the structure
// of the model normaliser, and the sums, shape and passband of the track
// kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>

#include "Tables.h"

namespace {

// The engine's level lookup: linear between the 201 float entries.
double levelDb(const float* t, double knob) {
    // Knob 0.625916 gives pos 125.1832, so the result lies 0.1832 of the way from entry 125 to
    // entry 126.
    const double pos = std::clamp(knob, 0.0, 1.0) * 200.0;
    // At knob 1 pos is 200; holding e at 199 keeps t[e + 1] inside the table, and the fraction of
    // 1 then yields the last entry.
    const int e = std::min(static_cast<int>(pos), 199);
    return double(t[e]) + (pos - e) * (double(t[e + 1]) - double(t[e]));
}

// The engine's bilinear read of a [12][11] table at attack / release knobs.
double satLookup(const float (*k)[11], double attack, double release) {
    // Attack positions of the 12 rows. They are uneven because of the extra row at 0.05, hence the
    // search below instead of a multiplication.
    static const double kB[12] = {0, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1};
    const double a = std::clamp(attack, 0.0, 1.0);
    int j = 0;
    // Stops at the first interval whose upper end reaches a. Attack 0.5 stops at j = 5 with fa =
    // 1, so row 6 alone counts. The limit of 10 keeps row j + 1 within the table.
    while (j < 10 && !(a <= kB[j + 1]))
        ++j;
    const double fa = (a - kB[j]) / (kB[j + 1] - kB[j]);
    const double r10 = std::clamp(release, 0.0, 1.0) * 10.0;
    const int jr = std::min(static_cast<int>(r10), 9);
    const double fr = r10 - jr;
    return (k[j][jr] * (1 - fr) + k[j][jr + 1] * fr) * (1 - fa)
           + (k[j + 1][jr] * (1 - fr) + k[j + 1][jr + 1] * fr) * fa;
}

// Magnitude in dB of the kernel's Fourier sum at one frequency, given as a fraction of the rate at
// which the taps run.
double responseDb(const double* k, int n, double cyclesPerSample) {
    std::complex<double> z = 0;
    for (int i = 0; i < n; ++i)
        z += k[i] * std::polar(1.0, -2.0 * M_PI * cyclesPerSample * i);
    return 20.0 * std::log10(std::abs(z));
}

}  // namespace

TEST(LevelTables, MeasuredEntriesAreKeptExactly) {
    static const float kIn[21] = {-19.5601f, -18.2804f, -16.5031f, -14.4424f, -11.2883f, -5.1901f, -3.5425f,
                                  -1.745f,   1.5993f,   5.9828f,   8.9999f,   12.0951f,  13.7693f, 15.0057f,
                                  16.3353f,  17.8399f,  21.1431f,  22.1677f,  22.3239f,  22.3658f, 22.3899f};
    static const float kOut[21] = {-78.18f,   -71.7416f, -54.6181f, -40.5449f, -33.2146f, -26.18f, -19.7256f,
                                   -14.0626f, -8.9726f,  -4.3136f,  0.0f,      3.959f,    7.3245f, 10.3736f,
                                   13.2051f,  15.75f,    17.7975f,  19.4912f,  20.8319f,  21.69f,  21.81f};
    // The measured values sit at every tenth entry, so kIn[5] is table entry 50. Both sides are
    // floats, so equality is exact.
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(mx4::kInDb[10 * i], kIn[i]) << "entry " << 10 * i;
        EXPECT_EQ(mx4::kOutDb[10 * i], kOut[i]) << "entry " << 10 * i;
    }
}

TEST(LevelTables, StrictlyRising) {
    // Strict rise leaves no flat stretch, so with linear interpolation each level belongs to a
    // single knob position.
    for (int i = 0; i < 200; ++i) {
        EXPECT_LT(mx4::kInDb[i], mx4::kInDb[i + 1]) << i;
        EXPECT_LT(mx4::kOutDb[i], mx4::kOutDb[i + 1]) << i;
    }
}

TEST(LevelTables, DefaultKnobPositionsGiveTheirExactGains) {
    // pos is 39.9964 here, so the lookup lands just short of measured entry 40.
    EXPECT_NEAR(levelDb(mx4::kInDb, 0.199982), -11.2905, 1e-8);
    const double outDb = levelDb(mx4::kOutDb, 0.625916);
    EXPECT_NEAR(outDb, 20.0 * std::log10(2.8065210162398406), 1e-8);
    EXPECT_NEAR(std::pow(10.0, outDb / 20.0) / 2.8065210162398406, 1.0, 1e-9);
    // Ends of the range.
    EXPECT_EQ(levelDb(mx4::kInDb, 0.0), double(-19.5601f));
    EXPECT_EQ(levelDb(mx4::kInDb, 1.0), double(22.3899f));
    EXPECT_EQ(levelDb(mx4::kOutDb, 2.0), double(21.81f));
}

TEST(SatTables, MeasuredEntriesAreKeptExactly) {
    struct Entry {
        int mode, row, col;
        float value;
    };
    // The corners of each mode are listed, plus row 6, columns 6 and 7 of mode 0, the two cells
    // the normaliser test below reads.
    static const Entry kGiven[] = {{0, 0, 0, 1.0f},     {0, 0, 10, 0.8708f}, {0, 11, 0, 1.196f},   {0, 11, 10, 1.0519f},
                                   {0, 6, 6, 0.9647f},  {0, 6, 7, 0.9456f},  {1, 0, 0, 1.0295f},   {1, 0, 10, 0.9145f},
                                   {1, 1, 10, 0.9141f}, {1, 11, 0, 1.1964f}, {1, 11, 10, 1.067f},  {2, 0, 0, 1.0592f},
                                   {2, 0, 10, 0.9543f}, {2, 11, 0, 1.1966f}, {2, 11, 10, 1.0813f}, {3, 0, 0, 1.0904f},
                                   {3, 0, 10, 1.0089f}, {3, 11, 0, 1.197f},  {3, 11, 10, 1.1007f}, {4, 0, 0, 1.5225f},
                                   {4, 0, 10, 1.0f},    {4, 11, 0, 2.0453f}, {4, 11, 10, 1.5585f}};
    for (const Entry& e : kGiven)
        EXPECT_EQ(mx4::kSatK[e.mode][e.row][e.col], e.value)
            << "mode " << e.mode << " [" << e.row << "][" << e.col << "]";
}

TEST(SatTables, StructureAndRange) {
    for (int m = 0; m < 5; ++m) {
        for (int c = 0; c < 11; ++c) {
            // Rows 0 and 1 are equal, except the last column of mode 1.
            if (m == 1 && c == 10) {
                // The measured values differ slightly in this cell, 0.9145 against 0.9141.
                // Elsewhere the equal rows make the lookup flat for attack from 0 to 0.05.
                EXPECT_NE(mx4::kSatK[m][0][c], mx4::kSatK[m][1][c]);
            } else {
                EXPECT_EQ(mx4::kSatK[m][0][c], mx4::kSatK[m][1][c]) << m << " " << c;
            }
        }
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 11; ++c) {
                const float x = mx4::kSatK[m][r][c];
                EXPECT_TRUE(x >= 0.83f && x <= 2.07f) << m << " " << r << " " << c;
                if (c < 10) {
                    EXPECT_GE(x, mx4::kSatK[m][r][c + 1]);  // falls with release step
                }
                // The step from row 0 to row 1 is left out, because the exception above falls
                // there instead of rising.
                if (r >= 1 && r < 11) {
                    EXPECT_LE(x, mx4::kSatK[m][r + 1][c]);  // rises with attack
                }
                // The all-buttons mode lies above the single modes, apart from the
                // measured corner [0][10] (1.0 against 1.0089 in mode 3) and its copy in row 1.
                if (m < 4 && !(r <= 1 && c == 10)) {
                    EXPECT_GT(mx4::kSatK[4][r][c], x);
                }
            }
    }
}

TEST(SatTables, DefaultAttackAndReleaseGiveTheReferenceNormaliser) {
    // Attack 0.5 selects row 6, and release 0.666 gives column 6 with fraction 0.66: 0.9647 * 0.34
    // + 0.9456 * 0.66 is about 0.952094.
    EXPECT_NEAR(satLookup(mx4::kSatK[0], 0.5, 0.666), 0.9520939767360688, 1e-15);
    EXPECT_NEAR(satLookup(mx4::kSatK[0], 0.5, 0.665955), 0.952103, 5e-7);
    // The all-buttons detector gain table, spot entries.
    EXPECT_EQ(mx4::kDetAll[0][0], 1.00018f);
    EXPECT_EQ(mx4::kDetAll[6][7], 0.9722f);
    EXPECT_EQ(mx4::kDetAll[11][10], 1.03341f);
}

TEST(ShapeTables, CoefficientsAreBitExact) {
    // The literals carry enough digits to name one double each, so EXPECT_EQ catches a change in
    // the last bit.
    EXPECT_EQ(mx4::kShapeNorm[0], -0.035247630810368684);
    EXPECT_EQ(mx4::kShapeNorm[12], 1.0);
    EXPECT_EQ(mx4::kShapeAll[7], 0.8139000000000001);
    EXPECT_EQ(mx4::kShapeAll[12], 0.6634608848370118);
}

// One track kernel with its reference data. peak is a tap index at the oversampled rate, while
// latency counts base-rate samples.
struct KernelCase {
    const char* name;
    const double* taps;
    int n, os, peak;
    double peakValue, firstTaps[4], tolerance;  // relative tolerance of the reference taps
    double baseRate, latency;
};

// Each TEST_P below runs once for every KernelCase listed at the end.
class TrackKernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(TrackKernel, SumsAndPolyphaseBranches) {
    const KernelCase& k = GetParam();
    double total = 0;
    for (int i = 0; i < k.n; ++i)
        total += k.taps[i];
    EXPECT_NEAR(total, 1.0, 1e-14);
    // Branch r holds the taps that form output phase r, 50 of the 200 in k4. Equal sums of 1 / os
    // keep a constant input constant across the phases.
    for (int r = 0; r < k.os; ++r) {
        double branch = 0;
        for (int i = r; i < k.n; i += k.os)
            branch += k.taps[i];
        EXPECT_NEAR(branch, 1.0 / k.os, 2e-16) << "branch " << r;
    }
}

TEST_P(TrackKernel, MinimumPhaseShapeNearReference) {
    const KernelCase& k = GetParam();
    // max_element returns the first largest tap, and subtracting the start pointer turns it into
    // an index.
    EXPECT_EQ(std::max_element(k.taps, k.taps + k.n) - k.taps, k.peak);
    EXPECT_NEAR(k.taps[k.peak], k.peakValue, k.tolerance * k.peakValue);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(k.taps[i], k.firstTaps[i], k.tolerance * k.firstTaps[i]) << "tap " << i;
        // The last comparison reaches tap 4, still on the rising side since the peaks lie at 7 or
        // 8.
        EXPECT_LT(k.taps[i], k.taps[i + 1]);
    }
    // Tail decayed to the order of 1e-5.
    EXPECT_LT(std::abs(k.taps[k.n - 1]), 1e-4);
    EXPECT_LT(std::abs(k.taps[k.n - 2]), 1e-4);
}

TEST_P(TrackKernel, FlatTo20kHzAndDelayNearReportedLatency) {
    const KernelCase& k = GetParam();
    // The taps run at the oversampled rate, so 20 kHz in k4 is 20000 / 176400, about 0.113 cycles
    // per sample.
    const double fsOs = k.baseRate * k.os;
    for (double f = 0; f <= 20000.0; f += 1000.0)
        EXPECT_NEAR(responseDb(k.taps, k.n, f / fsOs), 0.0, 0.01) << f << " Hz";
    // Interpolation plus decimation delay the signal by twice the group delay.
    double moment = 0;
    // As the taps sum to 1, the sum of i * h[i] is the group delay at DC in fast samples. Doubling
    // it covers both passes, and dividing by os converts it to base-rate samples.
    for (int i = 0; i < k.n; ++i)
        moment += i * k.taps[i];
    EXPECT_NEAR(2.0 * moment / k.os, k.latency, 2.0);
}

// k2 and k4 are tested at 88.2 and 44.1 kHz, the lowest rates listed for them in the oversampling
// tests, where 20 kHz is the largest fraction of the rate and flatness is hardest to hold. The
// lambda names each run after its kernel.
INSTANTIATE_TEST_SUITE_P(
    Tables, TrackKernel,
    ::testing::Values(
        KernelCase{
            "k1", mx4track::k1, 75, 1, 7, 0.229714, {0.00175, 0.008473, 0.025213, 0.05656}, 0.02, 192000.0, 13.0},
        KernelCase{"k2", mx4track::k2, 88, 2, 7, 0.233311, {0.00178, 0.008664, 0.025863, 0.058129}, 0.02, 88200.0, 7.0},
        KernelCase{
            "k4", mx4track::k4, 200, 4, 8, 0.195643, {0.001139, 0.004924, 0.013962, 0.031032}, 0.06, 44100.0, 4.0}),
    [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });
