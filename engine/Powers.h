// Powers of the gain-cell model with cheaper forms where their error stays at rounding level.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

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

// Pre-saturation factor of the gain cell's square term for an input m:
// (1 + (|m| / U)^M)^(-1/M) once |m| / U passes 1e-4, else exactly 1.
struct PreSat {
    double invU = 0.0;
    PowerOf power{1.0};
    OnePlusPow fade{0.0};
    PreSat() = default;
    PreSat(double inverseLevel, double exponent, double inverseExponent)
        : invU(inverseLevel), power(exponent), fade(-inverseExponent) {}
    double operator()(double m) const {
        const double q = std::fabs(m) * invU;
        return q > 1e-4 ? fade(power(q)) : 1.0;
    }
};

// d^a for one fixed exponent a, a few units in the last place from pow and without a library
// call: with d = 2^k m, m in [1, 2) falling in the i-th of 128 equal parts whose middle is
// 1 / inv[i], d^a = d^n 2^(k (a - n)) (1 / inv[i])^(a - n) (1 + r)^(a - n), r = m inv[i] - 1,
// |r| <= 2^-8, n the whole number nearest a. The two middle factors come from tables (filled
// in extended precision when the object is built, which calls pow 384 times: build it once,
// off the audio thread) and the last one from its binomial series. d outside 2^-128 .. 2^127
// (zero, NaN) and exponents whose n is outside 0 .. 4 go to pow.
class FixedPow {
public:
    explicit FixedPow(double exponent) : a(exponent) {
        n = static_cast<int>(std::floor(exponent + 0.5));
        const double f = exponent - n;
        fast = n >= 0 && n <= 4 && std::fabs(f) <= 0.5;
        for (int k = 0; k < kScales; ++k)
            scale[k] = static_cast<double>(std::pow(2.0L, static_cast<long double>(k - kScales / 2) * f));
        for (int i = 0; i < kParts; ++i) {
            inv[i] = 1.0 / (1.0 + (i + 0.5) / kParts);
            mid[i] = static_cast<double>(std::pow(1.0L / inv[i], static_cast<long double>(f)));
        }
        double term = 1.0;
        for (int j = 0; j < 5; ++j) {
            term *= (f - j) / (j + 1);
            c[j] = term;
        }
    }
    double exponent() const { return a; }
    double operator()(double d) const {
        if (!(fast && d >= 0x1p-128 && d < 0x1p127))
            return std::pow(d, a);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        const int k = static_cast<int>(bits >> 52) - 1023 + kScales / 2;
        const int i = static_cast<int>(bits >> (52 - kPartBits)) & (kParts - 1);
        const std::uint64_t mBits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
        double m;
        std::memcpy(&m, &mBits, sizeof m);
        double whole = 1.0;
        if (n >= 1)
            whole = d;
        if (n >= 2)
            whole *= d;
        if (n >= 3)
            whole *= d;
        if (n >= 4)
            whole *= d;
        const double lead = whole * (scale[k] * mid[i]);
        const double r = m * inv[i] - 1.0;
        const double r2 = r * r;
        const double series = r * (c[0] + r * c[1]) + (r2 * r) * ((c[2] + r * c[3]) + r2 * c[4]);
        return lead + lead * series;
    }

private:
    static constexpr int kPartBits = 7;
    static constexpr int kParts = 1 << kPartBits;
    static constexpr int kScales = 256;  // k from -128 to 127
    double a;
    int n = 0;
    bool fast = false;
    double c[5] = {};  // binomial coefficients of (1 + r)^(a - n)
    double scale[kScales];
    double inv[kParts];
    double mid[kParts];
};

}  // namespace mx4
