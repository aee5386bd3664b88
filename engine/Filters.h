// Small recursive filter sections used throughout the engine.
#pragma once

#include <cmath>

namespace mx4 {

// Second-order section, transposed direct form II. A default-built section is a wire.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;  // coefficients
    double z1 = 0.0, z2 = 0.0;                                // state

    double step(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    void clear() { z1 = z2 = 0.0; }

    // RBJ high-pass with w0 = 2 pi f0 / fs (radians per sample) and twoQ = 2 Q.
    // The state is left alone.
    void setHighPass(double w0, double twoQ) {
        const double alpha = std::sin(w0) / twoQ;
        const double cw = std::cos(w0);
        const double norm = 1.0 + alpha;
        b0 = (1.0 + cw) / 2.0 / norm;
        b1 = -(1.0 + cw) / norm;
        b2 = b0;
        a1 = -2.0 * cw / norm;
        a2 = (1.0 - alpha) / norm;
    }
};

// First-order section: y = b0 x + b1 x1 - a1 y1. A default-built section is a wire.
struct FirstOrder {
    double b0 = 1.0, b1 = 0.0, a1 = 0.0;  // coefficients
    double x1 = 0.0, y1 = 0.0;            // state

    double step(double x) {
        const double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    void clear() { x1 = y1 = 0.0; }

    // Bilinear first-order high-pass at f1 Hz for sample rate fs. The state is left alone.
    void setHighPass(double f1, double fs) {
        const double k = 1.0 / std::tan(kPi * f1 / fs);
        b0 = k / (k + 1.0);
        b1 = -b0;
        a1 = (1.0 - k) / (1.0 + k);
    }
    // Bilinear first-order shelf with a zero at fz and a pole at fp (Hz): gain 1 at DC and
    // tan(pi fp / fs) / tan(pi fz / fs) at the Nyquist frequency. The state is left alone.
    void setShelf(double fz, double fp, double fs) {
        const double tz = std::tan(kPi * fz / fs);
        const double p = 1.0 / std::tan(kPi * fp / fs);
        b0 = (1.0 / tz + 1.0) / (p + 1.0);
        b1 = (1.0 - 1.0 / tz) / (p + 1.0);
        a1 = (1.0 - p) / (p + 1.0);
    }

    static constexpr double kPi = 3.14159265358979323846;
};

}  // namespace mx4
