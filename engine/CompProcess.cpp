// mx4::Comp::process: the per-sample gain-cell model.
//
// Each base-rate sample is high-passed and scaled by the input gain, interpolated to the
// oversampled rate, run through the feedback gain element (attack solved per sub-sample,
// exponential release, slow memory states, fitted shaper), decimated, high-passed, scaled by
// the output gain, given the optional HF make-up shelf and finally blended with the
// latency-aligned dry signal for the soft bypass. A block runs in chunks, each in passes (see
// chunkIn); Comp::processPair runs two models' passes side by side.
#include <algorithm>
#include <cmath>

#include "Comp.h"
#include "Denormals.h"
#include "Isa.h"
#include "Powers.h"
#include "Ramp.h"

namespace mx4 {

namespace {

inline double finiteOrZero(float x) {
    const double d = x;
    return std::isfinite(d) ? d : 0.0;
}

// lo..hi; a NaN stays NaN. Written with min/max so that it compiles without branches.
inline double clampTo(double x, double lo, double hi) {
    return std::min(std::max(x, lo), hi);
}

// Full-wave rectifier with asymmetry: positive half scaled by (1 + asym), negative by (1 - asym).
// Written as the larger of the two products, which is the same value for any finite s and asym
// (a zero keeps its sign: the first product wins a tie), so that the signal's zero crossings
// cost no branch.
inline double rectify(double s, double asym) {
    return std::max(s * (1.0 + asym), -s * (1.0 - asym));
}

// Make-up depth in dB of the HF shelf for a delayed gain reduction n dB (> 0).
inline double hfDepthDb(double n) {
    const int last = Comp::kHfDepthPoints - 1;
    if (n >= Comp::hfDepthG[last])
        return Comp::hfDepthD[last];
    int t = 1;
    while (t < last && n > Comp::hfDepthG[t])
        ++t;
    const double g0 = Comp::hfDepthG[t - 1], g1 = Comp::hfDepthG[t];
    const double d0 = Comp::hfDepthD[t - 1], d1 = Comp::hfDepthD[t];
    return d0 + (n - g0) / (g1 - g0) * (d1 - d0);
}

// Table position of a voltage, clamped as law() clamps it.
inline void tablePos(double tabMin, double tabInvStep, double v, int& entry, double& frac) {
    const double u = (v - tabMin) * tabInvStep;
    if (!(u > 0.0)) {
        entry = 0;
        frac = 0.0;
    } else if (u < 4094.999) {
        entry = static_cast<int>(u);
        frac = u - entry;
    } else {
        entry = Comp::kTableSize - 2;
        frac = 4094.999 - 4094.0;
    }
}

// The all-buttons drive power at the tuned exponent: its tables are built once, when the
// library loads.
const FixedPow kDrivePow(Consts().zPowAll);

}  // namespace

// Block constants and the per-sample values that one chunk's passes hand to each other.
struct Comp::Blk {
    float* io[2];
    double activeTarget, a5, a50;
    bool keyOn, hfOn;
    int nk;
    double gIdle;
    int osLen, dryLen, hfBack;
    double osGain;
    const FixedPow* zPow;  // d^zPowAll of the all-buttons drive (null: pow)
    // Reciprocals of per-block constants, so the per-sub-sample path multiplies.
    double thrB, invFillSpan, invR, invW, rhoElem, rhoShare;
    double relZc, relWc;        // next release coefficient (modes 0-3): kRz (1 - zRate), kRz zRate zDrive
    double rectZero;            // the absent second channel's rectifier
    double tabMin, tabInvStep;  // table position of a voltage
    int stride, hist;
    // Chunk values: ramps, aligned dry samples and HF amounts per sample.
    double kbC[kFirChunk], hfC[kFirChunk], outC[kFirChunk], actC[kFirChunk], hC[kFirChunk];
    float dryC[2][kFirChunk];
    int ringPos0 = 0, osPos0 = 0, rp = 0, j0 = 0;
};

void Comp::process(float* left, float* right, int count) {
    running = true;
    if (left == nullptr) {
        left = right;
        right = nullptr;
    }
    if (count <= 0 || left == nullptr)
        return;

    if (ringLen < 1) {
        // Not prepared (or the sample rate was refused): silence, no ring is touched.
        std::fill(left, left + count, 0.0f);
        if (right != nullptr)
            std::fill(right, right + count, 0.0f);
        if (trace != nullptr)
            std::fill(trace, trace + count, static_cast<float>(gainNow));
        return;
    }

    // The per-sample model is compiled once per channel count, so that a one-channel cell
    // carries no second-channel work and no per-sample test of the channel count.
    if (right != nullptr)
        runBlock<2>(left, right, count);
    else
        runBlock<1>(left, nullptr, count);
}

template <int NCH>
void Comp::blockStart(Blk& b, float* left, float* right) {
    constexpr int nch = NCH;
    b.io[0] = left;
    b.io[1] = right;
    b.activeTarget = params.active ? 1.0 : 0.0;
    b.a5 = 1.0 / (0.005 * fs);
    b.a50 = 1.0 / (0.05 * fs);
    b.keyOn = keyBlend > 0.0 || keyTarget > 0.0;
    b.nk = nch;
    if (nch == 1 && key.ext)
        b.nk = (keyR != nullptr && keyR != keyL) ? 2 : 1;
    b.hfOn = hfBlend > 0.0 || hfTarget > 0.0;
    b.gIdle = 1.0;
    if (b.hfOn) {
        double slopeIdle = 0.0;
        law(idleV, b.gIdle, slopeIdle);
    }
    b.osLen = os * ringLen;
    b.dryLen = static_cast<int>(dryRing[0].size());
    b.hfBack = latency / 2;
    b.osGain = static_cast<double>(os);
    b.zPow = consts.zPowAll == kDrivePow.exponent() ? &kDrivePow : nullptr;
    b.thrB = 1.0 / thrInvB;
    b.invFillSpan = 1.0 / (fillNow - 1.0);
    b.invR = 1.0 / modeVt;
    b.invW = 1.0 / elemW;
    b.rhoElem = elemW / modeVt;
    b.rhoShare = b.rhoElem / (b.rhoElem + 1.0);
    b.relZc = consts.kRz * (1.0 - zRate);
    b.relWc = consts.kRz * zRate * zDrive;
    b.rectZero = rectify(0.0, modeAsym);
    b.tabMin = vMin;
    b.tabInvStep = 1.0 / vStep;
    b.stride = kFirChunk + kFirPad;
    b.hist = upLen - 1;
}

// The block runs in chunks of at most kFirChunk samples, each in five passes: the input side
// of every sample (ramps, input and key filters, dry ring), the interpolation of the whole
// chunk, the gain cell sample by sample, the output shaper and the decimation of the whole
// chunk, and the output side (output filter, gain, HF make-up, soft-bypass blend). Only the
// cell carries state from sample to sample through the model; the FIRs see the signal history
// through the rings, which every pass keeps as the plain per-sample order would.
template <int NCH>
void Comp::chunkIn(Blk& b, int j0, int len, const Comp* twin, const Blk* twinBlk) {
    constexpr int nch = NCH;
    b.j0 = j0;
    // Input side: ramps, dry ring, input and key filters into the rings and the chunk
    // buffers (history first, from the rings as they stand before the chunk).
    loadHistory(mainRing, firIn, nch);
    double* const inRows[2] = {alignedRows(firIn[0]), alignedRows(firIn[1])};
    double* const keyRows[2] = {alignedRows(firKeyIn[0]), alignedRows(firKeyIn[1])};
    if (b.keyOn)
        loadHistory(keyRing, firKeyIn, b.nk);
    b.ringPos0 = ringPos;
    for (int jj = 0; jj < len; ++jj) {
        const int j = j0 + jj;
        // 1. Ramps.
        if (b.keyOn)
            keyBlend = stepToward(keyBlend, keyTarget, b.a50);
        countedStep(dryGain, dryTarget, dryStep, dryCount);
        if (b.hfOn)
            hfBlend = stepToward(hfBlend, hfTarget, b.a50);
        countedStep(inGain, inTarget, inStep, inCount);
        countedStep(outGain, outTarget, outStep, outCount);
        activeRamp = stepToward(activeRamp, b.activeTarget, b.a5);
        b.kbC[jj] = keyBlend;
        b.hfC[jj] = hfBlend;
        b.outC[jj] = outGain;
        b.actC[jj] = activeRamp;

        // 2. Input; the aligned dry sample is read before this sample is written (the
        // latency is at least 1 and below the dry ring's length, so they never meet).
        int di = dryPos - latency;
        if (di < 0)
            di += b.dryLen;
        double x[2] = {0.0, 0.0};
        for (int i = 0; i < nch; ++i) {
            float d = dryRing[i][di];
            if (dryGain != 1.0)
                d = static_cast<float>(d * dryGain);
            b.dryC[i][jj] = d;
            x[i] = finiteOrZero(b.io[i][j]);
            dryRing[i][dryPos] = static_cast<float>(x[i]);
            const double u = hpIn[i].step(x[i]) * inGain;
            flushTiny(hpIn[i].z1);
            flushTiny(hpIn[i].z2);
            mainRing[i][ringPos] = u;
            mainRing[i][ringPos + ringLen] = u;
            inRows[i][b.hist + jj] = u;
        }

        // 3. Key.
        if (b.keyOn) {
            for (int i = 0; i < b.nk; ++i) {
                double k;
                if (key.ext) {
                    const float* src = i == 0 ? keyL : (keyR != nullptr ? keyR : keyL);
                    k = src != nullptr ? finiteOrZero(src[j]) : 0.0;
                } else {
                    k = x[i];
                }
                if (key.scHz > 0.0) {
                    k = keyHp[i].step(k);
                    flushTiny(keyHp[i].x1);
                    flushTiny(keyHp[i].y1);
                }
                if (key.punch) {
                    for (int s = 0; s < 3; ++s) {
                        FirstOrder& f = punchShelf[3 * i + s];
                        k = f.step(k);
                        flushTiny(f.x1);
                        flushTiny(f.y1);
                    }
                    k *= kPunchGain;
                }
                k = hpKey[i].step(k) * inGain * keyGain;
                flushTiny(hpKey[i].z1);
                flushTiny(hpKey[i].z2);
                keyRing[i][ringPos] = k;
                keyRing[i][ringPos + ringLen] = k;
                keyRows[i][b.hist + jj] = k;
            }
        }
        ringPos = ringPos + 1 == ringLen ? 0 : ringPos + 1;
        dryPos = dryPos + 1 == b.dryLen ? 0 : dryPos + 1;
    }

    // 4. Interpolate the chunk (or take a twin's identical interpolation: during a ratio
    // crossfade both models usually see the same input).
    if (twin != nullptr && sameUpInput(*twin, firIn, twin->firIn, nch, len))
        copyUp(twin->firUp, firUp, nch, len);
    else
        upChunk(firIn, firUp, nch, len);
    if (b.keyOn) {
        if (twin != nullptr && twinBlk->keyOn && twinBlk->nk == b.nk
            && sameUpInput(*twin, firKeyIn, twin->firKeyIn, b.nk, len))
            copyUp(twin->firKeyUp, firKeyUp, b.nk, len);
        else
            upChunk(firKeyIn, firKeyUp, b.nk, len);
    }

    // The cell's pass writes the new sub-samples after the phase history, which the chunk
    // before left in place (chunkOut), unless something else moved osPos or wrote osRing
    // since: then it comes from osRing.
    loadPhases(nch);
    b.osPos0 = osPos;
    b.rp = b.ringPos0;
}

// 5. One cell step (sub-sample r of chunk sample jj): the state recursion. The output
// shaper, which feeds nothing back, runs afterwards over the whole chunk.
template <int NCH, int MODE>
[[gnu::always_inline]] inline void Comp::cellSub(const Blk& blk, Hot& hot, int jj, int r) {
    constexpr int nch = NCH;
    constexpr bool all = (MODE & kCellAll) != 0;  // the all-buttons law (allMode, fixed for the block)
    constexpr bool keyPath = (MODE & kCellKey) != 0;
    const Consts& c = consts;
    double& vcL = hot.vc;
    double& zL = hot.z;
    double& s1L = hot.s1;
    double& s2L = hot.s2;
    double& slowXL = hot.slowX;
    double& peakL = hot.peak;
    double& gNow = hot.g;
    int& eNext = hot.eNext;
    double& fNext = hot.fNext;

    const double kb = keyPath ? blk.kbC[jj] : 0.0;
    const double* upM0 = firUp[0].data() + jj;
    const double* upM1 = nch == 2 ? firUp[1].data() + jj : upM0;
    const double* upK0 = keyPath && blk.keyOn ? firKeyUp[0].data() + jj : upM0;
    const double* upK1 = keyPath && blk.keyOn && blk.nk > 1 ? firKeyUp[1].data() + jj : upK0;
    const int k0 = jj * os;
    const double m0 = upM0[r * blk.stride] * blk.osGain;
    const double m1 = nch == 2 ? upM1[r * blk.stride] * blk.osGain : 0.0;

    // Rectifier and detector.
    const double asym = modeAsym;
    const double r1 = nch == 2 ? rectify(m1, asym) : blk.rectZero;
    const double dMain = detGain * std::max(rectify(m0, asym), r1);
    double det = dMain;
    if (kb > 0.0) {
        const double k0 = upK0[r * blk.stride] * blk.osGain;
        const double k1 = blk.nk > 1 ? upK1[r * blk.stride] * blk.osGain : 0.0;
        const double dKey = detGain * std::max(rectify(k0, asym), rectify(k1, asym));
        det = kb >= 1.0 ? dKey : dMain + kb * (dKey - dMain);
    }

    // Law at the present voltage.
    // The table position left by the previous sub-sample is that of the same voltage
    // (same state, same expression) unless a rail clamp or a flush intervened.
    const double P = zL == 0.0 ? 1.0 : 1.0 / (1.0 + zFeed * zL);
    // The gain there is then the one the previous sub-sample left (the same interpolation).
    int e0 = eNext;
    double f0 = fNext;
    double g0 = gNow;
    if (e0 < 0) {
        tablePos(blk.tabMin, blk.tabInvStep, idleV + vcL + zInV * zL, e0, f0);
        const double ga = gainTab[e0], gb = gainTab[e0 + 1];
        g0 = ga + f0 * (gb - ga);
    }
    const double pf = preFadeTab[e0] + f0 * (double(preFadeTab[e0 + 1]) - preFadeTab[e0]);

    // Square term with pre-saturation. Only the all-buttons slow memory reads it; otherwise
    // the shaper forms it from the pre-fade, in vectors over the chunk.
    double mp[2] = {m0, m1};
    if (all) {
        const double a3 = pf * preSatC;
        for (int i = 0; i < nch; ++i) {
            const double m = mp[i];
            const double f = preSatOn ? preSat(m) : 1.0;
            mp[i] = m + f * a3 * (m * m);
        }
    } else {
        shPf[k0 + r] = pf;
    }

    // Feedback detector and peak follower.
    const double fb = det * g0;
    if (pkRiseC >= 1.0) {
        peakL = std::max(peakL * (1.0 - pkFallC), fb);
    } else {
        peakL += (fb - peakL) * (fb > peakL ? pkRiseC : pkFallC);
    }

    // Drive above the threshold.
    const double vt = tableIdle + kapV * (idleV + vcL - tableIdle);
    double hd = (fb - P * (thrA + vt * blk.thrB)) * thrInvB;
    double slopeA = 0.0;  // slope of the law where the attack starts; formed only when it runs
    bool attack = true;
    bool slopeHere = true;  // slopeA is that of the present voltage (not the knee's)

    // Gap term of the all-buttons mode below its knee.
    if (all && gapRate > 0.0 && idleV + vcL < tableIdle) {
        const double q = clampTo((fillNow - g0) * blk.invFillSpan, 0.0, 1.0);
        const double gapThr = (c.gapT + q * (c.gapT2 - c.gapT)) * P / (1.0 + c.zGapAll * zFeed * zL);
        vcL += gapRate * std::max(peakL - gapThr, 0.0);
        if (idleV + vcL <= tableIdle) {
            attack = false;
        } else {
            vcL = tableIdle - idleV;
            double g1, slope1;
            law(tableIdle + zInV * zL, g1, slope1);
            hd = (det * g1 - P * (thrA + tableIdle * blk.thrB)) * thrInvB;
            slopeA = slope1;
            slopeHere = false;
        }
    }

    // Attack element: ap = W (e^((hd - ap) / R) - 1) by three Newton steps.
    if (attack && hd > 0.0) {
        const double R = modeVt, W = elemW, rho = blk.rhoElem;
        if (slopeHere)
            slopeA = (double(gainTab[e0 + 1]) - gainTab[e0]) * blk.tabInvStep;
        double ap = hd > 4.0 * R ? std::max(hd - R * std::log(hd * blk.invW + 1.0), 0.0) : hd * blk.rhoShare;
        double e = 1.0;
        for (int it = 0; it < 3; ++it) {
            e = std::exp(std::min((hd - ap) * blk.invR, 40.0));
            ap = std::max(0.0, ap - (ap - (e - 1.0) * W) / (rho * e + 1.0));
        }
        const double kappa = rho * e / (rho * e + 1.0);
        const double beta = 1.0 / (1.0 + rInv * ap);
        vcL += ap * attackRate * beta
               / (1.0 + (kapV * P - det * thrInvB * std::min(0.0, slopeA)) * kappa * beta * beta * attackRate);
    }

    // Rail.
    if (idleV + vcL + zInV * zL > rail)
        vcL = rail - idleV - zInV * zL;

    // Release and slow coupling.
    double rel = hot.rel;
    if (all) {
        const double b = 1.0 + c.kRsAll * zFeed * zL + c.kRzAll * s2L;
        rel = b == 1.0 ? releaseCoef : releaseCoef / b;
    }
    vcL = vcL - rel * vcL - xRate * (vcL - slowXL);
    if (xRate > 0.0)
        slowXL += yRate * (vcL - slowXL);

    // Slow memory.
    const double w = std::max(idleV + vcL - tableIdle, 0.0);
    if (all) {
        const double pk = std::max(std::fabs(mp[0]), std::fabs(mp[1]));
        const double d = std::max(pk - c.zThrAll, 0.0) / c.zSatAll;
        const double a = d > 0.0 ? (blk.zPow != nullptr ? (*blk.zPow)(d) : std::pow(d, c.zPowAll)) : 0.0;
        s1L += (a - s1L) * (a > s1L ? s1RiseC : s1FallC);
        const double Y = s1L / (s1L + 1.0);
        zL += (Y - zL) * (Y > zL ? zUpC : zDnC);
        const double w2 = w / (c.zrSatAll + w);
        s2L += (w2 - s2L) * (w2 > s2L ? s2RiseC : s2FallC);
    } else {
        const double target = w == 0.0 ? 0.0 : (zSatInv != 0.0 ? w * zDrive / (w * zSatInv + 1.0) : w * zDrive);
        // The next release coefficient releaseCoef / (1 + kRz z') with z' = z + (target -
        // z) zRate, over the target's denominator: one division from w instead of two in
        // series (target, then the coefficient).
        const double dz = w * zSatInv + 1.0;
        hot.rel = releaseCoef * dz / ((1.0 + blk.relZc * zL) * dz + blk.relWc * w);
        zL += (target - zL) * zRate;
    }

    // Final voltage and gain.
    double v = idleV + vcL + zInV * zL;
    int e1;
    double f1;
    if (v > rail) {
        vcL = rail - idleV - zInV * zL;
        v = rail;
        tablePos(blk.tabMin, blk.tabInvStep, v, e1, f1);
        eNext = -1;
    } else {
        tablePos(blk.tabMin, blk.tabInvStep, v, e1, f1);
        eNext = e1;
        fNext = f1;
    }
    const double g = gainTab[e1] + f1 * (double(gainTab[e1 + 1]) - gainTab[e1]);
    const double fd = fadeTab[e1] + f1 * (double(fadeTab[e1 + 1]) - fadeTab[e1]);
    gNow = g;
    shG[k0 + r] = g;
    shFd[k0 + r] = fd;
    shM[0][k0 + r] = mp[0];
    if (nch == 2)
        shM[1][k0 + r] = mp[1];
}

// 6.-7. After the last sub-step of chunk sample jj: tiny states, trace, HF make-up amount.
template <int NCH>
[[gnu::always_inline]] inline void Comp::cellEnd(Blk& blk, Hot& hot, int jj) {
    double& vcL = hot.vc;
    double& zL = hot.z;
    int& eNext = hot.eNext;
    const double gNow = hot.g;
    osPos += os;
    if (osPos >= blk.osLen)
        osPos -= blk.osLen;
    if (vcL != 0.0 && std::fabs(vcL) < kTinyState) {
        vcL = 0.0;
        eNext = -1;
    }
    if (zL != 0.0 && std::fabs(zL) < kTinyState) {
        zL = 0.0;
        eNext = -1;
        hot.rel = releaseCoef;
    }
    flushTiny(hot.s1);
    flushTiny(hot.s2);
    flushTiny(hot.slowX);
    flushTiny(hot.peak);

    // 6. Trace.
    if (trace != nullptr)
        trace[blk.j0 + jj] = static_cast<float>(gNow);

    // 7. HF make-up amount from the reduction half a latency ago.
    double h = 0.0;
    if (blk.hfOn) {
        const double ratio = gNow / blk.gIdle;
        const double grDb = ratio > 1e-12 ? std::max(0.0, -20.0 * std::log10(ratio)) : 240.0;
        hfHist[blk.rp] = grDb;
        int back = blk.rp - blk.hfBack;
        if (back < 0)
            back += ringLen;
        const double n = hfHist[back];
        if (n > 0.0)
            h = blk.hfC[jj] * (std::pow(10.0, hfDepthDb(n) / 20.0) - 1.0);
    }
    blk.hC[jj] = h;
    blk.rp = blk.rp + 1 == ringLen ? 0 : blk.rp + 1;
}

template <int NCH>
void Comp::chunkOut(Blk& b, int j0, int len) {
    constexpr int nch = NCH;
    // Output shaper over the chunk's sub-samples, into osRing and the phase streams.
    shapeChunk(nch, len * os, !allMode);
    const int subs = len * os;
    for (int i = 0; i < nch; ++i) {
        const double* out = shY[i].data();
        double* ring = osRing[i].data();
        for (int done = 0, at = b.osPos0; done < subs; at = 0) {
            const int run = std::min(subs - done, b.osLen - at);
            std::copy(out + done, out + done + run, ring + at);
            std::copy(out + done, out + done + run, ring + at + b.osLen);
            done += run;
        }
        double* ph = phaseRows(i) + upLen;
        if (os == 4) {
            // The common factor with its stride known, so that the copy runs in vectors.
            double *r0 = ph, *r1 = ph + firPhaseLen, *r2 = ph + 2 * firPhaseLen, *r3 = ph + 3 * firPhaseLen;
            for (int jj = 0; jj < len; ++jj) {
                const double* o = out + 4 * jj;
                r0[jj] = o[0];
                r1[jj] = o[1];
                r2[jj] = o[2];
                r3[jj] = o[3];
            }
        } else {
            for (int r = 0; r < os; ++r) {
                double* row = ph + r * firPhaseLen;
                for (int jj = 0; jj < len; ++jj)
                    row[jj] = out[jj * os + r];
            }
        }
    }

    // 8. Decimate the chunk, then keep the last upLen periods of each phase stream as the
    // history of the block's next chunk.
    downChunk(nch, len);
    for (int i = 0; i < nch; ++i) {
        for (int r = 0; r < os; ++r) {
            double* row = phaseRows(i) + r * firPhaseLen;
            std::copy(row + len, row + len + upLen, row);
        }
        phaseAt[i] = osPos;
    }
    if (nch == 1)
        phaseAt[1] = -1;  // osPos moved on without it

    // 9. Output side: output filters and the soft-bypass blend. The channels' filter
    // recursions run side by side, sample by sample.
    for (int jj = 0; jj < len; ++jj) {
        for (int i = 0; i < nch; ++i) {
            Biquad& hp = hpOut[i];
            FirstOrder& hf = hfHp[i];
            const double* y = firDown[i].data();
            float* dst = b.io[i] + j0;
            double o = hp.step(y[jj]) * b.outC[jj];
            flushTiny(hp.z1);
            flushTiny(hp.z2);
            if (b.hfOn) {
                o += hf.step(o) * b.hC[jj];
                flushTiny(hf.x1);
                flushTiny(hf.y1);
            }
            const double active = b.actC[jj];
            const float d = b.dryC[i][jj];
            double out;
            if (active >= 1.0)
                out = o;
            else if (active <= 0.0)
                out = d;
            else
                out = o * active + d * (1.0 - active);
            dst[jj] = static_cast<float>(out);
        }
    }
}

Comp::Hot Comp::hotStart() const {
    double rel = releaseCoef;
    if (!allMode && z != 0.0) {
        if (z == relZ && releaseCoef == relCoef)
            rel = relNext;
        else
            rel = releaseCoef / (1.0 + consts.kRz * z);
    }
    return Hot{vc, z, s1, s2, slowX, peak, gainNow, -1, 0.0, rel};
}

void Comp::blockEnd(const Hot& h) {
    relNext = h.rel;
    relZ = allMode ? std::numeric_limits<double>::quiet_NaN() : h.z;
    relCoef = releaseCoef;
    vc = h.vc;
    z = h.z;
    s1 = h.s1;
    s2 = h.s2;
    slowX = h.slowX;
    peak = h.peak;
    gainNow = h.g;

    // A state that has run away (non-finite) restarts the model from silence.
    const double sum = vc + z + s1 + s2 + slowX + peak + hpIn[0].z1 + hpIn[0].z2 + hpIn[1].z1 + hpIn[1].z2 + hpOut[0].z1
                       + hpOut[0].z2 + hpOut[1].z1 + hpOut[1].z2;
    if (!std::isfinite(sum))
        reset();
}

template <int NCH>
void Comp::runBlock(float* left, float* right, int count) {
    Blk b;
    blockStart<NCH>(b, left, right);
    // Hot model state in locals (ring stores could otherwise alias the members).
    Hot h = hotStart();
    for (int j0 = 0; j0 < count; j0 += kFirChunk) {
        const int len = std::min(kFirChunk, count - j0);
        chunkIn<NCH>(b, j0, len);
        switch (cellMode(b)) {
            case 0: cellRun<NCH, 0>(b, h, len); break;
            case kCellAll: cellRun<NCH, kCellAll>(b, h, len); break;
            case kCellKey: cellRun<NCH, kCellKey>(b, h, len); break;
            default: cellRun<NCH, kCellAll | kCellKey>(b, h, len); break;
        }
        chunkOut<NCH>(b, j0, len);
    }
    blockEnd(h);
}

int Comp::cellMode(const Blk& b) const {
    return (allMode ? kCellAll : 0) | (b.keyOn ? kCellKey : 0);
}

#if MX4_X86
#define MX4_CELL_X86 1
// The cell loops compiled for AVX2 and for AVX-512F: the same scalar arithmetic (the engine
// is built without contraction, so no fused multiply-add appears), in three-operand
// encodings and, with AVX-512F, with twice the registers.
struct CellCode {
    template <int NCH, int MODE>
    __attribute__((target("avx2"))) static void avx2(Comp& c, Comp::Blk& b, Comp::Hot& h, int len) {
        c.cellLoop<NCH, MODE>(b, h, len);
    }
    template <int NCH, int MODE>
    __attribute__((target("avx512f"))) static void avx512(Comp& c, Comp::Blk& b, Comp::Hot& h, int len) {
        c.cellLoop<NCH, MODE>(b, h, len);
    }
    template <int NCH, int MA, int MB>
    __attribute__((target("avx2"))) static void pairAvx2(Comp& a, Comp::Blk& ba, Comp::Hot& ha, Comp& b, Comp::Blk& bb,
                                                         Comp::Hot& hb, int len) {
        Comp::cellPairLoop<NCH, MA, MB>(a, ba, ha, b, bb, hb, len);
    }
    template <int NCH, int MA, int MB>
    __attribute__((target("avx512f"))) static void pairAvx512(Comp& a, Comp::Blk& ba, Comp::Hot& ha, Comp& b,
                                                              Comp::Blk& bb, Comp::Hot& hb, int len) {
        Comp::cellPairLoop<NCH, MA, MB>(a, ba, ha, b, bb, hb, len);
    }
};
#endif

// The cells of one chunk, compiled once per mode set so that the sub-step carries no code
// (and no registers) for paths the block cannot take, and once per instruction set.
template <int NCH, int MODE>
void Comp::cellRun(Blk& b, Hot& hot, int len) {
#if MX4_CELL_X86
    if (cellIsa == 8)
        return CellCode::avx512<NCH, MODE>(*this, b, hot, len);
    if (cellIsa == 4)
        return CellCode::avx2<NCH, MODE>(*this, b, hot, len);
#endif
    cellLoop<NCH, MODE>(b, hot, len);
}

template <int NCH, int MA, int MB>
void Comp::cellPairRun(Comp& a, Blk& ba, Hot& hotA, Comp& b, Blk& bb, Hot& hotB, int len) {
#if MX4_CELL_X86
    if (a.cellIsa == 8 && b.cellIsa == 8)
        return CellCode::pairAvx512<NCH, MA, MB>(a, ba, hotA, b, bb, hotB, len);
    if (a.cellIsa >= 4 && b.cellIsa >= 4)
        return CellCode::pairAvx2<NCH, MA, MB>(a, ba, hotA, b, bb, hotB, len);
#endif
    cellPairLoop<NCH, MA, MB>(a, ba, hotA, b, bb, hotB, len);
}

template <int NCH, int MODE>
[[gnu::always_inline]] inline void Comp::cellLoop(Blk& b, Hot& hot, int len) {
    // The state in a local whose address never leaves this function, so that it can stay in
    // registers: stores to the chunk buffers cannot alias it.
    Hot h = hot;
    for (int jj = 0; jj < len; ++jj) {
        for (int r = 0; r < os; ++r)
            cellSub<NCH, MODE>(b, h, jj, r);
        cellEnd<NCH>(b, h, jj);
    }
    hot = h;
}

template <int NCH, int MA, int MB>
[[gnu::always_inline]] inline void Comp::cellPairLoop(Comp& a, Blk& ba, Hot& hotA, Comp& b, Blk& bb, Hot& hotB,
                                                      int len) {
    Hot ha = hotA, hb = hotB;  // locals, as in cellLoop
    const int os = a.os;
    for (int jj = 0; jj < len; ++jj) {
        for (int r = 0; r < os; ++r) {
            a.cellSub<NCH, MA>(ba, ha, jj, r);
            b.cellSub<NCH, MB>(bb, hb, jj, r);
        }
        a.cellEnd<NCH>(ba, ha, jj);
        b.cellEnd<NCH>(bb, hb, jj);
    }
    hotA = ha;
    hotB = hb;
}

void Comp::processPair(Comp& a, float* aLeft, float* aRight, Comp& b, float* bLeft, float* bRight, int count) {
    if (aLeft == nullptr) {
        aLeft = aRight;
        aRight = nullptr;
    }
    if (bLeft == nullptr) {
        bLeft = bRight;
        bRight = nullptr;
    }
    const bool lockstep = &a != &b && count > 0 && aLeft != nullptr && bLeft != nullptr && a.ringLen >= 1
                          && b.ringLen >= 1 && a.os == b.os && (aRight == nullptr) == (bRight == nullptr);
    if (!lockstep) {
        a.process(aLeft, aRight, count);
        b.process(bLeft, bRight, count);
        return;
    }
    a.running = true;
    b.running = true;
    if (aRight != nullptr)
        runPair<2>(a, aLeft, aRight, b, bLeft, bRight, count);
    else
        runPair<1>(a, aLeft, nullptr, b, bLeft, nullptr, count);
}

// Two models chunk by chunk, their cells sub-sample by sub-sample: the two serial state
// recursions interleave, so that one's latency hides the other's. Each model does exactly
// the arithmetic of its own runBlock.
template <int NCH>
void Comp::runPair(Comp& a, float* aLeft, float* aRight, Comp& b, float* bLeft, float* bRight, int count) {
    Blk ba, bb;
    a.blockStart<NCH>(ba, aLeft, aRight);
    b.blockStart<NCH>(bb, bLeft, bRight);
    Hot ha = a.hotStart();
    Hot hb = b.hotStart();
    for (int j0 = 0; j0 < count; j0 += kFirChunk) {
        const int len = std::min(kFirChunk, count - j0);
        a.chunkIn<NCH>(ba, j0, len);
        b.chunkIn<NCH>(bb, j0, len, &a, &ba);
        // Pairs specialise on the mode only; the key path stays compiled in (tested per block).
        const int modes = (a.allMode ? 1 : 0) | (b.allMode ? 2 : 0);
        constexpr int K = kCellKey, KA = kCellKey | kCellAll;
        switch (modes) {
            case 0: cellPairRun<NCH, K, K>(a, ba, ha, b, bb, hb, len); break;
            case 1: cellPairRun<NCH, KA, K>(a, ba, ha, b, bb, hb, len); break;
            case 2: cellPairRun<NCH, K, KA>(a, ba, ha, b, bb, hb, len); break;
            default: cellPairRun<NCH, KA, KA>(a, ba, ha, b, bb, hb, len); break;
        }
        a.chunkOut<NCH>(ba, j0, len);
        b.chunkOut<NCH>(bb, j0, len);
    }
    a.blockEnd(ha);
    b.blockEnd(hb);
}

}  // namespace mx4
