#pragma once
// The test processor's editor: a plain panel whose height follows the
// "Big Editor" parameter, so the layer's resize request can be tested.

#include "TestProcessor.h"

class TestEditor final : public juce::AudioProcessorEditor,
                         private juce::AudioProcessorParameter::Listener,
                         private juce::AsyncUpdater {
public:
    static constexpr int kWidth = 320;
    static constexpr int kSmallHeight = 200;
    static constexpr int kBigHeight = 360;

    explicit TestEditor(TestProcessor& p);
    ~TestEditor() override;

    void paint(juce::Graphics& g) override;

private:
    void parameterValueChanged(int, float) override { triggerAsyncUpdate(); }
    void parameterGestureChanged(int, bool) override {}
    void handleAsyncUpdate() override;

    TestProcessor& processor;
};
