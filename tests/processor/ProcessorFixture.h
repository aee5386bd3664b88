// Shared helpers of the processor tests: a prepared processor, parameter setters in the
// parameters' own units, and white-box access to the audio path's state.
#pragma once

#include <gtest/gtest.h>

#include <locale>
#include <memory>

#include "PluginProcessor.h"

// Friend of GravlinProcessor: read-only views of internal state the tests check.
struct GravlinProcessorTest {
    static bool onTrack(const GravlinProcessor& p) { return p.currentEngine == &p.trackEngine; }
    static int switchState(const GravlinProcessor& p) { return p.switchState; }
    static int switchFadeLen(const GravlinProcessor& p) { return p.switchFadeLen; }
    static int histDecim(const GravlinProcessor& p) { return p.histDecim; }
    static int scopeLen(const GravlinProcessor& p) { return p.scopeLen; }
    static int scopePre(const GravlinProcessor& p) { return p.scopePre; }
    static int louder(const GravlinProcessor& p) { return p.louder; }
    static std::size_t tapSize(const GravlinProcessor& p) { return p.tapBuf.size(); }
    static const mx4::Params& params(const GravlinProcessor& p) { return p.params; }
    static const mx4x::ExtParams& extParams(const GravlinProcessor& p) { return p.extParams; }
    static const gravlin::LevelMatch& match(const GravlinProcessor& p) { return p.match; }
    static mx4::Params read(const GravlinProcessor& p, bool active) { return p.read(active); }
    static mx4x::ExtParams readExt(const GravlinProcessor& p) { return p.readExt(); }
    static float peak(const GravlinProcessor& p, int i) { return p.peakBuf[static_cast<std::size_t>(i)]; }
    static float scopeIn(const GravlinProcessor& p, int i) { return p.scopeIn[static_cast<std::size_t>(i)]; }
    static std::atomic<float>* raw(GravlinProcessor& p, const char* id) { return p.apvts.getRawParameterValue(id); }
    static const mx4x::ExtComp& engine(const GravlinProcessor& p, bool track) {
        return track ? p.trackEngine : p.normalEngine;
    }
};

using T = GravlinProcessorTest;

// Sets a parameter to a value in its own units, as the editor or a host would.
inline void setParam(GravlinProcessor& p, const char* id, float value) {
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

inline float getParam(GravlinProcessor& p, const char* id) {
    return p.apvts.getRawParameterValue(id)->load();
}

// Installs a global C++ locale whose numbers use a decimal comma and digit grouping (as a
// German host would), for the lifetime of the object.
class CommaLocale {
public:
    CommaLocale() : previous(std::locale::global(std::locale(std::locale::classic(), new Punct))) {}
    ~CommaLocale() { std::locale::global(previous); }

private:
    struct Punct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale previous;
};

// Runs the processor over a buffer of `channels` x `n` in blocks of `block` samples.
inline void runBlocks(GravlinProcessor& p, juce::AudioBuffer<float>& buffer, int block) {
    juce::MidiBuffer midi;
    const int n = buffer.getNumSamples();
    for (int off = 0; off < n; off += block) {
        const int len = std::min(block, n - off);
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), off, len);
        p.processBlock(view, midi);
    }
}
