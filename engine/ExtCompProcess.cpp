// mx4x::ExtComp: block entry, latency-aligned dry path, dry/wet mix, dry gain and the
// gain-reduction tap.
//
// Mix law: output = wet * m + dry * J with J = (1 - m) (a * outCur / outRef + (1 - a) * dryCur),
// m the wet share and a the active (not bypassed) weight. While processing, the dry share
// follows the output knob relative to its default, so the knob moves wet and dry together
// and the dry passes at unity at the default; while bypassed it follows the dry gain (the
// bypass level match). In the track engine the dry signal is the input filtered with the
// base-rate response of the oversampling filters while some wet is in the mix, and fades
// to the plain delayed input at mix 0 and while bypassed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ExtComp.h"
#include "Isa.h"
#include "Ramp.h"

#if MX4_X86
#include <emmintrin.h>
#endif

namespace mx4x {

namespace {

// 20 log10(x) for 1e-6 <= x < 1, for the gain-reduction tap (a float): with x = 2^e m,
// sqrt(1/2) <= m < sqrt(2), ln m = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172, by its
// series to t^11 (relative error below 1e-10; exact sign near 0 dB).
constexpr double kLn2 = 0.69314718055994530942, kDbPerNeper = 8.6858896380650365530;  // 20 / ln 10
inline double gainDb(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double t = (m - 1.0) / (m + 1.0), t2 = t * t;
    const double lnM =
        t * (2.0 + t2 * (2.0 / 3.0 + t2 * (2.0 / 5.0 + t2 * (2.0 / 7.0 + t2 * (2.0 / 9.0 + t2 * (2.0 / 11.0))))));
    return (e * kLn2 + lnM) * kDbPerNeper;
}

// The gain-reduction tap of a gain ratio x: 20 log10(x) for x below 1 (at most 120 dB
// down), else 0.
inline float tapDb(double x) {
    if (!(x < 1.0))
        return 0.0f;
    return static_cast<float>(gainDb(std::max(x, 1e-6)));
}

// tapDb of n ratios, t[j] = tapDb(ratio(j)); ratio(j) may read t[j]. Two at a time in vectors
// where the processor has SSE2: the same operations as gainDb, so the same floats.
template <class Ratio>
void tapDbRun(float* t, int n, Ratio ratio) {
    int j = 0;
#if MX4_X86
    const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), floor = _mm_set1_pd(1e-6);
    const __m128d root2 = _mm_set1_pd(1.4142135623730951);
    const __m128i mantissa = _mm_set1_epi64x(0x000FFFFFFFFFFFFFll), unit = _mm_set1_epi64x(0x3FF0000000000000ll);
    const __m128i field = _mm_set1_epi64x(0x7FF), bias = _mm_set1_epi64x(1023);
    for (; j + 2 <= n; j += 2) {
        const double x0 = ratio(j), x1 = ratio(j + 1);
        const __m128d x = _mm_set_pd(x1, x0);
        const __m128i bits = _mm_castpd_si128(_mm_max_pd(floor, x));  // std::max(x, 1e-6)
        const __m128i e64 = _mm_sub_epi64(_mm_and_si128(_mm_srli_epi64(bits, 52), field), bias);
        __m128d e = _mm_cvtepi32_pd(_mm_shuffle_epi32(e64, _MM_SHUFFLE(3, 3, 2, 0)));
        __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissa), unit));
        const __m128d high = _mm_cmpgt_pd(m, root2);
        m = _mm_or_pd(_mm_and_pd(high, _mm_mul_pd(m, half)), _mm_andnot_pd(high, m));
        e = _mm_add_pd(e, _mm_and_pd(high, one));
        const __m128d tt = _mm_div_pd(_mm_sub_pd(m, one), _mm_add_pd(m, one)), t2 = _mm_mul_pd(tt, tt);
        __m128d s = _mm_add_pd(_mm_set1_pd(2.0 / 9.0), _mm_mul_pd(t2, _mm_set1_pd(2.0 / 11.0)));
        s = _mm_add_pd(_mm_set1_pd(2.0 / 7.0), _mm_mul_pd(t2, s));
        s = _mm_add_pd(_mm_set1_pd(2.0 / 5.0), _mm_mul_pd(t2, s));
        s = _mm_add_pd(_mm_set1_pd(2.0 / 3.0), _mm_mul_pd(t2, s));
        s = _mm_add_pd(_mm_set1_pd(2.0), _mm_mul_pd(t2, s));
        const __m128d lnM = _mm_mul_pd(tt, s);
        const __m128d db = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(e, _mm_set1_pd(kLn2)), lnM), _mm_set1_pd(kDbPerNeper));
        const __m128 f = _mm_cvtpd_ps(_mm_and_pd(_mm_cmplt_pd(x, one), db));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(t + j), _mm_castps_si128(f));
    }
#endif
    for (; j < n; ++j)
        t[j] = tapDb(ratio(j));
}

// Dry-path sanitising: non-finite input becomes 0, the rest is limited to +-1e30.
inline float sanitise(float x) {
    if (!std::isfinite(x))
        return 0.0f;
    return std::min(std::max(x, -1e30f), 1e30f);
}

// Sum over i < n of h[i] * x[i] in double, with four interleaved partial sums.
inline double dotFloat(const double* h, const float* x, int n) {
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        a0 += h[i] * x[i];
        a1 += h[i + 1] * x[i + 1];
        a2 += h[i + 2] * x[i + 2];
        a3 += h[i + 3] * x[i + 3];
    }
    double sum = (a0 + a1) + (a2 + a3);
    for (; i < n; ++i)
        sum += h[i] * x[i];
    return sum;
}

}  // namespace

double ExtComp::wetShare(double mix) {
    if (!(mix >= 0.0))
        return std::isnan(mix) ? 1.0 : 0.0;
    return mix > 1.0 ? 1.0 : mix;
}

void ExtComp::process(float* l, float* r, int n, const float* kL, const float* kR, float* tp) {
    if (l == nullptr) {
        l = r;
        r = nullptr;
    }
    keyL = kL;
    keyR = kR;
    tap = tp;
    running = true;
    if (l == nullptr || n < 1)
        return;
    oneChannel = r == nullptr;

    if (dryL.empty() || blkL.empty()) {
        // Not prepared: silence, and no gain reduction.
        std::fill(l, l + n, 0.0f);
        if (r != nullptr)
            std::fill(r, r + n, 0.0f);
        if (tap != nullptr)
            std::fill(tap, tap + n, 0.0f);
        tap = nullptr;
        return;
    }

    const double mix = wetShare(extParams.mix);
    if (mix != mixTarget) {
        mixTarget = mix;
        mixCount = count50;
        mixStep = (mix - mixCur) / count50;
    }

    const int ringSize = static_cast<int>(dryRingL.size());
    const bool track = trackLen > 0;

    if (mixCur >= 1.0 && mixCount == 0) {
        // Fully wet: keep the dry rings fed, advance the ramps by the block, run the models.
        trackBlend = 1.0;
        if (!track) {
            int idx = dryIdx;
            for (int j = 0; j < n; ++j) {
                dryRingL[static_cast<std::size_t>(idx)] = sanitise(l[j]);
                if (r != nullptr)
                    dryRingR[static_cast<std::size_t>(idx)] = sanitise(r[j]);
                if (++idx == ringSize)
                    idx = 0;
            }
            dryIdx = idx;
        } else {
            int idx = trackIdx;
            for (int j = 0; j < n; ++j) {
                const float sl = sanitise(l[j]);
                trackRingL[static_cast<std::size_t>(idx)] = sl;
                trackRingL[static_cast<std::size_t>(idx + trackLen)] = sl;
                if (r != nullptr) {
                    const float sr = sanitise(r[j]);
                    trackRingR[static_cast<std::size_t>(idx)] = sr;
                    trackRingR[static_cast<std::size_t>(idx + trackLen)] = sr;
                }
                if (++idx == trackLen)
                    idx = 0;
            }
            trackIdx = idx;
        }
        mx4::countedSteps(outCur, outTarget, outStep, outCount, n);
        actCur = mx4::stepToward(actCur, actTarget, actStep, n);
        mx4::countedSteps(dryCur, dryTarget, dryStep, dryCount, n);
        link(l, r, n, 0);
        tap = nullptr;
        return;
    }

    const int cap = static_cast<int>(dryL.size());
    const int lat = latency();
    const int firLen = static_cast<int>(dryFirRev.size());
    int pos = 0;
    while (pos < n) {
        const int m = std::min(n - pos, cap);
        float* cl = l + pos;
        float* cr = r != nullptr ? r + pos : nullptr;

        // Dry signal of the chunk.
        if (!track) {
            int idx = dryIdx;
            for (int j = 0; j < m; ++j) {
                const std::size_t s = static_cast<std::size_t>(idx);
                dryL[static_cast<std::size_t>(j)] = dryRingL[s];
                dryRingL[s] = sanitise(cl[j]);
                if (cr != nullptr) {
                    dryR[static_cast<std::size_t>(j)] = dryRingR[s];
                    dryRingR[s] = sanitise(cr[j]);
                }
                if (++idx == ringSize)
                    idx = 0;
            }
            dryIdx = idx;
        } else {
            int idx = trackIdx;
            for (int j = 0; j < m; ++j) {
                const int v = idx + trackLen;  // newest sample
                for (int ch = 0; ch < (cr != nullptr ? 2 : 1); ++ch) {
                    std::vector<float>& ring = ch == 0 ? trackRingL : trackRingR;
                    const float s = sanitise(ch == 0 ? cl[j] : cr[j]);
                    ring[static_cast<std::size_t>(idx)] = s;
                    ring[static_cast<std::size_t>(v)] = s;
                    const float* newest = ring.data() + v;
                    const double acc = dotFloat(dryFirRev.data(), newest - (firLen - 1), firLen);
                    (ch == 0 ? dryL : dryR)[static_cast<std::size_t>(j)] = static_cast<float>(acc);
                    (ch == 0 ? delayL : delayR)[static_cast<std::size_t>(j)] = newest[-lat];
                }
                if (++idx == trackLen)
                    idx = 0;
            }
            trackIdx = idx;
        }

        // Wet signal.
        link(cl, cr, m, pos);

        // Mix.
        for (int j = 0; j < m; ++j) {
            mx4::countedStep(mixCur, mixTarget, mixStep, mixCount);
            mx4::countedStep(outCur, outTarget, outStep, outCount);
            actCur = mx4::stepToward(actCur, actTarget, actStep);
            mx4::countedStep(dryCur, dryTarget, dryStep, dryCount);
            const double mw = mixCur, a = actCur;
            const double J = (1.0 - mw) * (a * outCur / outRef + (1.0 - a) * dryCur);
            const std::size_t s = static_cast<std::size_t>(j);
            if (!track) {
                cl[j] = static_cast<float>(cl[j] * mw + dryL[s] * J);
                if (cr != nullptr)
                    cr[j] = static_cast<float>(cr[j] * mw + dryR[s] * J);
            } else {
                trackBlend = mx4::stepToward(trackBlend, (mw > 0.0 || mixTarget > 0.0) ? 1.0 : 0.0, actStep);
                const double b = trackBlend * a;
                cl[j] = static_cast<float>(cl[j] * mw + (b * dryL[s] + (1.0 - b) * delayL[s]) * J);
                if (cr != nullptr)
                    cr[j] = static_cast<float>(cr[j] * mw + (b * dryR[s] + (1.0 - b) * delayR[s]) * J);
            }
        }
        pos += m;
    }
    tap = nullptr;
}

void ExtComp::setDryGain(double g) {
    const int len = dryRampLen();
    XfComp* xs[3] = {&linked, &left, &right};
    for (XfComp* x : xs) {
        mx4::Comp* cs[2] = {&x->live, &x->prev};
        for (mx4::Comp* c : cs) {
            if (g == c->dryTarget)
                continue;
            c->dryTarget = g;
            if (!c->running) {
                c->dryGain = g;
                c->dryCount = 0;
            } else {
                c->dryCount = len;
                c->dryStep = (g - c->dryGain) / len;
            }
        }
    }
    if (g != dryTarget) {
        dryTarget = g;
        if (!running) {
            dryCur = g;
            dryCount = 0;
        } else {
            dryCount = len;
            dryStep = (g - dryCur) / len;
        }
    }
}

void ExtComp::tapDone(int offset, int n, bool isLinked, bool sides) {
    linked.trace = nullptr;
    left.trace = nullptr;
    right.trace = nullptr;
    if (tap == nullptr || n < 1)
        return;
    float* t = tap + offset;

    auto idleGain = [](const mx4::Comp& c) {
        double g = 1.0, slope = 0.0;
        c.law(c.idleV, g, slope);
        return g;
    };
    const double gI = idleGain(linked.live);

    if (sides && static_cast<int>(tapL.size()) >= n) {
        const double gL = idleGain(left.live), gR = idleGain(right.live);
        const bool useLinked = isLinked && linkPos >= 0.5;
        tapDbRun(t, n, [&](int j) {
            const std::size_t s = static_cast<std::size_t>(j);
            return useLinked ? t[j] / gI : std::min(tapL[s] / gL, tapR[s] / gR);
        });
        return;
    }
    if (isLinked && sides) {
        const bool useLinked = linkPos >= 0.5;
        tapDbRun(t, n, [&](int j) { return useLinked ? t[j] / gI : 1.0; });
    } else if (isLinked) {
        tapDbRun(t, n, [&](int j) { return t[j] / gI; });
    } else {
        std::fill(t, t + n, 0.0f);
    }
}

}  // namespace mx4x
