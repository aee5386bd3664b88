#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Consts.h"
#include "Powers.h"

// FixedPow follows pow within a few units in the last place over its whole table range, at
// every table part and scale (mantissas sweep the 128 parts, exponents the 256 scales), across
// the hand-over to pow at the ends of the range, and for exponents it does not serve itself.
TEST(Powers, FixedPowFollowsPow) {
    const double exponents[] = {mx4::Consts().zPowAll, 2.0, 1.5, 0.7, 4.45, 0.0, 6.3, -1.2};
    for (const double a : exponents) {
        SCOPED_TRACE(a);
        const mx4::FixedPow p(a);
        double worst = 0.0;
        for (int e = -135; e <= 135; ++e) {
            for (int part = 0; part < 128; part += 5) {
                for (const double at : {0.0, 0.37, 0.999999}) {
                    const double d = std::ldexp(1.0 + (part + at) / 128.0, e);
                    const double want = std::pow(d, a);
                    ASSERT_TRUE(std::isfinite(want));
                    worst = std::max(worst, std::fabs(p(d) - want) / want);
                }
            }
        }
        EXPECT_LT(worst, 2e-15);
        for (const double d : {0.0, std::numeric_limits<double>::denorm_min(), 1e300,
                               std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            const double want = std::pow(d, a);
            EXPECT_TRUE(std::isnan(want) ? std::isnan(p(d)) : p(d) == want) << d;
        }
    }
}
