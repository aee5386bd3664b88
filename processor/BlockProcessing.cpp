// Preparation and the per-block audio path.
#include <algorithm>
#include <cmath>

#include "PluginProcessor.h"

namespace {

// Prepares both engines and the per-block buffers, then carries each host block through the engine
// in pieces that fit those buffers. The entry points differ only in the active flag they pass to
// run. Each piece takes one snapshot of the parameters, measures the input, lets processSwitched
// overwrite the samples in place, and then measures the result. The input measurements therefore
// have to come before the engine call. The parameters last applied are kept between pieces, so
// setters and match restarts happen only on a change.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Nearest integer, halves away from zero, for a count of samples.
int roundCount(double x) {
    return static_cast<int>(std::lround(x));
}

// A NaN fails both comparisons and comes back unchanged, so callers test for finite values first.
double clampD(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

void GravlinProcessor::prepareToPlay(double fs, int maxBlock) {
    const auto* in0 = getBusCount(true) > 0 ? getBus(true, 0) : nullptr;
    mainChannels = in0 != nullptr ? juce::jlimit(1, 2, in0->getNumberOfChannels()) : 1;

    params = read(!bypassParam->get());
    extParams = readExt();
    // Same rule as in runPiece: without sidechain channels the external key is off, whatever its
    // switch says.
    const auto* sc = getBusCount(true) > 1 ? getBus(true, 1) : nullptr;
    if (sc == nullptr || sc->getNumberOfChannels() == 0)
        extParams.ext = false;

    trackEngine.setTrackMode(true);

    // The internal block size is bounded whatever the host announces; longer host blocks
    // are processed in pieces (run).
    const int block = std::max(64, std::min(maxBlock, kMaxBlock));
    // Both engines are prepared, not just the selected one, because activate only resets and
    // copies state when a switch comes during playback.
    for (auto* engine : {&normalEngine, &trackEngine}) {
        engine->setParams(params);
        engine->setExt(extParams);
        engine->prepare(fs, block);
    }

    firstBlock = true;
    switchState = 0;
    fadePos = 0;
    muteLeft = 0;
    // 5 ms, which is 240 samples at 48 kHz. At least 1, since the fade divides by it.
    switchFadeLen = std::max(1, roundCount(0.005 * fs));
    currentEngine = trackRaw->load() >= 0.5f ? &trackEngine : &normalEngine;

    // These and currentEngine must be set before prepareAnalysis, which sizes its delay lines from
    // both latencies and starts them at half the current engine's.
    latencyNormal.exchange(engineLatency(normalEngine));
    latencyTrack.exchange(engineLatency(trackEngine));
    setLatencySamples(engineLatency(*currentEngine));

    // The size of tapBuf is also the piece length that run uses.
    tapBuf.assign(static_cast<std::size_t>(block), 0.0f);
    peakBuf.assign(static_cast<std::size_t>(block), 0.0f);
    scopeIn.assign(static_cast<std::size_t>(block), 0.0f);
    louder = 0;

    prepareAnalysis(fs);
    match.prepare(fs);
}

void GravlinProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    // A NaN bypass value counts as active.
    run(buffer, !bypassParam->get());
}

// The engine still processes the block, told through p.active that it is bypassed; the level match
// takes no measurements meanwhile.
void GravlinProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    run(buffer, false);
}

mx4::Params GravlinProcessor::read(bool active) const {
    const auto knob = [](const std::atomic<float>* raw, float def) {
        const float v = raw->load(kRelaxed);
        return static_cast<double>(std::isfinite(v) ? v : def);
    };
    mx4::Params p;
    p.input = knob(kRaw[0], 0.199982f);
    p.output = knob(kRaw[1], 0.625916f);
    p.attack = knob(kRaw[2], 0.5f);
    p.release = knob(kRaw[3], 0.665955f);
    const float r = kRaw[4]->load(kRelaxed);
    // Clamped before rounding so the result always fits an int; 2.6 becomes 3, and a non-finite
    // value 0.
    p.ratio = std::isfinite(r) ? static_cast<int>(std::lround(clampD(r, -1.0e6, 1.0e6))) : 0;
    p.active = active;
    return p;
}

mx4x::ExtParams GravlinProcessor::readExt() const {
    const auto raw = [this](int i) { return xRaw[i]->load(kRelaxed); };
    const float link = raw(0), mix = raw(1), hf = raw(2), punch = raw(3), scf = raw(4), scfhz = raw(5), ext = raw(6),
                extdb = raw(7);
    mx4x::ExtParams e;
    // Linked when the value rounds to 1 or is not finite; 0 and 2 both unlink.
    e.link = !std::isfinite(link) || std::lround(clampD(link, -1.0e6, 1.0e6)) == 1;
    // Percent to fraction: 35 gives 0.35, and a non-finite value gives fully wet.
    e.mix = std::isfinite(mix) ? clampD(static_cast<double>(mix) / 100.0, 0.0, 1.0) : 1.0;
    if (scf >= 0.5f)
        e.scHz = std::isfinite(scfhz) ? clampD(scfhz, static_cast<double>(53.1f), 2000.0) : 200.0;
    else
        e.scHz = 0.0;
    // A NaN fails this comparison, so the switches read this way fall back to off.
    e.punch = punch >= 0.5f;
    e.ext = ext >= 0.5f;
    e.extDb = std::isfinite(extdb) ? clampD(extdb, -35.0, 35.0) : 0.0;
    e.hf = hf >= 0.5f;
    return e;
}

void GravlinProcessor::run(juce::AudioBuffer<float>& buffer, bool active) {
    juce::ScopedNoDenormals noDenormals;  // flush-to-zero for this block, restored on return

    const int n = buffer.getNumSamples();
    const int numCh = buffer.getNumChannels();
    // An empty tapBuf means nothing was prepared; its zero piece length would keep the loop below
    // from ever advancing.
    if (n <= 0 || mainChannels == 0 || numCh < mainChannels || tapBuf.empty())
        return;

    float* const* ch = buffer.getArrayOfWritePointers();
    const int piece = static_cast<int>(tapBuf.size());
    // With a piece of 512, a block of 1000 runs as 512 and 488 samples.
    for (int offset = 0; offset < n; offset += piece)
        runPiece(ch, numCh, offset, std::min(piece, n - offset), active);
}

void GravlinProcessor::runPiece(float* const* ch, int numCh, int offset, int n, bool active) {
    const bool track = trackRaw->load(kRelaxed) >= 0.5f;

    // Host reset, or the first block after preparation: align the engine without a fade.
    const bool hostReset = resetRequest.exchange(false);
    if (hostReset || firstBlock)
        alignEngine(track, hostReset);
    firstBlock = false;

    // Knob snapshot. A bypass toggle alone does not restart the level match.
    const mx4::Params p = read(active);
    if (p != params) {
        if (p.input != params.input || p.output != params.output || p.attack != params.attack
            || p.release != params.release || p.ratio != params.ratio)
            match.restart();
        // Only the current engine is told; the other receives the values from activate when a
        // switch selects it.
        currentEngine->setParams(p);
        params = p;
    }

    // Sidechain: present when its bus has channels and the buffer carries them.
    const int inBuses = getBusCount(true);
    const auto* bus0 = inBuses > 0 ? getBus(true, 0) : nullptr;
    const auto* bus1 = inBuses > 1 ? getBus(true, 1) : nullptr;
    const int c0 = bus0 != nullptr ? bus0->getNumberOfChannels() : 0;
    const int c1 = bus1 != nullptr ? bus1->getNumberOfChannels() : 0;
    // Key channels follow the main input's in the buffer: with c0 = 2 and c1 = 1 it needs three
    // channels, keyL is ch[2] and keyR stays null.
    const bool sidechain = c1 > 0 && numCh >= c0 + c1;
    const float* keyL = sidechain ? ch[c0] + offset : nullptr;
    const float* keyR = sidechain && c1 >= 2 ? ch[c0 + 1] + offset : nullptr;

    mx4x::ExtParams e = readExt();
    if (!sidechain)
        e.ext = false;
    if (e != extParams) {
        match.restart();
        currentEngine->setExt(e);
        extParams = e;
    }

    float* l = ch[0] + offset;
    float* r = mainChannels == 2 ? ch[1] + offset : nullptr;

    const bool matchOn = matchRaw->load(kRelaxed) >= 0.5f;
    const bool measure = matchOn && active;
    if (measure)
        match.measureDry(l, r, n);

    analyseInput(l, r, n);

    const double dryGain = match.dryGain(matchOn);
    // Also passed to processSwitched, because activate must set it on the engine it brings in.
    currentEngine->setDryGain(dryGain);

    processSwitched(l, r, n, keyL, keyR, tapBuf.data(), track, p, e, dryGain);

    publishGrNow(active);
    if (measure && match.measureWet(l, r, n)) {
        // The value is stored before the flag, so a reader that sees the flag through an acquire
        // load also sees the value.
        matchDb.store(match.heldMatchDb, std::memory_order_release);
        matchValid.store(1, std::memory_order_release);
    }

    analyseOutput(l, r, n, active);

    // Output channels beyond the main ones (none with a matching main layout).
    const int outs = std::min(getTotalNumOutputChannels(), numCh);
    // Cleared last, because the same buffer channels may have carried the sidechain key that the
    // engine just read.
    for (int c = mainChannels; c < outs; ++c)
        std::fill_n(ch[c] + offset, n, 0.0f);
}

// Per-sample input peaks (for the history) and the louder channel (for the scope).
void GravlinProcessor::analyseInput(const float* l, const float* r, int n) {
    // Samples count up to a magnitude of 64, hence the energy cap of 64 * 64 = 4096, and
    // non-finite ones count as nothing, so one bad sample cannot spoil the sums.
    double energyL = 0.0, energyR = 0.0;
    for (int i = 0; i < n; ++i) {
        float a = 0.0f;
        const float x = l[i];
        if (std::isfinite(x)) {
            a = std::abs(x);
            if (a > 64.0f) {
                a = 64.0f;
                energyL += 4096.0;
            } else {
                energyL += static_cast<double>(x) * x;
            }
        }
        float peak = a;
        const float y = r != nullptr ? r[i] : x;
        if (std::isfinite(y)) {
            float b = std::abs(y);
            if (b > 64.0f) {
                b = 64.0f;
                energyR += 4096.0;
            } else {
                energyR += static_cast<double>(y) * y;
            }
            peak = std::max(a, b);
        }
        peakBuf[static_cast<std::size_t>(i)] = peak;
    }
    // The scope changes channel only when the other has over 1.41 times the energy: against 1.0 on
    // the left, 1.3 on the right keeps the present choice and 1.5 selects the right. Silence and
    // mono input, where both sums are equal, change nothing.
    if (energyR > 1.41 * energyL)
        louder = 1;
    else if (energyL > 1.41 * energyR)
        louder = 0;

    const float* src = (louder == 1 && r != nullptr) ? r : l;
    for (int i = 0; i < n; ++i) {
        const float x = src[i];
        scopeIn[static_cast<std::size_t>(i)] = std::isfinite(x) ? std::max(-64.0f, std::min(64.0f, x)) : 0.0f;
    }
}
