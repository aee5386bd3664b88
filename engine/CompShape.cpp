// Output shaper of the gain-cell model over a whole chunk of sub-samples.
//
// The shaper feeds nothing back into the model, so process runs it after the state
// recursion of a chunk, over the element gain, fade factor and pre-saturated input that the
// recursion left for every sub-sample (outside the all-buttons mode, the input and its
// pre-fade, from which the square term is formed here first). It is plain arithmetic with
// correctly rounded division and square root and no fused operations, so the vector forms
// below give exactly what the per-sample formula gives, lane by lane; only the clip law runs
// sample by sample (its powers in the cheaper forms of Powers.h).
#include <algorithm>
#include <cmath>

#include "Comp.h"
#include "Isa.h"
#include "Powers.h"

#if MX4_X86
#include <immintrin.h>
#define MX4_SHAPE_X86 1
#endif

namespace mx4 {

namespace {

// Per-block coefficients of the shaper.
struct ShapeK {
    double fillNow, fill2, quadC, invNormX, evenBase, oneMinusEven, invFillSpan, capGrow, normX;
    double upperX, lowerX;  // shape[8] * X and -shape[9] * X
    double clipGate, clipInvSpan;
    double s[8];  // shape[0 .. 7]
};

// Coefficients of the square term.
struct SquareK {
    double preSatC;
    const PreSat* sat;  // null: no pre-saturation (factor 1)
};

// Lane operations. max0(lo, x) and min0(hi, x) follow std::max(x, lo) and std::min(x, hi)
// exactly, a NaN x included.
#if MX4_SHAPE_X86
struct Sse2 {
    using T = __m128d;
    static constexpr int N = 2;
    static T load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, T v) { _mm_storeu_pd(p, v); }
    static T set(double v) { return _mm_set1_pd(v); }
    static T add(T a, T b) { return _mm_add_pd(a, b); }
    static T sub(T a, T b) { return _mm_sub_pd(a, b); }
    static T mul(T a, T b) { return _mm_mul_pd(a, b); }
    static T div(T a, T b) { return _mm_div_pd(a, b); }
    static T sqrt(T a) { return _mm_sqrt_pd(a); }
    static T maxLo(T lo, T x) { return _mm_max_pd(lo, x); }
    static T minHi(T hi, T x) { return _mm_min_pd(hi, x); }
    using M = __m128d;
    static T abs(T a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
    static M greater(T a, T b) { return _mm_cmpgt_pd(a, b); }
    static M less(T a, T b) { return _mm_cmplt_pd(a, b); }
    static M andNot(M a, M b) { return _mm_andnot_pd(b, a); }
    static T select(M m, T a, T b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static bool any(M m) { return _mm_movemask_pd(m) != 0; }
};

#define MX4_AVX __attribute__((target("avx"), always_inline))
struct Avx {
    using T = __m256d;
    static constexpr int N = 4;
    MX4_AVX static T load(const double* p) { return _mm256_loadu_pd(p); }
    MX4_AVX static void store(double* p, T v) { _mm256_storeu_pd(p, v); }
    MX4_AVX static T set(double v) { return _mm256_set1_pd(v); }
    MX4_AVX static T add(T a, T b) { return _mm256_add_pd(a, b); }
    MX4_AVX static T sub(T a, T b) { return _mm256_sub_pd(a, b); }
    MX4_AVX static T mul(T a, T b) { return _mm256_mul_pd(a, b); }
    MX4_AVX static T div(T a, T b) { return _mm256_div_pd(a, b); }
    MX4_AVX static T sqrt(T a) { return _mm256_sqrt_pd(a); }
    MX4_AVX static T maxLo(T lo, T x) { return _mm256_max_pd(lo, x); }
    MX4_AVX static T minHi(T hi, T x) { return _mm256_min_pd(hi, x); }
    using M = __m256d;
    MX4_AVX static T abs(T a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
    MX4_AVX static M greater(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    MX4_AVX static M less(T a, T b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    MX4_AVX static M andNot(M a, M b) { return _mm256_andnot_pd(b, a); }
    MX4_AVX static T select(M m, T a, T b) { return _mm256_blendv_pd(b, a, m); }
    MX4_AVX static bool any(M m) { return _mm256_movemask_pd(m) != 0; }
};
#undef MX4_AVX
#define MX4_AVX __attribute__((target("avx512f"), always_inline))
struct Avx512 {
    using T = __m512d;
    static constexpr int N = 8;
    MX4_AVX static T load(const double* p) { return _mm512_loadu_pd(p); }
    MX4_AVX static void store(double* p, T v) { _mm512_storeu_pd(p, v); }
    MX4_AVX static T set(double v) { return _mm512_set1_pd(v); }
    MX4_AVX static T add(T a, T b) { return _mm512_add_pd(a, b); }
    MX4_AVX static T sub(T a, T b) { return _mm512_sub_pd(a, b); }
    MX4_AVX static T mul(T a, T b) { return _mm512_mul_pd(a, b); }
    MX4_AVX static T div(T a, T b) { return _mm512_div_pd(a, b); }
    // The zero-masked forms with every lane set: the plain ones pass an undefined vector
    // for masked lanes, which GCC 12 reports as possibly uninitialised.
    MX4_AVX static T sqrt(T a) { return _mm512_maskz_sqrt_pd(0xFF, a); }
    MX4_AVX static T maxLo(T lo, T x) { return _mm512_maskz_max_pd(0xFF, lo, x); }
    MX4_AVX static T minHi(T hi, T x) { return _mm512_maskz_min_pd(0xFF, hi, x); }
    using M = __mmask8;
    MX4_AVX static T abs(T a) { return _mm512_abs_pd(a); }
    MX4_AVX static M greater(T a, T b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    MX4_AVX static M less(T a, T b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    MX4_AVX static M andNot(M a, M b) { return static_cast<M>(a & ~b); }
    MX4_AVX static T select(M m, T a, T b) { return _mm512_mask_blend_pd(m, b, a); }
    MX4_AVX static bool any(M m) { return m != 0; }
};
#undef MX4_AVX
#else
struct Scalar {
    using T = double;
    static constexpr int N = 1;
    static T load(const double* p) { return *p; }
    static void store(double* p, T v) { *p = v; }
    static T set(double v) { return v; }
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
    static T sqrt(T a) { return std::sqrt(a); }
    static T maxLo(T lo, T x) { return std::max(x, lo); }
    static T minHi(T hi, T x) { return std::min(x, hi); }
    using M = bool;
    static T abs(T a) { return std::fabs(a); }
    static M greater(T a, T b) { return a > b; }
    static M less(T a, T b) { return a < b; }
    static M andNot(M a, M b) { return a && !b; }
    static T select(M m, T a, T b) { return m ? a : b; }
    static bool any(M m) { return m; }
};
#endif

#if MX4_SHAPE_X86
namespace portable {
#define MX4_SHAPE_TARGET
#include "CompShapeLanes.h"
#undef MX4_SHAPE_TARGET
}  // namespace portable
namespace wide {
#define MX4_SHAPE_TARGET __attribute__((target("avx")))
#include "CompShapeLanes.h"
#undef MX4_SHAPE_TARGET
}  // namespace wide

namespace wide512 {
#define MX4_SHAPE_TARGET __attribute__((target("avx512f")))
#include "CompShapeLanes.h"
#undef MX4_SHAPE_TARGET
}  // namespace wide512

void squareAvx(const SquareK& k, const double* pf, double* const* m, int nch, int n) {
    wide::square<Avx>(k, pf, m, nch, n);
}
void divideAvx(const ShapeK& k, const double* g, const double* const* m, double* const* y, int nch, int n,
               unsigned char* gate) {
    wide::divide<Avx>(k, g, m, y, nch, n, gate);
}
void polishAvx(const ShapeK& k, const double* g, const double* fd, double* const* y, int nch, int n) {
    wide::polish<Avx>(k, g, fd, y, nch, n);
}
__attribute__((target("avx512f"))) void squareAvx512(const SquareK& k, const double* pf, double* const* m, int nch,
                                                     int n) {
    wide512::square<Avx512>(k, pf, m, nch, n);
}
__attribute__((target("avx512f"))) void divideAvx512(const ShapeK& k, const double* g, const double* const* m,
                                                     double* const* y, int nch, int n, unsigned char* gate) {
    wide512::divide<Avx512>(k, g, m, y, nch, n, gate);
}
__attribute__((target("avx512f"))) void polishAvx512(const ShapeK& k, const double* g, const double* fd,
                                                     double* const* y, int nch, int n) {
    wide512::polish<Avx512>(k, g, fd, y, nch, n);
}
using Portable = Sse2;
#else
namespace portable {
#define MX4_SHAPE_TARGET
#include "CompShapeLanes.h"
#undef MX4_SHAPE_TARGET
}  // namespace portable
using Portable = Scalar;
#endif

}  // namespace

void Comp::shapeChunk(int nch, int n, bool squareTerm) {
    // Lanes past n get a harmless sub-sample (gain 1, no fade, silence); their results are
    // never read.
    const int padded = (n + kFirPad - 1) / kFirPad * kFirPad;
    for (int j = n; j < padded; ++j) {
        shG[static_cast<std::size_t>(j)] = 1.0;
        shFd[static_cast<std::size_t>(j)] = 1.0;
        shM[0][static_cast<std::size_t>(j)] = 0.0;
        shM[1][static_cast<std::size_t>(j)] = 0.0;
        shPf[static_cast<std::size_t>(j)] = 0.0;
    }
    double* m[2] = {shM[0].data(), shM[1].data()};
    if (squareTerm) {
        const SquareK sk{preSatC, preSatOn ? &preSat : nullptr};
#if MX4_SHAPE_X86
        if (shapeLanes == 8)
            squareAvx512(sk, shPf.data(), m, nch, padded);
        else if (shapeLanes == 4)
            squareAvx(sk, shPf.data(), m, nch, padded);
        else
#endif
            portable::square<Portable>(sk, shPf.data(), m, nch, padded);
    }
    ShapeK k;
    k.fillNow = fillNow;
    k.fill2 = 2.0 * fillNow;
    k.quadC = quadC;
    k.invNormX = 1.0 / normX;
    k.evenBase = evenBase;
    k.oneMinusEven = 1.0 - evenBase;
    k.invFillSpan = 1.0 / (fillNow - 1.0);
    k.capGrow = consts.capGrow;
    k.normX = normX;
    k.upperX = shape[8] * normX;
    k.lowerX = -shape[9] * normX;
    k.clipGate = clipGate;
    k.clipInvSpan = clipInvSpan;
    for (int i = 0; i < 8; ++i)
        k.s[i] = shape[i];

    double* y[2] = {shY[0].data(), shY[1].data()};
#if MX4_SHAPE_X86
    const int lanes = shapeLanes;
#else
    const int lanes = Portable::N;
#endif
    unsigned char gateOf[kFirChunk * kMaxOs + kFirPad];  // per vector: may reach the clip gate
    unsigned char* gate = clipOn ? gateOf : nullptr;
    const double* g = shG.data();
#if MX4_SHAPE_X86
    if (shapeLanes == 8)
        divideAvx512(k, g, m, y, nch, padded, gate);
    else if (shapeLanes == 4)
        divideAvx(k, g, m, y, nch, padded, gate);
    else
#endif
        portable::divide<Portable>(k, g, m, y, nch, padded, gate);

    // Clip law, blended in below the gate gain (only vectors that may reach it).
    if (clipOn) {
        const PowerOf clipPow(clipExp);
        const OnePlusPow clipLaw(-clipInvN);
        for (int v = 0; v * lanes < n; ++v) {
            if (gate[v] == 0)
                continue;
            for (int j = v * lanes; j < std::min(n, (v + 1) * lanes); ++j) {
                const double gj = shG[static_cast<std::size_t>(j)];
                const double cl = std::min(std::max((clipGate - gj) * clipInvSpan, 0.0), 1.0);
                if (!(cl > 0.0))
                    continue;
                for (int i = 0; i < nch; ++i) {
                    double& yj = y[i][j];
                    const double a = std::fabs(yj) * clipInvT;
                    if (a > 0.001)
                        yj += cl * (yj * clipLaw(clipPow(a)) - yj);
                }
            }
        }
    }

#if MX4_SHAPE_X86
    if (shapeLanes == 8)
        polishAvx512(k, g, shFd.data(), y, nch, padded);
    else if (shapeLanes == 4)
        polishAvx(k, g, shFd.data(), y, nch, padded);
    else
#endif
        portable::polish<Portable>(k, g, shFd.data(), y, nch, padded);
}

}  // namespace mx4
