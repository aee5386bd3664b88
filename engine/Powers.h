// Powers of the gain-cell model with cheaper forms where their error stays at rounding level.
#pragma once

#include <cmath>

namespace mx4 {

// (1 + x)^a for x >= 0 by its binomial series while x is small (terms up to x^5: the error
// stays below 1e-19 for x < 1e-3), otherwise exp(a log1p(x)). c holds a, a(a-1)/2, ...
struct OnePlusPow {
    double a = 0.0;
    double c[5] = {};
    explicit OnePlusPow(double exponent) : a(exponent) {
        double term = 1.0;
        for (int k = 0; k < 5; ++k) {
            term *= (exponent - k) / (k + 1);
            c[k] = term;
        }
    }
    double operator()(double x) const {
        if (x < 1e-3)
            return 1.0 + x * (c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4]))));
        return std::exp(a * std::log1p(x));
    }
};

// q^e for q >= 0: repeated multiplication when e is a whole number up to 16, else pow.
struct PowerOf {
    double e;
    int whole;
    explicit PowerOf(double exponent)
        : e(exponent),
          whole(exponent >= 1.0 && exponent <= 16.0 && exponent == std::floor(exponent) ? static_cast<int>(exponent)
                                                                                        : 0) {}
    double operator()(double q) const {
        switch (whole) {
            case 1: return q;
            case 2: return q * q;
            case 3: return q * q * q;
            case 4: {
                const double q2 = q * q;
                return q2 * q2;
            }
            case 5: {
                const double q2 = q * q;
                return q2 * q2 * q;
            }
            case 6: {
                const double q2 = q * q;
                return q2 * q2 * q2;
            }
            case 7: {
                const double q2 = q * q;
                return q2 * q2 * q2 * q;
            }
            case 8: {
                const double q2 = q * q, q4 = q2 * q2;
                return q4 * q4;
            }
            case 0: return std::pow(q, e);
            default: {
                // 9 .. 16: q^8 times the rest.
                const double q2 = q * q, q4 = q2 * q2, q8 = q4 * q4;
                double rest = 1.0;
                int k = whole - 8;
                if (k & 1)
                    rest *= q;
                if (k & 2)
                    rest *= q2;
                if (k & 4)
                    rest *= q4;
                if (k & 8)
                    rest *= q8;
                return q8 * rest;
            }
        }
    }
};

}  // namespace mx4
