#pragma once
// A small processor that exercises every path of the CLAP layer without the
// compressor: gain, a sidechain mix, a latency that a non-automatable toggle
// changes (applied like a real plug-in does: at once on the message thread,
// through an asynchronous update from elsewhere), a choice that makes the
// processor change another parameter itself (as an editor would, or in its
// processing), scripts of
// such edits (a long drag of the gain, a click on the sidechain mix, the click
// either at once or only once the host has next saved or loaded the state,
// which it can do without taking the queued changes), a tail that shows the
// render mode, and an editor that resizes itself.

#include "StateLoadCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class TestProcessor final : public juce::AudioProcessor,
                            public gravlin::StateLoadCounter,
                            private juce::AsyncUpdater,
                            private juce::AudioProcessorParameter::Listener {
public:
    static constexpr int kShortLatency = 16;
    static constexpr int kLongLatency = 48;

    TestProcessor();
    ~TestProcessor() override;

    const juce::String getName() const override { return "ClapTest"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout&) const override;

    double getTailLengthSeconds() const override { return isNonRealtime() ? 1.0 : 0.5; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override;
    void setStateInformation(const void*, int) override;
    int acceptedStateLoads() const noexcept override { return stateLoads; }

    juce::AudioParameterFloat* gain;
    juce::AudioParameterFloat* scMix;
    juce::AudioParameterBool* longDelay;
    juce::AudioParameterChoice* mode;
    juce::AudioParameterBool* bigEditor;
    juce::AudioParameterChoice* script;  // not saved with the state

    static constexpr int kDragMotions = 6000;   // more than the layer's queue holds
    static constexpr float kDragEnd = 0.75f;    // the gain's last value in the drag
    static constexpr float kClickValue = 0.5f;  // the sidechain mix's value after a click

private:
    void handleAsyncUpdate() override;
    void parameterValueChanged(int index, float) override;
    void parameterGestureChanged(int, bool) override {}
    void drag();
    void click();
    void stateCalled();

    std::array<std::vector<float>, 2> delayLines;
    int writePos = 0;
    int lastMode = 0;
    int lastModeProcessed = 0;  // audio thread
    int lastScript = 0;
    bool clickAfterStateCall = false;
    bool clickDue = false;
    int stateLoads = 0;
};
