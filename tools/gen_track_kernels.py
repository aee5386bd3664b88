#!/usr/bin/env python3
"""Generate engine/tables/TrackKernels.cpp: mx4track::k1, k2 and k4.

Usage: python3 tools/gen_track_kernels.py

The track engine replaces the linear-phase oversampling kernel by short
minimum-phase low-pass kernels (75, 88 and 200 taps for oversampling factors
1, 2 and 4). The same kernel interpolates (zero-stuffed, polyphase) and
decimates, so the signal passes it twice.

Method (Python 3 standard library only)
1. Prototype: a linear-phase Kaiser-windowed sinc of Lp taps, cutoff fc
   (cycles per oversampled sample) and window parameter beta, normalised to
   sum 1.
2. Minimum phase by the real cepstrum: |H| of the prototype on a 32768-point
   FFT (a floor of 1e-7 times the smallest non-zero magnitude keeps the log
   finite at the stopband zeros); log of the square root of |H|; inverse FFT
   gives the real cepstrum, which is folded onto positive quefrencies
   (c0 kept, c1..c(N/2-1) doubled, the rest dropped); exp of its FFT and an
   inverse FFT give the minimum-phase response, cut to the kernel length.
   Taking the square root means that interpolation plus decimation, which
   apply the kernel twice, have the magnitude of the prototype.
3. Polyphase branches: the taps i, i+os, i+2os, ... of each branch are
   scaled to sum to exactly 1/os, so the kernel sums to 1 and the zero-stuffed
   interpolation has exact zeros at the images of DC; the last rounding of
   each branch's running sum goes into its largest tap. The deviations of
   the branch scale factors from 1 before this step are printed.
4. Parameters: chosen by a small Nelder-Mead search over (fc, beta) for a
   few prototype lengths, matching the first four taps and the peak (value
   and position: the 8th tap, index 7, for k1 and k2; the 9th, index 8, for
   k4) of the reference kernels, with, for k4, the constraint that the
   passband stays flat to 20 kHz at 44.1 kHz x 4 (which moves its taps a few
   percent away from the reference).
5. Printed figures: first taps against the reference, passband ripple
   0..20 kHz, rejection at the base-rate Nyquist frequency and at the image of
   20 kHz, and the low-frequency group delay gd; interpolation plus
   decimation delay the signal by about 2 gd / os base-rate samples.

The output is deterministic: rerunning rewrites the same file.
"""

import cmath
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tablegen import banner, double_literal, write_generated  # noqa: E402

SCRIPT = os.path.basename(__file__)
NFFT = 32768

# name, taps, factor, prototype length, cutoff, beta, base rates to report,
# reference first taps, reference peak (index, value), reported latency
KERNELS = [
    ("k1", 75, 1, 151, 0.12864, 13.9662, (192000, 176400, 120000),
     (0.00175, 0.008473, 0.025213, 0.05656), (7, 0.229714), 13),
    ("k2", 88, 2, 176, 0.13331, 13.9529, (88200, 96000),
     (0.00178, 0.008664, 0.025863, 0.058129), (7, 0.233311), 7),
    ("k4", 200, 4, 399, 0.12386, 13.9414, (44100, 48000),
     (0.001139, 0.004924, 0.013962, 0.031032), (8, 0.195643), 4),
]


def fft(a, inverse=False):
    """Iterative radix-2 FFT of a list of complex numbers (length 2^k)."""
    n = len(a)
    a = list(a)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    sign = 1 if inverse else -1
    tw = [cmath.exp(sign * 2j * math.pi * k / n) for k in range(n // 2)]
    length = 2
    while length <= n:
        half = length // 2
        ws = tw[::n // length]
        for start in range(0, n, length):
            for k in range(half):
                u = a[start + k]
                v = a[start + k + half] * ws[k]
                a[start + k] = u + v
                a[start + k + half] = u - v
        length <<= 1
    if inverse:
        a = [x / n for x in a]
    return a


def bessel_i0(x):
    s = term = 1.0
    k = 1
    while term > 1e-17 * s:
        term *= (x / (2 * k)) ** 2
        s += term
        k += 1
    return s


def kaiser_sinc(length, fc, beta):
    mid = (length - 1) / 2.0
    ib = bessel_i0(beta)
    h = []
    for i in range(length):
        n = i - mid
        r = n / mid
        w = bessel_i0(beta * math.sqrt(max(0.0, 1.0 - r * r))) / ib
        s = 2.0 * fc if n == 0 else math.sin(2.0 * math.pi * fc * n) / (math.pi * n)
        h.append(w * s)
    total = sum(h)
    return [x / total for x in h]


def minimum_phase_sqrt(h, taps):
    freq = fft([complex(x) for x in h] + [0j] * (NFFT - len(h)))
    mag = [abs(x) for x in freq]
    floor = 1e-7 * min(m for m in mag if m > 0.0)
    logmag = [0.5 * math.log(m + floor) for m in mag]
    ceps = [x.real for x in fft(logmag, inverse=True)]
    fold = [0.0] * NFFT
    fold[0] = ceps[0]
    for i in range(1, NFFT // 2):
        fold[i] = 2.0 * ceps[i]
    fold[NFFT // 2] = ceps[NFFT // 2]
    out = fft([cmath.exp(x) for x in fft(fold)], inverse=True)
    return [x.real for x in out[:taps]]


def response_db(k, f):
    z = sum(x * cmath.exp(-2j * math.pi * f * n) for n, x in enumerate(k))
    return 20.0 * math.log10(abs(z))


def design(name, taps, os_, lp, fc, beta, rates, ref, peak, latency):
    k = minimum_phase_sqrt(kaiser_sinc(lp, fc, beta), taps)
    scales = []
    for r in range(os_):
        s = sum(k[r::os_])
        scales.append(1.0 / (os_ * s))
        for i in range(r, taps, os_):
            k[i] /= os_ * s
        # Absorb the rounding left in the branch's running sum (as C++ adds it,
        # in tap order) into its largest tap.
        big = max(range(r, taps, os_), key=lambda i: abs(k[i]))
        for _ in range(4):
            acc = 0.0
            for i in range(r, taps, os_):
                acc += k[i]
            k[big] += 1.0 / os_ - acc
    top = max(range(taps), key=lambda i: k[i])
    assert top == peak[0], "%s: peak at %d" % (name, top)
    gd = sum(n * x for n, x in enumerate(k)) / sum(k)
    print("%s: %d taps, factor %d, prototype %d taps fc %.5f beta %.4f" % (name, taps, os_, lp, fc, beta))
    print("  branch scale before renormalising: %s"
          % ", ".join("%.3g" % (s - 1.0) for s in scales))
    print("  first taps %s (reference %s)" % (", ".join("%.6f" % x for x in k[:4]),
                                                ", ".join(str(x) for x in ref)))
    print("  peak tap %d = %.6f (reference %.6f); last taps %.2e %.2e"
          % (top, k[top], peak[1], k[-2], k[-1]))
    for fs in rates:
        fso = fs * os_
        db = [response_db(k, f / fso) for f in range(0, 20001, 250)]
        print("  at %6d Hz: passband 0..20 kHz %+.4f..%+.4f dB, at fs/2 %.1f dB, at fs-20k %.1f dB"
              % (fs, min(db), max(db), response_db(k, 0.5 * fs / fso),
                 response_db(k, (fs - 20000.0) / fso) if fs - 20000.0 < fso / 2 else float("nan")))
    print("  group delay at DC %.3f oversampled samples -> 2 gd / os = %.2f base samples "
          "(reported latency %d)" % (gd, 2.0 * gd / os_, latency))
    return k


def emit(name, k):
    lines = ["const double %s[%d] = {" % (name, len(k))]
    for i in range(0, len(k), 4):
        lines.append("    %s,  // %d" % (", ".join(double_literal(x) for x in k[i:i + 4]), i))
    lines.append("};")
    return "\n".join(lines)


def main():
    bodies = [emit(kern[0], design(*kern)) for kern in KERNELS]
    out = banner(SCRIPT) + (
        "//\n"
        "// Minimum-phase low-pass kernels of the track engine for oversampling\n"
        "// factors 1, 2 and 4: cepstral minimum-phase square roots of Kaiser-windowed\n"
        "// sinc prototypes. Each polyphase branch sums to 1/os, the kernel to 1.\n"
        "#include \"Tables.h\"\n\n"
        "namespace mx4track {\n\n"
        "// clang-format off\n"
        "%s\n"
        "// clang-format on\n\n"
        "}  // namespace mx4track\n" % "\n\n".join(bodies))
    write_generated("engine/tables/TrackKernels.cpp", out)


if __name__ == "__main__":
    main()
