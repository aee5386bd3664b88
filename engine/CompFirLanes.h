// Lane loops of the block FIRs, included by CompFir.cpp once per instruction set with
// MX4_FIR_TARGET set to that set's function attribute (see there). No include guard on
// purpose.

// G vectors of V::N consecutive outputs from output j on, for each of C channels: for each
// part, for each tap t in order, acc += h[p][t] * x[c parts + p][j + t] into y[c]. With
// shift > 0 (and a lane set that reads them) the streams are shifted copies: tap t of the
// vector at output j (a multiple of V::N) is the aligned vector at x + (t mod N) shift +
// (t - t mod N) + j. Two channels share each tap's broadcast and double the independent
// accumulators.
template <class V, int G, int C>
MX4_FIR_TARGET inline void firGroup(const double* const* h, const double* const* x, int parts, int taps,
                                    double* const* y, int j, int shift) {
    using T = typename V::T;
    constexpr int N = V::N;
    T acc[C][G];
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            acc[c][g] = V::zero();
    for (int p = 0; p < parts; ++p) {
        const double* hp = h[p];
        for (int t = 0; t < taps; ++t) {
            const T k = V::set(hp[t]);
            for (int c = 0; c < C; ++c) {
                if (V::kShifted && shift > 0) {
                    const double* xp = x[c * parts + p] + (t & (N - 1)) * shift + (t & ~(N - 1)) + j;
                    for (int g = 0; g < G; ++g)
                        acc[c][g] = V::madd(k, V::load(xp + N * g), acc[c][g]);
                } else {
                    const double* xp = x[c * parts + p] + t + j;
                    for (int g = 0; g < G; ++g)
                        acc[c][g] = V::madd(k, V::loadu(xp + N * g), acc[c][g]);
                }
            }
        }
    }
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            V::storeu(y[c] + j + N * g, acc[c][g]);
}

// n outputs of C channels, rounded up to whole vectors (the buffers have room for the lanes
// past n); at most V::kAcc accumulators at once.
template <class V, int C>
MX4_FIR_TARGET void firChannels(const double* const* h, const double* const* x, int parts, int taps, double* const* y,
                                int n, int shift) {
    constexpr int N = V::N;
    constexpr int GMax = V::kAcc / C < 8 ? V::kAcc / C : 8;
    int j = 0;
    for (; j + GMax * N <= n; j += GMax * N)
        firGroup<V, GMax, C>(h, x, parts, taps, y, j, shift);
    for (; GMax > 4 && j + 4 * N <= n; j += 4 * N)
        firGroup<V, 4, C>(h, x, parts, taps, y, j, shift);
    for (; j + 2 * N <= n; j += 2 * N)
        firGroup<V, 2, C>(h, x, parts, taps, y, j, shift);
    for (; j < n; j += N)
        firGroup<V, 1, C>(h, x, parts, taps, y, j, shift);
}

template <class V>
MX4_FIR_TARGET void firLanes(const double* const* h, const double* const* x, int parts, int taps, double* const* y,
                             int n, int shift, int channels) {
    if (channels == 2)
        firChannels<V, 2>(h, x, parts, taps, y, n, shift);
    else
        firChannels<V, 1>(h, x, parts, taps, y, n, shift);
}
