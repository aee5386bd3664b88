/*
 * Converts both ways between knob positions and panel numbers with pure functions that share only
 * the constants below. The level and release scales use closed formulas in both directions; the
 * attack curve is slightly bent, so its inverse searches the forward function instead. Inputs
 * outside a scale are held at its ends, and only the bottom of the level scale gives an infinite
 * result.
 */
#include "Scale.h"

#include <cmath>
#include <limits>

namespace mx4 {
namespace scale {

namespace {
// Two straight pieces meeting at -36 dB: 97.1676 dB per unit below, 48 dB per unit above.
constexpr double kUpperSlope = 48.0;
constexpr double kKneeDb = 36.0;
constexpr double kBottomDb = 60.0017;
constexpr double kLowerSlope = 97.1676;
constexpr double kLowerKnee = 0.2470134077614349;  // 24.0017 / 97.1676
constexpr double kAttackFloor = 0.0098;
}  // namespace

double levelPos(double db) {
    if (std::isnan(db))
        return 0.0;
    const double m = -std::fabs(db);
    // -24 dB gives 1 - 24/48 = 0.5, and so does +24.
    if (m >= -kKneeDb)
        return 1.0 + m / kUpperSlope;
    if (m <= -kBottomDb)
        return 0.0;
    return (m + kBottomDb) / kLowerSlope;
}

double levelMark(double pos) {
    if (std::isnan(pos))
        return 0.0;
    if (pos <= 0.0)
        return -std::numeric_limits<double>::infinity();
    if (pos <= kLowerKnee)
        return pos * kLowerSlope - kBottomDb;
    return ((pos < 1.0 ? pos : 1.0) - 1.0) * kUpperSlope;
}

double attackNum(double pos) {
    if (pos <= kAttackFloor)
        return 1.0;
    double a = (pos - kAttackFloor) / 0.9902;
    if (std::isnan(a) || a > 1.0)
        a = 1.0;
    // The bend is largest halfway: a = 0.5 gives (0.00493 + 0.5) * 6 + 1, about 4.03, while a = 1
    // gives exactly 7.
    return ((1.0 - a) * (0.01972 * a) + a) * 6.0 + 1.0;
}

double attackPos(double num) {
    if (!(num > 1.0))
        return 0.0;
    if (num >= 7.0)
        return 1.0;
    double lo = kAttackFloor, hi = 1.0;
    // The curve rises throughout, so 40 halvings narrow the bracket to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) * 0.5;
        if (mid <= kAttackFloor || attackNum(mid) < num)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) * 0.5;
}

double releaseNum(double pos) {
    if (std::isnan(pos))
        return 1.0;
    const double c = pos < 0.0 ? 0.0 : (pos > 1.0 ? 1.0 : pos);
    return 1.0 + 6.0 * c;
}

double releasePos(double num) {
    if (std::isnan(num))
        return 0.0;
    const double p = (num - 1.0) / 6.0;
    return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
}

}  // namespace scale
}  // namespace mx4
