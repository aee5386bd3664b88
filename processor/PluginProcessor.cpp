/*
 * Connects the parameter tree to the members that hold its raw values and keeps the reported
 * latency in step with `track`. The constructor looks each parameter up by name once and stores a
 * pointer to its atomic value. A change of `track` goes through parameterChanged to
 * handleAsyncUpdate, which picks one of two stored latencies. reset only raises a flag, and the
 * meter functions convert between two floats and the single word shared with the editor.
 */
#include "PluginProcessor.h"

#include <cstring>

GravlinProcessor::GravlinProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)),
      apvts(*this, nullptr, "Gravlin", layout()),
      scopeWins(kScopeSlots) {
    // The position in these lists is the slot in kRaw and xRaw, so their order must stay that of
    // the header.
    static const char* const kIds[5] = {"input", "output", "attack", "release", "ratio"};
    static const char* const xIds[8] = {"link", "mix", "hf", "punch", "scf", "scfhz", "ext", "extdb"};
    for (int i = 0; i < 5; ++i)
        kRaw[i] = apvts.getRawParameterValue(kIds[i]);
    for (int i = 0; i < 8; ++i)
        xRaw[i] = apvts.getRawParameterValue(xIds[i]);
    bypassParam = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter("bypass"));
    matchRaw = apvts.getRawParameterValue("match");
    trackRaw = apvts.getRawParameterValue("track");
    // Registered only after trackRaw is set, because the callback leads to a read through it.
    apvts.addParameterListener("track", this);
}

GravlinProcessor::~GravlinProcessor() {
    // The listener goes first: a change arriving after the cancel could otherwise post a new
    // update to an object being destroyed.
    apvts.removeParameterListener("track", this);
    cancelPendingUpdate();
}

void GravlinProcessor::reset() {
    resetRequest.exchange(true);
}

juce::AudioProcessorParameter* GravlinProcessor::getBypassParameter() const {
    return bypassParam;
}

bool GravlinProcessor::isBusesLayoutSupported(const BusesLayout& l) const {
    // A missing main bus counts as disabled, which the mono-or-stereo test below then rejects.
    const auto in = l.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : l.inputBuses.getReference(0);
    const auto out = l.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : l.outputBuses.getReference(0);
    if (in != out)
        return false;
    if (in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
        return false;
    if (l.inputBuses.size() > 1) {
        // The sidechain may be disabled (size 0) and need not have the main bus's width.
        const auto& sc = l.inputBuses.getReference(1);
        if (sc.size() > 0 && sc != juce::AudioChannelSet::mono() && sc != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

// A change of `track` selects the other engine and so another latency. The listener runs on
// the thread that changed the parameter: the message thread applies the latency at once,
// any other thread (the audio thread for host automation) posts it to the message thread.
void GravlinProcessor::parameterChanged(const juce::String&, float) {
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void GravlinProcessor::handleAsyncUpdate() {
    // Reads the value as it is now, so several changes merged into one update still end at the
    // latest choice.
    const bool track = trackRaw->load() >= 0.5f;
    setLatencySamples(track ? latencyTrack.load() : latencyNormal.load());
}

// Copies the bit patterns without rounding: sum 1.0f (0x3f800000) and count 2.0f (0x40000000) give
// 0x400000003f800000. An all-zero word reads back as sum 0 and count 0.
std::uint64_t GravlinProcessor::packMeter(float sum, float count) {
    std::uint32_t s, c;
    std::memcpy(&s, &sum, sizeof s);
    std::memcpy(&c, &count, sizeof c);
    return static_cast<std::uint64_t>(s) | (static_cast<std::uint64_t>(c) << 32);
}

float GravlinProcessor::meterSum(std::uint64_t word) {
    const auto s = static_cast<std::uint32_t>(word & 0xffffffffu);
    float f;
    std::memcpy(&f, &s, sizeof f);
    return f;
}

float GravlinProcessor::meterCount(std::uint64_t word) {
    const auto c = static_cast<std::uint32_t>(word >> 32);
    float f;
    std::memcpy(&f, &c, sizeof f);
    return f;
}

// The factory the CLAP wrapper calls for each new instance; the caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
    return new GravlinProcessor();
}
