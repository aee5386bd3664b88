// Cost of the whole plug-in audio path over the bare engine: GravlinProcessor::processBlock
// (normal engine, 48 kHz stereo, 512-sample blocks, one parameter automated every block)
// against mx4x::ExtComp doing the same compression. Prints CPU seconds per second of audio
// for both and the overhead in percent.
// Run: build/release/bench/gravlin_processor_bench [seconds of audio per pass]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <juce_events/juce_events.h>

#include "ExtComp.h"
#include "PluginProcessor.h"

namespace {

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void program(std::vector<float>& l, std::vector<float>& r) {
    const double pi = 3.14159265358979323846;
    std::uint32_t s = 12345u;
    for (std::size_t i = 0; i < l.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
        const double t = static_cast<double>(i) / kFs;
        const double beat = std::exp(-12.0 * std::fmod(t, 0.5)) * std::sin(2.0 * pi * 60.0 * t);
        const double tone = 0.35 * std::sin(2.0 * pi * 220.0 * t) + 0.2 * std::sin(2.0 * pi * 1320.0 * t + 1.0);
        l[i] = static_cast<float>(0.5 * beat + tone + 0.1 * noise);
        r[i] = static_cast<float>(0.5 * beat + 0.8 * tone + 0.1 * noise);
    }
}

// The automated parameter: attack, a slow sweep, one new value per block.
float attackAt(int block) {
    return 0.5f + 0.3f * static_cast<float>(std::sin(0.01 * block));
}

double runEngine(const std::vector<float>& inL, const std::vector<float>& inR) {
    mx4x::ExtComp engine;
    mx4::Params p;
    engine.setParams(p);
    engine.prepare(kFs, kBlock);
    std::vector<float> l(kBlock), r(kBlock), tap(kBlock);
    const int blocks = static_cast<int>(inL.size()) / kBlock;
    const double t0 = cpuNow();
    for (int b = 0; b < blocks; ++b) {
        std::copy_n(inL.data() + b * kBlock, kBlock, l.data());
        std::copy_n(inR.data() + b * kBlock, kBlock, r.data());
        p.attack = static_cast<double>(attackAt(b));
        engine.setParams(p);
        engine.setDryGain(1.0);
        engine.process(l.data(), r.data(), kBlock, nullptr, nullptr, tap.data());
    }
    return cpuNow() - t0;
}

double runProcessor(const std::vector<float>& inL, const std::vector<float>& inR) {
    GravlinProcessor proc;
    proc.prepareToPlay(kFs, kBlock);
    auto* attack = proc.apvts.getParameter("attack");
    juce::AudioBuffer<float> buf(2, kBlock);
    juce::MidiBuffer midi;
    const int blocks = static_cast<int>(inL.size()) / kBlock;
    double total = 0.0;
    for (int b = 0; b < blocks; ++b) {
        buf.copyFrom(0, 0, inL.data() + b * kBlock, kBlock);
        buf.copyFrom(1, 0, inR.data() + b * kBlock, kBlock);
        attack->setValueNotifyingHost(attackAt(b));  // the host's automation event before the block
        const double t0 = cpuNow();
        proc.processBlock(buf, midi);
        total += cpuNow() - t0;
        // The editor's side of the hand-over, so the FIFOs keep flowing.
        proc.grFifo.finishedRead(proc.grFifo.getNumReady());
        proc.scopeFifo.finishedRead(proc.scopeFifo.getNumReady());
        proc.meterSumL.exchange(0);
        proc.meterSumR.exchange(0);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    juce::ScopedJuceInitialiser_GUI juceInit;
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 20.0;
    std::vector<float> l(static_cast<std::size_t>(seconds * kFs)), r(l.size());
    program(l, r);

    // Alternate the two a few times and keep the best of each (least disturbed).
    double bestEngine = 1e9, bestProc = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        bestEngine = std::min(bestEngine, runEngine(l, r));
        bestProc = std::min(bestProc, runProcessor(l, r));
    }
    std::printf("bare engine     %.5f CPU s per s of audio\n", bestEngine / seconds);
    std::printf("processBlock    %.5f CPU s per s of audio\n", bestProc / seconds);
    std::printf("overhead        %.2f %%\n", 100.0 * (bestProc - bestEngine) / bestEngine);
    return 0;
}
