// Shared helpers of the editor tests: a processor with its skinned editor (no window), the
// editor painted into an image at a chosen display scale, parameter access in the
// parameters' own units, and a listener that counts the host gestures.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "PluginProcessor.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

// Sets a parameter to a value in its own units, as a host would.
inline void setParam(GravlinProcessor& p, const char* id, float value) {
    auto* param = p.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

inline float getParam(GravlinProcessor& p, const char* id) {
    return p.apvts.getRawParameterValue(id)->load();
}

// Writes n gain-reduction history points into the processor's FIFO, as the audio thread
// would (as many as fit).
inline void pushGrPoints(GravlinProcessor& p, int n, float grDb, float outPeak, float inPeak) {
    int s1 = 0, b1 = 0, s2 = 0, b2 = 0;
    p.grFifo.prepareToWrite(n, s1, b1, s2, b2);
    for (int i = 0; i < b1; ++i)
        p.grPoints[(std::size_t)(s1 + i)] = {grDb, outPeak, inPeak};
    for (int i = 0; i < b2; ++i)
        p.grPoints[(std::size_t)(s2 + i)] = {grDb, outPeak, inPeak};
    p.grFifo.finishedWrite(b1 + b2);
}

// Counts gesture begins/ends and value changes the processor reports to its listeners (the
// host's view of the editor's edits).
struct GestureCounter : juce::AudioProcessorListener {
    int begins = 0, ends = 0, changes = 0;
    int lastIndex = -1;
    bool changeOutsideGesture = false;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override {
        ++changes;
        lastIndex = index;
        if (begins == ends)
            changeOutsideGesture = true;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
};

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);  // JUCE's own message pump
}

// True when the run has an X server of its own for the tests that need windows (TestMain.cpp).
bool testDisplay();

// Delivers the messages waiting on the message thread's queue (button clicks, async updates).
inline void pumpMessages(int most = 100) {
    for (int i = 0; i < most && juce::dispatchNextMessageOnSystemQueue(true); ++i) {
    }
}

// Runs the message loop until `done` holds, or for `ms` (long enough for a loaded machine's X
// server to deliver what a test did).
template <typename Done>
bool pumpUntil(Done done, int ms = 10000) {
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end) {
        if (done())
            return true;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(2);
    }
    return done();
}

// A prepared processor and its editor, built without any window.
class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    void make() {
        editor.reset();
        proc = std::make_unique<GravlinProcessor>();
        proc->setPlayConfigDetails(2, 2, 48000.0, 512);
        proc->prepareToPlay(48000.0, 512);
        editor = std::make_unique<SkinEditor>(*proc);
    }

    void TearDown() override {
        editor.reset();
        if (proc != nullptr)
            proc->releaseResources();
        proc.reset();
    }

    // Paints the whole editor (children included) into an image of scale times its size.
    juce::Image paint(float scale) { return paint(*editor, scale); }

    static juce::Image paint(juce::Component& c, float scale) {
        const int w = (int) std::ceil((float) c.getWidth() * scale);
        const int h = (int) std::ceil((float) c.getHeight() * scale);
        juce::Image img(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(scale));
        c.paintEntireComponent(g, true);
        return img;
    }

    // A mouse event on the component at a position in its own coordinates.
    static juce::MouseEvent mouseAt(
        juce::Component& c, juce::Point<float> pos,
        juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), int clicks = 1) {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                                pos, juce::Time::getCurrentTime(), clicks, false);
    }

    std::unique_ptr<GravlinProcessor> proc;
    std::unique_ptr<SkinEditor> editor;
};
