// Kaiser-windowed sinc design of the linear-phase oversampling kernel.
#pragma once

#include <vector>

namespace mx4 {

// Modified Bessel function of the first kind, order 0, by its power series truncated
// after 40 terms (ample for the window parameters used here, beta <= 23).
double besselI0(double x);

// Linear-phase low-pass kernel of 2 N + 1 taps, N = os * firHalf, for an interpolator /
// decimator by os. beta: Kaiser parameter; cutoff: passband edge as a fraction of the
// base sample rate (normalised cutoff cutoff / os cycles per oversampled sample).
// The kernel is normalised to sum to 1. taps is resized (allocates).
void designKaiserKernel(int os, int firHalf, double beta, double cutoff, std::vector<double>& taps);

}  // namespace mx4
