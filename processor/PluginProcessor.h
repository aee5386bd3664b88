// GravlinProcessor: the plug-in's juce::AudioProcessor. Owns the parameter tree, the two
// compressor engines (normal: linear-phase oversampling; track: low-latency kernels), the
// switch between them, the bypass level match and the lock-free hand-over of meters, the
// gain-reduction history and transient captures to the editor.
//
// Threads: the message thread constructs, prepares, saves and loads; the audio thread runs
// processBlock and reset. Everything shared with the editor is an atomic or an SPSC FIFO.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "ExtComp.h"
#include "LevelMatch.h"
#include "Params.h"
#include "StateLoadCounter.h"

class GravlinProcessor : public juce::AudioProcessor,
                         public gravlin::StateLoadCounter,
                         private juce::AsyncUpdater,
                         private juce::AudioProcessorValueTreeState::Listener {
public:
    // One point of the gain-reduction history (one per ~1.33 ms period).
    struct GrPoint {
        float grDb = 0.0f;     // lowest gain reduction of the period (dB, <= 0; 0 bypassed)
        float outPeak = 0.0f;  // largest absolute output sample of the period
        float inPeak = 0.0f;   // largest input peak, delayed by half the engine latency
    };

    static constexpr int kScopeMax = 8192;  // samples of a capture window and ring
    // One transient capture for the scope.
    struct ScopeWin {
        int count = 0;  // valid samples
        int pre = 0;    // samples before the trigger (trigger at element pre)
        float sampleRate = 48000.0f;
        float wave[kScopeMax] = {};  // louder input channel, clamped to +-64, delayed
        float grDb[kScopeMax] = {};  // per-sample gain reduction in dB
    };

    static constexpr int kGrSlots = 8192;
    static constexpr int kScopeSlots = 4;
    // Largest block the audio path works on at once. A host that announces (or delivers)
    // more is processed in pieces of this size, so no buffer grows with the host's claim.
    static constexpr int kMaxBlock = 8192;

    GravlinProcessor();
    ~GravlinProcessor() override;

    const juce::String getName() const override { return "Gravlin"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 25.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    int acceptedStateLoads() const noexcept override { return stateLoads.load(); }
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Meter words: two floats in one 64-bit word (low half: sum of |samples|, high half:
    // number of samples), so that the editor can take both with one exchange.
    static std::uint64_t packMeter(float sum, float count);
    static float meterSum(std::uint64_t word);
    static float meterCount(std::uint64_t word);

    // --- Shared with the editor ------------------------------------------------------------
    juce::AudioProcessorValueTreeState apvts;
    std::atomic<float> grNowDb{0.0f};
    std::atomic<std::uint64_t> meterSumL{0};
    std::atomic<std::uint64_t> meterSumR{0};
    juce::AbstractFifo grFifo{kGrSlots};
    std::array<GrPoint, kGrSlots> grPoints{};
    juce::AbstractFifo scopeFifo{kScopeSlots};
    std::vector<ScopeWin> scopeWins;
    std::atomic<float> matchDb{0.0f};  // written before matchValid (release/acquire)
    std::atomic<int> matchValid{0};
    std::atomic<int> stateLoads{0};

private:
    friend struct GravlinProcessorTest;   // white-box access for the unit tests
    friend struct GravlinProcessorAsync;  // delivers the latency update in the unit tests

    // --- Engines and their switch ------------------------------------------------------------
    mx4x::ExtComp normalEngine;
    mx4x::ExtComp trackEngine;
    mx4x::ExtComp* currentEngine = &normalEngine;
    bool firstBlock = true;
    std::atomic<float>* trackRaw = nullptr;
    std::atomic<int> latencyNormal{86};
    std::atomic<int> latencyTrack{4};
    int switchState = 0;  // 0 steady, 1 fade-out, 2 mute, 3 fade-in
    int fadePos = 0;
    int switchFadeLen = 240;
    int muteLeft = 0;
    mx4::Params params;
    mx4x::ExtParams extParams;
    int mainChannels = 0;
    std::atomic<bool> resetRequest{false};
    std::atomic<float>* kRaw[5] = {};  // input, output, attack, release, ratio
    std::atomic<float>* xRaw[8] = {};  // link, mix, hf, punch, scf, scfhz, ext, extdb
    juce::AudioParameterBool* bypassParam = nullptr;
    std::vector<float> tapBuf;

    // --- Analysis producer (AnalysisHandover.cpp) --------------------------------------------
    float histMinGr = 0.0f, histOutPeak = 0.0f, histInPeak = 0.0f;
    int histCount = 0, histDecim = 64;
    std::vector<float> peakBuf, scopeIn;
    // Delay lines of half the current engine's latency. Their storage is sized once in
    // prepareToPlay for either engine; an engine switch changes only the length in use.
    std::vector<float> scopeDelay, peakDelay;
    int delayLen = 0;
    std::vector<float> waveRing, grRing;
    int scopeDelayPos = 0, peakDelayPos = 0;
    int louder = 0;
    int ringPos = 0;
    int scopeLen = 960, scopePre = 96, holdoff = 2400;
    int holdLeft = 0, postLeft = 0, armed = 0;
    float envFast = 0.0f, envSlow = 0.0f, peakHold = 0.0f;
    float coefFast = 0.02f, coefSlow = 0.0002f, peakDecay = 0.99999f;
    float scopeRate = 48000.0f;
    std::atomic<float>* matchRaw = nullptr;

    // --- Bypass level match (LevelMatch.cpp) ---------------------------------------------------
    gravlin::LevelMatch match;

    // --- Audio path (BlockProcessing.cpp) --------------------------------------------------
    void run(juce::AudioBuffer<float>& buffer, bool active);
    void runPiece(float* const* ch, int numCh, int offset, int n, bool active);
    mx4::Params read(bool active) const;
    mx4x::ExtParams readExt() const;
    void analyseInput(const float* l, const float* r, int n);

    // --- Engine switch (EngineSwitch.cpp) --------------------------------------------------
    bool engineMatches(bool track) const { return (currentEngine == &trackEngine) == track; }
    void alignEngine(bool track, bool hostReset);
    void processSwitched(float* l, float* r, int n, const float* keyL, const float* keyR, float* tap, bool track,
                         const mx4::Params& p, const mx4x::ExtParams& e, double dryGain);
    void activate(bool track, const mx4::Params& p, const mx4x::ExtParams& e, double dryGain);
    static int engineLatency(const mx4x::ExtComp& engine);
    static int engineFirHalf(const mx4x::ExtComp& engine);

    // --- Analysis hand-over (AnalysisHandover.cpp) -----------------------------------------
    void prepareAnalysis(double fs);
    void restartDelays();
    void analyseOutput(const float* l, const float* r, int n, bool active);
    void publishGrNow(bool active);
    void addMeter(std::atomic<std::uint64_t>& word, float sum, float count);
    void scopePublish();

    // --- Latency follow-up of the track parameter (PluginProcessor.cpp) ----------------------
    void handleAsyncUpdate() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GravlinProcessor)
};
