// mx4::Comp: one physically modelled, oversampled compressor cell for one or two channels.
//
// Life cycle (all on one thread at a time):
//   Comp()          defaults, tuning constants; NOT ready to process (ringLen == 0).
//   prepare(fs)     message thread only; the one place that allocates. Chooses the
//                   oversampling factor, designs the FIR kernel, sizes every ring, computes
//                   the fixed filters and the gain-law tables, applies `params` and resets.
//                   A sample rate that is not finite and positive is refused: the model is
//                   left unprepared (ringLen 0, empty rings).
//   setParams/setKey  between blocks (audio thread) or from prepare; never allocate.
//   process         audio thread; in place. With ringLen == 0 (never prepared, or a refused
//                   rate) process must write silence and touch no ring.
//   reset           clears signal and model state, keeps coefficients.
//
// Ring layout: mainRing, keyRing (ringLen per half) and osRing (os * ringLen per half) are
// written twice per sample, at p and at p + half length, so the newest half-length samples
// can be read backwards from p + half length without wrapping. dryRing and hfHist are plain
// rings read with a wrap.
//
// The data members are public on purpose: the ratio crossfade, the stereo engine and the
// processor's engine switch read and copy them directly. Copying a whole Comp is not allowed
// (the table pointers would point into the source); hand-overs copy members explicitly.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "Consts.h"
#include "Filters.h"
#include "Params.h"
#include "Powers.h"

namespace mx4 {

class Comp {
public:
    // Key-path settings of one model; active when scHz > 0, punch or ext.
    struct KeyParams {
        double scHz = 0.0;   // sidechain high-pass in Hz; 0 = off
        bool punch = false;  // punch emphasis (three first-order shelves)
        bool ext = false;    // detector listens to the external key pointers
        double extDb = 0.0;  // external key level in dB
    };

    static constexpr int kTableSize = 4096;  // entries of every gain-law table
    static constexpr int kMaxOs = 4;         // largest oversampling factor

    // HF make-up depth: make-up D (dB) over delayed gain reduction G (dB), read by linear
    // interpolation in G; 4.087 dB at and above the last point.
    static constexpr int kHfDepthPoints = 19;
    static constexpr double hfDepthG[kHfDepthPoints] = {0,     0.55,  1.76,  3.26,  4.87,  6.55, 8.27,
                                                        10.01, 11.76, 13.52, 15.29, 17.05, 18.8, 20.55,
                                                        22.29, 24.01, 25.72, 27.42, 29.09};
    static constexpr double hfDepthD[kHfDepthPoints] = {0,     0.416, 1.33,  2.168, 2.826, 3.324, 3.688,
                                                        3.949, 4.129, 4.247, 4.318, 4.351, 4.357, 4.34,
                                                        4.307, 4.263, 4.21,  4.15,  4.087};
    static constexpr double kPunchGain = 0.2692465;  // scale of the punch shelf chain

    Comp();
    ~Comp();
    Comp(const Comp&) = delete;
    Comp& operator=(const Comp&) = delete;

    // --- Preparation (CompPrepare.cpp) ---
    void prepare(double sampleRate);

    // --- Parameters (CompParams.cpp) ---
    void setParams(const Params& p);
    void setKey(const KeyParams& k);

    // --- Per-sample model (CompProcess.cpp) ---
    // count samples in place; right == nullptr means one channel. Silence when unprepared.
    void process(float* left, float* right, int count);

    // Two models over their own buffers in lockstep (CompProcess.cpp): the same results as
    // a.process(aLeft, aRight, count) followed by b.process(bLeft, bRight, count), with the
    // two state recursions interleaved. The buffers must not overlap.
    static void processPair(Comp& a, float* aLeft, float* aRight, Comp& b, float* bLeft, float* bRight, int count);

    // --- State (CompState.cpp) ---
    void reset();
    // Copies channel `from` of src (prepared at the same rate and mode) into channel `to`:
    // ring contents and whole filter sections; hfHist too unless from == to == 1.
    // Does nothing when the ring sizes differ.
    void takeChannel(const Comp& src, int from, int to);

    // --- Gain law (CompPrepare.cpp) ---
    // Builds one gain law from 13 knots normalised to 1 at vRef, with its fade factors;
    // returns 1 + e^s(vRef), the law's largest gain.
    double fill(const double* knots, double vRef, float* gainOut, float* fadeOut) const;
    // Pre-saturation fade of a filled law, relative to its gain at vRef.
    void preFill(const float* gain, double vRef, float* out) const;
    // Current law (gainTab) at v: linear interpolation, slope in gain per volt.
    // Below vMin (or NaN) entry 0, fraction 0; at or above the top entry 4094, fraction 0.999.
    void law(double v, double& gain, double& slope) const;
    // Table index and fraction for voltage v with the clamping of law(); every table read at
    // a voltage uses this.
    void tableIndex(double v, int& entry, double& frac) const;
    // Current gain reduction in dB: 0 at rest, negative in compression, >= -120.
    // 0 while the law is not built (before the first prepare).
    double reductionDb() const;

    // --- FIR (CompPrepare.cpp) ---
    // Polyphase interpolation of the newest base-rate sample (already written at ringPos).
    // rings: mainRing or keyRing (channel 1 read from rings[1]); channels 1 or 2.
    // out[r][ch] for sub-sample r = 0..os-1: zero-stuffed interpolation divided by os
    // (the caller multiplies by os). Channels not computed are left alone.
    void upAll(const std::vector<double>* rings, int channels, double out[][2]) const;
    // Decimation of one channel of osRing: sum over k of taps[k] * u[p - k], read backwards
    // from index p + os * ringLen, p being the osRing position of the first of the os
    // sub-samples written in this base period.
    double decimate(const std::vector<double>& ring, int p) const;

    // --- Block FIRs (CompFir.cpp), used by process ---
    // The same sums as upAll and decimate for a chunk of up to kFirChunk base-rate samples at
    // once, over the polyphase branches laid out by buildFirPaths (vectorised across the
    // chunk's samples; each output is summed in the same order wherever it falls in a chunk,
    // and both channels of a two-channel model get exactly the arithmetic of a one-channel
    // model).
    static constexpr int kFirChunk = 64;  // base-rate samples per chunk
    static constexpr int kFirPad = 8;     // room for the lanes of a chunk's last vector
    // Kernel layout and chunk buffers (prepare); picks the wide kernel when available.
    void buildFirPaths();
    // True when the processor runs the wide kernel (x86-64 with AVX2 and FMA).
    static bool wideFirAvailable();
    // True when the wide kernel can also run in 8-lane vectors (AVX-512F): the same results
    // in fewer instructions.
    static bool fir512Available();
    // Wide kernel when on and available, else the portable one (results differ by rounding);
    // allow512 lets the wide kernel use 8-lane vectors where the processor has them.
    void useWideFir(bool on, bool allow512 = true);
    // The upLen - 1 samples before ringPos of rings[ch], oldest first, into in[ch].
    void loadHistory(const std::vector<double>* rings, std::vector<double>* in, int channels) const;
    // Interpolation of count samples from in[ch] (history, then the chunk) into out[ch].
    void upChunk(const std::vector<double>* in, std::vector<double>* out, int channels, int count) const;
    // firLanes copies of the stream at src, copy s starting at src[s], each aligned to a whole
    // vector, in firShift; returns where they start (src itself for the portable kernel). The
    // 4-lane kernel reads the interpolator's input through them (all branches share one set).
    const double* shiftCopies(const double* src, int count) const;
    // The oversampled output of the last upLen periods before osPos into firPhase.
    // Channels whose rows already hold it (phaseAt) are left as they are.
    void loadPhases(int channels);
    // Decimation of the count periods written to firPhase after its history into firDown.
    void downChunk(int channels, int count);
    // Output shaper (CompShape.cpp) over the first n sub-samples of the chunk: from shG, shFd
    // and shM into shY. With squareTerm, shM holds the plain input and shPf the pre-fade of
    // each sub-sample, and the square term is added first (the cell leaves it to the shaper
    // where it feeds nothing back).
    void shapeChunk(int nch, int n, bool squareTerm);

    // ------------------------------------------------------------------------------------
    // Data members, in declaration order.

    // Tuning constants (fixed after construction).
    Consts consts;

    // Block hookup, set by the owner before process; may be null.
    float* trace = nullptr;  // receives gainNow once per base-rate sample

    // Rate, factor, latency and ring positions (prepare).
    bool trackMode = false;      // use the minimum-phase mx4track kernels (set before prepare)
    Params params;               // last parameters given to setParams
    double fs = 48000.0;         // base sample rate
    double fsOs = 192000.0;      // fs * os
    std::int32_t os = 4;         // oversampling factor 4, 2 or 1
    std::int32_t firHalf = 43;   // half kernel length in base-rate samples (43, or 60 at os 1)
    std::int32_t latency = 86;   // model delay in base-rate samples (track: 4, 7 or 13)
    std::int32_t ringLen = 0;    // 2 * firHalf + 2; 0 = not prepared
    std::int32_t ringPos = 0;    // write position of mainRing/keyRing/hfHist
    std::int32_t osPos = 0;      // write position of osRing
    std::int32_t dryPos = 0;     // write position of dryRing
    std::int32_t lastMode = -1;  // mode of the last setParams; -1 after prepare
    bool running = false;        // set by process; cleared by prepare and reset

    // Input/output gain ramps and soft-bypass blend (counted linear ramps).
    double inTarget = 1.0, outTarget = 1.0;
    double inStep = 0.0, outStep = 0.0;
    double activeRamp = 1.0;  // 1 = model output, 0 = dry
    std::int32_t inCount = 0, outCount = 0;

    // Dry-gain ramp (bypass level match), driven by the stereo engine.
    double dryGain = 1.0, dryTarget = 1.0, dryStep = 0.0;
    std::int32_t dryCount = 0;

    // Kernel, rings and fixed high-passes (prepare). Per-channel arrays are [channel].
    std::vector<double> taps;      // FIR kernel: interpolator and decimator
    std::vector<double> upBranch;  // os polyphase branches of upLen taps, oldest tap first
    std::int32_t upLen = 0;        // taps per polyphase branch (zero-padded)
    // Chunk buffers of the block FIRs (contents live only within one chunk of process).
    // y[c][j] = sum over p, t of h[p][t] * x[c parts + p][j + t] for `channels` channels (1 or
    // 2); with shift > 0 the wide kernels read the streams from their shifted copies
    // (shiftCopies), `shift` doubles apart; with shift < 0 the taps h[p] have zero taps around
    // them (paddedBranch) and the kernel may read the streams in aligned blocks up to 7 doubles
    // before and 24 past what it uses.
    using FirKernel = void (*)(const double* const* h, const double* const* x, int parts, int taps, double* const* y,
                               int n, int shift, int channels);
    FirKernel firRun = nullptr;
    std::int32_t firLanes = 0;             // lanes of the wide kernel (its shifted copies), 0 = plain streams
    mutable std::vector<double> firShift;  // shifted copies of the streams of one FIR call (scratch)
    std::int32_t shiftStride = 0;          // doubles between two copies (a multiple of 8)
    std::vector<double> firIn[2];          // main input: upLen - 1 history samples, then the chunk
    std::vector<double> firKeyIn[2];       // key input, same layout
    std::vector<double> firUp[2];          // interpolated main chunk, branch-major
    std::vector<double> firKeyUp[2];       // interpolated key chunk
    std::vector<double> firPhase[2];       // model output by sub-sample phase: os rows of firPhaseLen
    std::vector<double> firDown[2];        // decimated chunk
    std::int32_t firPhaseLen = 0;
    // upBranch rows with kPadBefore zero taps before and kPadAfter after each, for the 8-lane
    // kernel that reads whole aligned blocks; paddedRow(r) is where branch r's own taps start.
    static constexpr int kPadBefore = 8, kPadAfter = 16;
    std::vector<double> paddedBranch;
    double* paddedRow(int r) {
        return paddedBranch.data() + static_cast<std::size_t>(r * (upLen + kPadBefore + kPadAfter) + kPadBefore);
    }
    const double* paddedRow(int r) const { return const_cast<Comp*>(this)->paddedRow(r); }
    // firPhase, firIn and firKeyIn hold kRowLead doubles before their rows (then up to 7 more,
    // so that the rows start on a 64-byte boundary; firPhaseLen is a multiple of 8) and
    // kRowTail after them, so that the 8-lane kernel may read whole aligned blocks around any
    // stream.
    static constexpr std::size_t kRowLead = 8, kRowTail = 56;
    double* phaseRows(int ch) { return alignedRows(firPhase[ch]); }
    // Where the rows of such a buffer start.
    static double* alignedRows(std::vector<double>& v) { return alignUp(v.data() + kRowLead); }
    // The first place at or after p on a 64-byte boundary (p itself on a double's boundary).
    static double* alignUp(double* p) { return p + (8 - reinterpret_cast<std::uintptr_t>(p) / sizeof(double) % 8) % 8; }
    static const double* alignedRows(const std::vector<double>& v) {
        return alignedRows(const_cast<std::vector<double>&>(v));
    }
    // The osPos whose history the phase rows of a channel hold, or -1: set when the rows are
    // loaded or carried on by process; cleared by everything else that writes osRing (prepare,
    // reset, takeChannel). A hand-over that moves osPos makes it stale by itself.
    std::int32_t phaseAt[2] = {-1, -1};
    std::vector<double> shG, shFd;  // element gain and fade factor per sub-sample of a chunk
    std::vector<double> shM[2];     // pre-saturated input per sub-sample of a chunk
    std::vector<double> shPf;       // pre-fade per sub-sample, until the shaper forms the square term
    std::vector<double> shY[2];     // shaper output per sub-sample of a chunk
    std::int32_t shapeLanes = 2;    // shaper vectors: 2, 4 (AVX) or 8 lanes (AVX-512F), same results
    // The cell's code: 0 baseline x86-64, 4 with AVX2 encodings, 8 with AVX-512F's (more
    // registers); the same scalar arithmetic, so the same results.
    std::int32_t cellIsa = 0;
    std::vector<double> mainRing[2];  // 2 * ringLen: base-rate input after hpIn and inGain
    std::vector<double> osRing[2];    // 2 * os * ringLen: model output at the oversampled rate
    std::vector<float> dryRing[2];    // 2 * firHalf + 1: raw input for the aligned dry signal
    Biquad hpIn[2];                   // 3.0136 Hz high-pass at the input
    Biquad hpOut[2];                  // 7.2152 Hz high-pass at the output

    // Key path (setKey). punchShelf[3 * channel + section], sections in series 0, 1, 2.
    KeyParams key;
    double keyBlend = 0.0;  // 0 = detector on main, 1 = on key
    double keyTarget = 0.0;
    double keyGain = 1.0;         // external key level (linear)
    const float* keyL = nullptr;  // external key channels of the current block
    const float* keyR = nullptr;
    std::vector<double> keyRing[2];  // 2 * ringLen: base-rate key signal
    Biquad hpKey[2];
    FirstOrder keyHp[2];       // sidechain high-pass
    FirstOrder punchShelf[6];  // punch emphasis

    // HF make-up.
    double hfTarget = 0.0, hfBlend = 0.0;
    std::vector<double> hfHist;  // ringLen: gain reduction history in dB (shared)
    FirstOrder hfHp[2];          // high-pass at min(0.49 fs, 1680 Hz)

    // Gain-law tables (prepare); entry i belongs to voltage vMin + i * vStep.
    float gainNorm[kTableSize] = {};
    float fadeNorm[kTableSize] = {};
    float gainAll[kTableSize] = {};
    float fadeAll[kTableSize] = {};
    float preFadeNorm[kTableSize] = {};
    float preFadeAll[kTableSize] = {};
    const float* gainTab = gainNorm;  // tables of the current mode (Norm or All set)
    const float* fadeTab = fadeNorm;
    const float* preFadeTab = preFadeNorm;
    double vMin = 0.0, vStep = 0.0;
    double fillNorm = 1.0;                                  // largest gain of gainNorm
    double fillAll = 1.0;                                   // largest gain of gainAll
    double kneeV = 0.0;                                     // voltage where the all-buttons law is 1
    double tableIdle = 0.0;                                 // normalisation voltage of the current law
    double railByMode[5] = {kInf, kInf, kInf, kInf, kInf};  // +inf = no rail
    double rail = kInf;                                     // control-voltage ceiling of the current mode

    // Pre-saturation and output clip of the mode group.
    bool preSatOn = false;
    double preSatInvU = 0.0, preSatExp = 0.0, preSatInvM = 0.0;
    PreSat preSat;  // the factor at those values
    bool clipOn = false;
    double clipRailGain = 0.0, clipGate = 0.0, clipInvSpan = 0.0, clipInvT = 0.0;
    double clipExp = 0.0, clipInvN = 0.0;

    // Per-setting coefficients (setParams).
    const double* shape = nullptr;       // kShapeNorm or kShapeAll (set by the constructor)
    double normX = 1.0;                  // model normaliser X
    double detGain = 1.0;                // detector gain
    double preSatC = 0.0;                // shape[10] / X
    double quadC = 0.0;                  // shape[11] / X
    double evenBase = 1.0;               // shape[12]
    double modeVt = 0.0;                 // attack element voltage scale
    double modeAsym = 0.0;               // rectifier asymmetry
    double fillNow = 1.0;                // largest gain of the current law
    double tauA = 0.0;                   // attack time constant, s
    double elemW = 0.0;                  // current scale * tauA
    double gapRate = 0.0;                // gap term rate (all-buttons mode), else 0
    double zFeed = 0.0;                  // weight of z in the threshold
    double zInV = 1.0;                   // 1 if z adds to the control voltage (modes 0-3)
    double zUpC = 0.0, zDnC = 0.0;       // z rise/fall rates, all-buttons mode
    double kapV = 1.0;                   // scale of the threshold's voltage term
    double inGain = 1.0, outGain = 1.0;  // current (ramped) linear gains
    double attackRate = 0.0;             // 1 / (tauA * fsOs)
    double releaseCoef = 0.0;            // per sub-sample release coefficient
    double xRate = 0.0, yRate = 0.0;     // slowX coupling and follow rates
    double zRate = 0.0;                  // z rate, modes 0-3
    double zDrive = 0.0;                 // drive gain of z, modes 0-3
    double zSatInv = 0.0;                // 1 / zSatN, or 0 = linear drive
    double thrA = 0.0;                   // threshold offset
    double thrInvB = 1.0;                // 1 / threshold slope
    double idleV = 0.0;                  // rest voltage of the current mode

    // Model state (process), with the remaining all-buttons rates.
    double vc = 0.0;            // control voltage state: v = idleV + vc + zInV * z
    double z = 0.0;             // slow memory
    double s1 = 0.0, s2 = 0.0;  // all-buttons peak follower and knee follower
    double s1FallC = 0.0, s1RiseC = 0.0, s2RiseC = 0.0, s2FallC = 0.0;
    double slowX = 0.0;    // slow state pulling vc toward itself
    double gainNow = 1.0;  // element gain after the last sub-sample
    double peak = 0.0;     // gap peak follower
    double pkFallC = 0.0, pkRiseC = 1.0;
    double rInv = 0.0;     // 1 / (series limit * tauA), or 0
    bool allMode = false;  // mode is 4
    // Release coefficient releaseCoef / (1 + kRz z) of modes 0-3 as the last sub-sample left
    // it (formed with the slow-memory step, off the release's own chain), valid while z and
    // releaseCoef still equal relZ and relCoef; otherwise the next block forms it afresh.
    // Hand-overs copy all three, so the receiving model continues bit for bit.
    double relNext = 0.0;
    double relZ = std::numeric_limits<double>::quiet_NaN();
    double relCoef = 0.0;

private:
    // process for a fixed channel count (1: right is null); ringLen >= 1, count >= 1.
    template <int NCH>
    void runBlock(float* left, float* right, int count);
    // The passes of runBlock (CompProcess.cpp). Blk: block constants and chunk values;
    // Hot: the model state carried from sub-sample to sub-sample.
    struct Blk;
    struct Hot {
        double vc, z, s1, s2, slowX, peak, g;
        int eNext;  // table position of the present voltage, when known (else -1)
        double fNext;
        double rel;  // release coefficient of the next sub-sample (modes 0-3)
    };
    Hot hotStart() const;
    template <int NCH>
    void blockStart(Blk& b, float* left, float* right);
    // twin: a model whose chunkIn for the same chunk ran just before; where both interpolate
    // bitwise equal inputs with the same kernel, its interpolated chunk is copied.
    template <int NCH>
    void chunkIn(Blk& b, int j0, int len, const Comp* twin = nullptr, const Blk* twinBlk = nullptr);
    // True when this model's interpolation of count new samples of in[ch] (channels) gives
    // exactly what twin's gave for its twinIn.
    bool sameUpInput(const Comp& twin, const std::vector<double>* in, const std::vector<double>* twinIn, int channels,
                     int count) const;
    // Copies the interpolated rows of count samples from src into out.
    void copyUp(const std::vector<double>* src, std::vector<double>* out, int channels, int count) const;
    // Cell modes: the block runs the all-buttons law / may run the key path.
    static constexpr int kCellAll = 1, kCellKey = 2;
    int cellMode(const Blk& b) const;
    template <int NCH, int MODE>
    void cellSub(const Blk& b, Hot& h, int jj, int r);
    template <int NCH, int MODE>
    void cellRun(Blk& b, Hot& h, int len);
    template <int NCH, int MA, int MB>
    static void cellPairRun(Comp& a, Blk& ba, Hot& ha, Comp& b, Blk& bb, Hot& hb, int len);
    // The loops of cellRun and cellPairRun; CellCode compiles them once per cellIsa.
    template <int NCH, int MODE>
    void cellLoop(Blk& b, Hot& h, int len);
    template <int NCH, int MA, int MB>
    static void cellPairLoop(Comp& a, Blk& ba, Hot& ha, Comp& b, Blk& bb, Hot& hb, int len);
    friend struct CellCode;
    template <int NCH>
    void cellEnd(Blk& b, Hot& h, int jj);
    template <int NCH>
    void chunkOut(Blk& b, int j0, int len);
    void blockEnd(const Hot& h);
    template <int NCH>
    static void runPair(Comp& a, float* aLeft, float* aRight, Comp& b, float* bLeft, float* bRight, int count);
    // Coefficients of keyHp and punchShelf from `key` and fs; states untouched.
    void setKeyFilters();
    // Gain-law tables, normalisers and rails from the constants.
    void buildTables();

    static constexpr double kInf = std::numeric_limits<double>::infinity();
};

}  // namespace mx4
