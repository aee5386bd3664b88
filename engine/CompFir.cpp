// FIR fast paths of the gain-cell model: polyphase interpolation and decimation.
//
// Both filters are dot products of a kernel with the newest samples of a doubled ring. The
// kernels are stored reversed (oldest tap first) so that kernel and ring run forward over
// contiguous memory, and every sum is split into eight interleaved partial sums (four
// two-lane vectors) so that the additions do not wait on one another. The partial sums are
// combined in a fixed order, and one channel alone gets exactly the arithmetic of the same
// channel in a two-channel call.
#include <algorithm>

#include "Comp.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MX4_FIR_SSE2 1
#endif

namespace mx4 {

namespace {

// y[c] = sum over i < n of h[i] * x[c][i], for C = 1 or 2 channels.
template <int C>
inline void dot(const double* h, const double* const* x, int n, double* y) {
    int i = 0;
#if MX4_FIR_SSE2
    __m128d acc[C][4];
    for (int c = 0; c < C; ++c)
        for (int k = 0; k < 4; ++k) acc[c][k] = _mm_setzero_pd();
    for (; i + 8 <= n; i += 8) {
        const __m128d h0 = _mm_loadu_pd(h + i), h1 = _mm_loadu_pd(h + i + 2);
        const __m128d h2 = _mm_loadu_pd(h + i + 4), h3 = _mm_loadu_pd(h + i + 6);
        for (int c = 0; c < C; ++c) {
            const double* xc = x[c] + i;
            acc[c][0] = _mm_add_pd(acc[c][0], _mm_mul_pd(h0, _mm_loadu_pd(xc)));
            acc[c][1] = _mm_add_pd(acc[c][1], _mm_mul_pd(h1, _mm_loadu_pd(xc + 2)));
            acc[c][2] = _mm_add_pd(acc[c][2], _mm_mul_pd(h2, _mm_loadu_pd(xc + 4)));
            acc[c][3] = _mm_add_pd(acc[c][3], _mm_mul_pd(h3, _mm_loadu_pd(xc + 6)));
        }
    }
    for (int c = 0; c < C; ++c) {
        const __m128d v = _mm_add_pd(_mm_add_pd(acc[c][0], acc[c][1]), _mm_add_pd(acc[c][2], acc[c][3]));
        double lanes[2];
        _mm_storeu_pd(lanes, v);
        y[c] = lanes[0] + lanes[1];
    }
#else
    double acc[C][8] = {};
    for (; i + 8 <= n; i += 8)
        for (int c = 0; c < C; ++c)
            for (int k = 0; k < 8; ++k) acc[c][k] += h[i + k] * x[c][i + k];
    for (int c = 0; c < C; ++c) {
        const double v0 = (acc[c][0] + acc[c][2]) + (acc[c][4] + acc[c][6]);
        const double v1 = (acc[c][1] + acc[c][3]) + (acc[c][5] + acc[c][7]);
        y[c] = v0 + v1;
    }
#endif
    for (; i < n; ++i)
        for (int c = 0; c < C; ++c) y[c] += h[i] * x[c][i];
}

// y[b] = sum over i < n of h[b][i] * x[i] for two kernels over the same samples: the same
// partial sums, in the same order, as two calls of dot<1>, with each sample loaded once.
inline void dotTwoKernels(const double* const* h, const double* x, int n, double* y) {
    int i = 0;
#if MX4_FIR_SSE2
    __m128d acc[2][4];
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 4; ++k) acc[b][k] = _mm_setzero_pd();
    for (; i + 8 <= n; i += 8) {
        const __m128d x0 = _mm_loadu_pd(x + i), x1 = _mm_loadu_pd(x + i + 2);
        const __m128d x2 = _mm_loadu_pd(x + i + 4), x3 = _mm_loadu_pd(x + i + 6);
        for (int b = 0; b < 2; ++b) {
            const double* hb = h[b] + i;
            acc[b][0] = _mm_add_pd(acc[b][0], _mm_mul_pd(_mm_loadu_pd(hb), x0));
            acc[b][1] = _mm_add_pd(acc[b][1], _mm_mul_pd(_mm_loadu_pd(hb + 2), x1));
            acc[b][2] = _mm_add_pd(acc[b][2], _mm_mul_pd(_mm_loadu_pd(hb + 4), x2));
            acc[b][3] = _mm_add_pd(acc[b][3], _mm_mul_pd(_mm_loadu_pd(hb + 6), x3));
        }
    }
    for (int b = 0; b < 2; ++b) {
        const __m128d v = _mm_add_pd(_mm_add_pd(acc[b][0], acc[b][1]), _mm_add_pd(acc[b][2], acc[b][3]));
        double lanes[2];
        _mm_storeu_pd(lanes, v);
        y[b] = lanes[0] + lanes[1];
    }
#else
    double acc[2][8] = {};
    for (; i + 8 <= n; i += 8)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 8; ++k) acc[b][k] += h[b][i + k] * x[i + k];
    for (int b = 0; b < 2; ++b) {
        const double v0 = (acc[b][0] + acc[b][2]) + (acc[b][4] + acc[b][6]);
        const double v1 = (acc[b][1] + acc[b][3]) + (acc[b][5] + acc[b][7]);
        y[b] = v0 + v1;
    }
#endif
    for (; i < n; ++i)
        for (int b = 0; b < 2; ++b) y[b] += h[b][i] * x[i];
}

}  // namespace

void Comp::buildFirPaths() {
    const int n = static_cast<int>(taps.size());
    const int f = std::max(1, static_cast<int>(os));
    upLen = (n + f - 1) / f;
    upBranch.assign(static_cast<std::size_t>(f) * static_cast<std::size_t>(upLen), 0.0);
    for (int r = 0; r < f; ++r)
        for (int k = 0; f * k + r < n; ++k)
            upBranch[static_cast<std::size_t>(r * upLen + (upLen - 1 - k))] =
                taps[static_cast<std::size_t>(f * k + r)];
    downKernel.assign(taps.rbegin(), taps.rend());
}

void Comp::upFast(const std::vector<double>* rings, int channels, double out[][2]) const {
    // Newest base-rate sample at ringPos + ringLen; a branch of upLen taps reads back to
    // ringPos + ringLen - (upLen - 1), which stays inside the doubled ring.
    const int start = ringPos + ringLen - (upLen - 1);
    const double* x[2] = {rings[0].data() + start, channels > 1 ? rings[1].data() + start : nullptr};
    int r = 0;
    if (channels == 1) {
        // One channel: the branches read the same samples, so take them two at a time.
        for (; r + 2 <= os; r += 2) {
            const double* h[2] = {
                upBranch.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(upLen),
                upBranch.data() + static_cast<std::size_t>(r + 1) * static_cast<std::size_t>(upLen)};
            double y[2] = {0.0, 0.0};
            dotTwoKernels(h, x[0], upLen, y);
            out[r][0] = y[0];
            out[r + 1][0] = y[1];
        }
    }
    for (; r < os; ++r) {
        const double* h = upBranch.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(upLen);
        double y[2] = {0.0, 0.0};
        if (channels > 1)
            dot<2>(h, x, upLen, y);
        else
            dot<1>(h, x, upLen, y);
        out[r][0] = y[0];
        if (channels > 1) out[r][1] = y[1];
    }
}

void Comp::downFast(int p, int channels, double y[2]) const {
    const int n = static_cast<int>(downKernel.size());
    const int start = p + os * ringLen - (n - 1);
    const double* x[2] = {osRing[0].data() + start, channels > 1 ? osRing[1].data() + start : nullptr};
    if (channels > 1)
        dot<2>(downKernel.data(), x, n, y);
    else
        dot<1>(downKernel.data(), x, n, y);
}

void Comp::downFastPair(int p0, int p1, double y[2]) const {
    const int n = static_cast<int>(downKernel.size());
    const double* x[2] = {osRing[0].data() + (p0 + os * ringLen - (n - 1)),
                          osRing[0].data() + (p1 + os * ringLen - (n - 1))};
    dot<2>(downKernel.data(), x, n, y);
}

}  // namespace mx4
