/*
 * Builds the taps by multiplying an ideal low-pass response by a window made of Bessel function
 * ratios, then dividing them by their own sum.
 */
#include "Kaiser.h"

#include <cmath>

namespace mx4 {

double besselI0(double x) {
    // sum over k of ((x/2)^k / k!)^2, each term the previous times (x / 2k)^2
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double r = x / (2.0 * k);
        term *= r * r;
        sum += term;
    }
    return sum;
}

void designKaiserKernel(int os, int firHalf, double beta, double cutoff, std::vector<double>& taps) {
    constexpr double kPi = 3.14159265358979323846;
    const int n = os * firHalf;
    // The odd length puts one tap exactly at the centre, index n: os 4 and firHalf 16 give 129
    // taps centred on 64.
    const int length = 2 * n + 1;
    const double fn = cutoff / os;
    const double i0Beta = besselI0(beta);
    taps.assign(static_cast<std::size_t>(length), 0.0);
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const int k = i - n;
        const double r = static_cast<double>(k) / n;
        const double w = besselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / i0Beta;
        // At k = 0 the quotient would be 0 / 0, so its limit 2 fn is used.
        const double h = k == 0 ? 2.0 * fn : std::sin(2.0 * kPi * fn * k) / (kPi * k);
        taps[static_cast<std::size_t>(i)] = w * h;
        sum += w * h;
    }
    for (double& t : taps)
        t /= sum;
}

}  // namespace mx4
