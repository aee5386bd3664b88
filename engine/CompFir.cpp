// Block FIRs of the gain-cell model: polyphase interpolation and decimation of a whole chunk
// of base-rate samples at once.
//
// Both filters are sums over the polyphase branches of the kernel, each branch stored
// reversed (oldest tap first) so that kernel and signal run forward over contiguous memory:
//   y[j] = sum over parts p, then over taps t, of h[p][t] * x[p][j + t].
// The interpolator is one part per branch; the decimator sums all os branches over the
// phase streams of the oversampled output. Vectors run across consecutive outputs j: every
// output is one sequential sum in the same order whatever its place in the chunk, so the
// result does not depend on how a block is cut, and one channel gets exactly the arithmetic
// of the same channel in a two-channel model.
//
// Two kernels: a portable one (SSE2 on x86-64, scalar elsewhere; separate multiply and add)
// and, on x86-64 processors that have them, AVX2 with fused multiply-add, chosen at prepare
// by asking the processor. The build itself targets the baseline instruction set. The wide
// kernel runs in 8-lane vectors where AVX-512F is present, with the same arithmetic lane by
// lane. Unaligned vector loads that straddle cache lines are what limits these sums, so the
// wide kernel reads the interpolator's input from aligned shifted copies (shiftCopies) and,
// in 8 lanes, cuts the decimator's tap vectors out of aligned blocks (groupWindows).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Comp.h"
#include "Isa.h"

#if MX4_X86
#include <immintrin.h>
#define MX4_FIR_X86 1
#endif

namespace mx4 {

namespace {

#if MX4_FIR_X86

// Lane sets of the kernels. madd is acc + c x: separate multiply and add for SSE2, one fused
// multiply-add for the wide sets (the same arithmetic lane by lane in 4 or 8 lanes).
struct Sse2 {
    using T = __m128d;
    static constexpr int N = 2;
    static constexpr bool kShifted = false;  // reads the plain streams
    static constexpr int kAcc = 8;           // accumulators at once (of 16 registers)
    static T zero() { return _mm_setzero_pd(); }
    static T set(double v) { return _mm_set1_pd(v); }
    static T load(const double* p) { return _mm_load_pd(p); }
    static T loadu(const double* p) { return _mm_loadu_pd(p); }
    static void storeu(double* p, T v) { _mm_storeu_pd(p, v); }
    static T madd(T c, T x, T acc) { return _mm_add_pd(acc, _mm_mul_pd(c, x)); }
};

#define MX4_LANES __attribute__((target("avx2,fma"), always_inline))
struct Avx2 {
    using T = __m256d;
    static constexpr int N = 4;
    static constexpr bool kShifted = true;
    static constexpr int kAcc = 8;
    MX4_LANES static T zero() { return _mm256_setzero_pd(); }
    MX4_LANES static T set(double v) { return _mm256_set1_pd(v); }
    MX4_LANES static T load(const double* p) { return _mm256_load_pd(p); }
    MX4_LANES static T loadu(const double* p) { return _mm256_loadu_pd(p); }
    MX4_LANES static void storeu(double* p, T v) { _mm256_storeu_pd(p, v); }
    MX4_LANES static T madd(T c, T x, T acc) { return _mm256_fmadd_pd(c, x, acc); }
};
#undef MX4_LANES

#define MX4_LANES __attribute__((target("avx512f"), always_inline))
struct Avx512 {
    using T = __m512d;
    static constexpr int N = 8;
    static constexpr bool kShifted = true;
    static constexpr int kAcc = 16;  // of 32 registers
    MX4_LANES static T zero() { return _mm512_setzero_pd(); }
    MX4_LANES static T set(double v) { return _mm512_set1_pd(v); }
    MX4_LANES static T load(const double* p) { return _mm512_load_pd(p); }
    MX4_LANES static T loadu(const double* p) { return _mm512_loadu_pd(p); }
    MX4_LANES static void storeu(double* p, T v) { _mm512_storeu_pd(p, v); }
    MX4_LANES static T madd(T c, T x, T acc) { return _mm512_fmadd_pd(c, x, acc); }
};
#undef MX4_LANES

namespace portable {
#define MX4_FIR_TARGET
#include "CompFirLanes.h"
#undef MX4_FIR_TARGET
}  // namespace portable
namespace wide {
#define MX4_FIR_TARGET __attribute__((target("avx2,fma")))
#include "CompFirLanes.h"
#undef MX4_FIR_TARGET
}  // namespace wide
namespace wide512 {
#define MX4_FIR_TARGET __attribute__((target("avx512f")))
#include "CompFirLanes.h"
#undef MX4_FIR_TARGET
}  // namespace wide512

void firPortable(const double* const* h, const double* const* x, int parts, int taps, double* const* y, int n,
                 int shift, int channels) {
    portable::firLanes<Sse2>(h, x, parts, taps, y, n, shift, channels);
}

__attribute__((target("avx2,fma"))) void firAvx2(const double* const* h, const double* const* x, int parts, int taps,
                                                 double* const* y, int n, int shift, int channels) {
    wide::firLanes<Avx2>(h, x, parts, taps, y, n, shift, channels);
}

// Taps 8 m + s - o of block m (s = 0 .. 7): the vector at tap t for outputs g is the window
// of the aligned blocks A[g], A[g + 1] shifted by s lanes (the zero-masked form with every
// lane set: the plain one passes an undefined vector that GCC 12 reports).
template <int G, int C, int S>
__attribute__((target("avx512f"), always_inline)) inline void windowStep(const double* h, int t,
                                                                         const __m512d (*a)[G + 1], __m512d (*acc)[G]) {
    const __m512d k = _mm512_set1_pd(h[t]);
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g) {
            const __m512d w = S == 0 ? a[c][g]
                                     : _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(
                                         0xFF, _mm512_castpd_si512(a[c][g + 1]), _mm512_castpd_si512(a[c][g]), S));
            acc[c][g] = _mm512_fmadd_pd(k, w, acc[c][g]);
        }
}

// The same sums from aligned loads only (shift < 0): each stream is read in aligned blocks
// from the 64-byte boundary o lanes below x + j, and the vector of tap t is cut from two
// blocks. h[p] has 8 zero taps before and 16 after its own: the lanes before the first tap and
// past the last multiply zeros (the streams are finite), so every output still gets one
// fused multiply-add per tap in tap order, exactly as the other wide kernels. C channels go
// side by side when their streams sit alike against the 64-byte boundaries (the phase rows
// are laid out so); otherwise the caller runs them one at a time.
template <int G, int C>
__attribute__((target("avx512f"))) inline void groupWindows(const double* const* h, const double* const* x, int parts,
                                                            int taps, double* const* y, int j) {
    __m512d acc[C][G];
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            acc[c][g] = _mm512_setzero_pd();
    for (int p = 0; p < parts; ++p) {
        const double* hp = h[p];
        const double* base[C];
        const int o = static_cast<int>(reinterpret_cast<std::uintptr_t>(x[p] + j) / sizeof(double) % 8);
        for (int c = 0; c < C; ++c)
            base[c] = x[c * parts + p] + j - o;
        const int blocks = (taps + o + 7) / 8;
        for (int m = 0; m < blocks; ++m) {
            __m512d a[C][G + 1];
            for (int c = 0; c < C; ++c)
                for (int k = 0; k <= G; ++k)
                    a[c][k] = _mm512_load_pd(base[c] + 8 * (m + k));
            const int t = 8 * m - o;
            windowStep<G, C, 0>(hp, t, a, acc);
            windowStep<G, C, 1>(hp, t + 1, a, acc);
            windowStep<G, C, 2>(hp, t + 2, a, acc);
            windowStep<G, C, 3>(hp, t + 3, a, acc);
            windowStep<G, C, 4>(hp, t + 4, a, acc);
            windowStep<G, C, 5>(hp, t + 5, a, acc);
            windowStep<G, C, 6>(hp, t + 6, a, acc);
            windowStep<G, C, 7>(hp, t + 7, a, acc);
        }
    }
    for (int c = 0; c < C; ++c)
        for (int g = 0; g < G; ++g)
            _mm512_storeu_pd(y[c] + j + 8 * g, acc[c][g]);
}

template <int C>
__attribute__((target("avx512f"))) void windows(const double* const* h, const double* const* x, int parts, int taps,
                                                double* const* y, int n) {
    int j = 0;
    for (; j + 32 <= n; j += 32)
        groupWindows<4, C>(h, x, parts, taps, y, j);
    for (; j < n; j += 8)
        groupWindows<1, C>(h, x, parts, taps, y, j);
}

// True when every stream of the second channel sits like the first's against the 64-byte
// boundaries.
bool alike(const double* const* x, int parts) {
    for (int p = 0; p < parts; ++p)
        if ((reinterpret_cast<std::uintptr_t>(x[p]) - reinterpret_cast<std::uintptr_t>(x[parts + p])) % 64 != 0)
            return false;
    return true;
}

__attribute__((target("avx512f"))) void firAvx512(const double* const* h, const double* const* x, int parts, int taps,
                                                  double* const* y, int n, int shift, int channels) {
    if (shift >= 0) {
        wide512::firLanes<Avx512>(h, x, parts, taps, y, n, shift, channels);
    } else if (channels == 2 && alike(x, parts)) {
        windows<2>(h, x, parts, taps, y, n);
    } else {
        for (int c = 0; c < channels; ++c)
            windows<1>(h, x + c * parts, parts, taps, y + c, n);
    }
}

bool haveAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

bool haveAvx2Fma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

#else

void firPortable(const double* const* h, const double* const* x, int parts, int taps, double* const* y, int n,
                 int shift, int channels) {
    (void) shift;
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < n; ++j) {
            double acc = 0.0;
            for (int p = 0; p < parts; ++p)
                for (int t = 0; t < taps; ++t)
                    acc += h[p][t] * x[c * parts + p][j + t];
            y[c][j] = acc;
        }
}

#endif

}  // namespace

bool Comp::wideFirAvailable() {
#if MX4_FIR_X86
    static const bool have = haveAvx2Fma();
    return have;
#else
    return false;
#endif
}

bool Comp::fir512Available() {
#if MX4_FIR_X86
    static const bool have = wideFirAvailable() && haveAvx512();
    return have;
#else
    return false;
#endif
}

void Comp::useWideFir(bool on, bool allow512) {
#if MX4_FIR_X86
    const bool wide = on && wideFirAvailable(), wide512 = wide && allow512 && fir512Available();
    firRun = wide512 ? &firAvx512 : (wide ? &firAvx2 : &firPortable);
    firLanes = wide512 ? 8 : (wide ? 4 : 0);
    shapeLanes = wide512 ? 8 : (wide ? 4 : 2);
    cellIsa = wide512 ? 8 : (wide ? 4 : 0);
#else
    (void) on;
    (void) allow512;
    firRun = &firPortable;
    firLanes = 0;
#endif
}

void Comp::buildFirPaths() {
    const int n = static_cast<int>(taps.size());
    const int f = std::max(1, static_cast<int>(os));
    upLen = (n + f - 1) / f;
    upBranch.assign(static_cast<std::size_t>(f) * static_cast<std::size_t>(upLen), 0.0);
    for (int r = 0; r < f; ++r)
        for (int k = 0; f * k + r < n; ++k)
            upBranch[static_cast<std::size_t>(r * upLen + (upLen - 1 - k))] = taps[static_cast<std::size_t>(f * k + r)];

    // Chunk buffers: signal history plus one chunk, with room for the last vector's lanes.
    const std::size_t in = static_cast<std::size_t>(upLen + kFirChunk + kFirPad);
    const std::size_t perPhase = static_cast<std::size_t>(upLen + 1 + kFirChunk + kFirPad + 7) / 8 * 8;
    for (int ch = 0; ch < 2; ++ch) {
        firIn[ch].assign(kRowLead + in + kRowTail, 0.0);
        firKeyIn[ch].assign(kRowLead + in + kRowTail, 0.0);
        firUp[ch].assign(static_cast<std::size_t>(f * (kFirChunk + kFirPad)), 0.0);
        firKeyUp[ch].assign(static_cast<std::size_t>(f * (kFirChunk + kFirPad)), 0.0);
        firPhase[ch].assign(kRowLead + static_cast<std::size_t>(f) * perPhase + kRowTail, 0.0);
        firDown[ch].assign(static_cast<std::size_t>(kFirChunk + kFirPad), 0.0);
    }
    firPhaseLen = static_cast<std::int32_t>(perPhase);
    phaseAt[0] = phaseAt[1] = -1;
    // The branches again, with zero taps around them for the aligned-block kernel.
    paddedBranch.assign(static_cast<std::size_t>(f) * static_cast<std::size_t>(upLen + kPadBefore + kPadAfter), 0.0);
    for (int r = 0; r < f; ++r)
        std::copy(upBranch.begin() + r * upLen, upBranch.begin() + (r + 1) * upLen, paddedRow(r));
    // Shifted copies of one stream: 8 copies, plus room to align.
    shiftStride = static_cast<std::int32_t>((upLen + kFirChunk + 7) / 8 * 8);
    firShift.assign(static_cast<std::size_t>(8 * shiftStride + 8), 0.0);
    const std::size_t subs = static_cast<std::size_t>(kFirChunk * kMaxOs + kFirPad);
    shG.assign(subs, 1.0);
    shFd.assign(subs, 1.0);
    shPf.assign(subs, 0.0);
    for (int ch = 0; ch < 2; ++ch) {
        shM[ch].assign(subs, 0.0);
        shY[ch].assign(subs, 0.0);
    }
    useWideFir(true);
}

void Comp::upChunk(const std::vector<double>* in, std::vector<double>* out, int channels, int count) const {
    // in[ch] holds x[j0 - (upLen - 1)] ... x[j0 - 1] (copied from the ring) and then the
    // chunk's count new samples; out[ch][r * (kFirChunk + kFirPad) + j] = branch r at j0 + j.
    const int stride = kFirChunk + kFirPad;
    if (firLanes == 8) {
        // Both channels of a branch side by side, cut from aligned blocks of the input rows.
        const double* x[2] = {alignedRows(in[0]), alignedRows(in[channels - 1])};
        for (int r = 0; r < os; ++r) {
            const double* h = paddedRow(r);
            double* y[2] = {out[0].data() + static_cast<std::size_t>(r * stride),
                            out[channels - 1].data() + static_cast<std::size_t>(r * stride)};
            firRun(&h, x, 1, upLen, y, count, -1, channels);
        }
        return;
    }
    for (int ch = 0; ch < channels; ++ch) {
        const double* x = shiftCopies(alignedRows(in[ch]), count);
        for (int r = 0; r < os; ++r) {
            const double* h = upBranch.data() + static_cast<std::size_t>(r * upLen);
            double* y = out[ch].data() + static_cast<std::size_t>(r * stride);
            firRun(&h, &x, 1, upLen, &y, count, shiftStride, 1);
        }
    }
}

const double* Comp::shiftCopies(const double* src, int count) const {
    const int n = firLanes;
    if (n == 0)
        return src;
    // Copy s (0 <= s < n) holds src[s], src[s + 1], ...: the vector of taps t .. t + n - 1 at
    // output j is then the aligned vector at copy t mod n, index t - t mod n + j. A copy
    // covers what the outputs up to count rounded up to whole vectors read.
    const int len = upLen + (count + n - 1) / n * n - 1;
    double* base = alignUp(firShift.data());
    for (int s = 0; s < n; ++s)
        std::memcpy(base + static_cast<std::size_t>(s) * static_cast<std::size_t>(shiftStride), src + s,
                    sizeof(double) * static_cast<std::size_t>(len));
    return base;
}

bool Comp::sameUpInput(const Comp& twin, const std::vector<double>* in, const std::vector<double>* twinIn, int channels,
                       int count) const {
    if (twin.firRun != firRun || twin.os != os || twin.upLen != upLen
        || !std::equal(upBranch.begin(), upBranch.end(), twin.upBranch.begin(), twin.upBranch.end()))
        return false;
    // Bitwise equal inputs through the same kernel give bitwise equal sums.
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(upLen - 1 + count);
    for (int ch = 0; ch < channels; ++ch)
        if (std::memcmp(alignedRows(in[ch]), alignedRows(twinIn[ch]), bytes) != 0)
            return false;
    return true;
}

void Comp::copyUp(const std::vector<double>* src, std::vector<double>* out, int channels, int count) const {
    const int stride = kFirChunk + kFirPad;
    for (int ch = 0; ch < channels; ++ch)
        for (int r = 0; r < os; ++r) {
            const double* from = src[ch].data() + static_cast<std::size_t>(r * stride);
            std::copy(from, from + count, out[ch].data() + static_cast<std::size_t>(r * stride));
        }
}

void Comp::loadHistory(const std::vector<double>* rings, std::vector<double>* in, int channels) const {
    // The newest upLen - 1 samples before ringPos, oldest first.
    for (int ch = 0; ch < channels; ++ch) {
        const double* src = rings[ch].data() + ringPos + ringLen - (upLen - 1);
        std::copy(src, src + (upLen - 1), alignedRows(in[ch]));
    }
}

void Comp::loadPhases(int channels) {
    // Period j0 - m (m = 1 .. upLen + 1 at most) sub-sample r is at osPos + osLen - os m + r
    // of the doubled osRing; it goes to firPhase[ch][r * firPhaseLen + upLen - m].
    const int osLen = os * ringLen;
    const int back = std::min(upLen, ringLen);
    for (int ch = 0; ch < channels; ++ch) {
        if (phaseAt[ch] == osPos)
            continue;  // the rows already hold it (the block before left them)
        phaseAt[ch] = osPos;
        const double* ring = osRing[ch].data();
        double* ph = phaseRows(ch);
        for (int m = 1; m <= back; ++m) {
            const int at = osPos + osLen - os * m;
            for (int r = 0; r < os; ++r)
                ph[static_cast<std::size_t>(r * firPhaseLen + upLen - m)] = ring[at + r];
        }
    }
}

void Comp::downChunk(int channels, int count) {
    // y[j] = sum over q of branch q over the phase stream w_q, where w_0[n] is sub-sample 0
    // of period n and w_q[n] (q >= 1) sub-sample os - q of period n - 1: exactly the sum of
    // every tap k over the sub-sample k places before the first sub-sample of period j. Both
    // channels in one pass: one sum per output is a long serial chain, and the second
    // channel's chains run beside the first's.
    const double* h[kMaxOs];
    const double* x[2 * kMaxOs];
    double* y[2];
    for (int q = 0; q < os; ++q)
        h[q] = paddedRow(q);
    for (int ch = 0; ch < channels; ++ch) {
        const double* ph = phaseRows(ch);
        for (int q = 0; q < os; ++q)
            x[ch * os + q] = q == 0 ? ph + 1 : ph + static_cast<std::size_t>((os - q) * firPhaseLen);
        y[ch] = firDown[ch].data();
    }
    firRun(h, x, os, upLen, y, count, -1, channels);
}

}  // namespace mx4
