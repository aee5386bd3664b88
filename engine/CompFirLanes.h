// Lane loops of the block FIRs, included by CompFir.cpp once per instruction set with
// MX4_FIR_TARGET set to that set's function attribute (see there). No include guard on
// purpose.

// G vectors of V::N consecutive outputs from output j on: for each part, for each tap t in
// order, acc += h[p][t] * x[p][j + t]. With shift > 0 (and a lane set that reads them) x[p]
// is the stream's shifted copies: tap t of the vector at output j (a multiple of V::N) is the
// aligned vector at x[p] + (t mod N) shift + (t - t mod N) + j.
template <class V, int G>
MX4_FIR_TARGET inline void firGroup(const double* const* h, const double* const* x, int parts, int taps, double* y,
                                    int j, int shift) {
    using T = typename V::T;
    constexpr int N = V::N;
    T acc[G];
    for (int g = 0; g < G; ++g)
        acc[g] = V::zero();
    for (int p = 0; p < parts; ++p) {
        const double* hp = h[p];
        for (int t = 0; t < taps; ++t) {
            const T c = V::set(hp[t]);
            if (V::kShifted && shift > 0) {
                const double* xp = x[p] + (t & (N - 1)) * shift + (t & ~(N - 1)) + j;
                for (int g = 0; g < G; ++g)
                    acc[g] = V::madd(c, V::load(xp + N * g), acc[g]);
            } else {
                const double* xp = x[p] + t + j;
                for (int g = 0; g < G; ++g)
                    acc[g] = V::madd(c, V::loadu(xp + N * g), acc[g]);
            }
        }
    }
    for (int g = 0; g < G; ++g)
        V::storeu(y + j + N * g, acc[g]);
}

// n outputs, rounded up to whole vectors (the buffers have room for the lanes past n).
template <class V>
MX4_FIR_TARGET void firLanes(const double* const* h, const double* const* x, int parts, int taps, double* y, int n,
                             int shift) {
    constexpr int N = V::N;
    int j = 0;
    for (; j + 8 * N <= n; j += 8 * N)
        firGroup<V, 8>(h, x, parts, taps, y, j, shift);
    for (; j + 4 * N <= n; j += 4 * N)
        firGroup<V, 4>(h, x, parts, taps, y, j, shift);
    for (; j + 2 * N <= n; j += 2 * N)
        firGroup<V, 2>(h, x, parts, taps, y, j, shift);
    for (; j < n; j += N)
        firGroup<V, 1>(h, x, parts, taps, y, j, shift);
}
