/*
 * Delays the main input through one ring buffer per channel, scales it by the gain and adds the
 * undelayed sidechain. The audio path reads the parameters afresh in each block, while changes of
 * the delay, mode and script parameters lead to handleAsyncUpdate, which sets the reported latency
 * and plays the scripted edits. State calls join the same route: they turn an armed click into a
 * due one and trigger another update. Each follower of a choice remembers the last index it saw,
 * so repeated updates do not replay an edit.
 */
#include "TestProcessor.h"

#include "TestEditor.h"

namespace {
constexpr int kRingSize = 64;  // > kLongLatency
}

TestProcessor::TestProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)
                               .withInput("Sidechain", juce::AudioChannelSet::stereo(), false)) {
    addParameter(gain = new juce::AudioParameterFloat({"gain", 1}, "Gain", 0.0f, 2.0f, 1.0f));
    addParameter(scMix = new juce::AudioParameterFloat({"scmix", 1}, "Sidechain Mix", 0.0f, 1.0f, 0.0f));
    addParameter(longDelay = new juce::AudioParameterBool({"delay", 1}, "Long Delay", false,
                                                          juce::AudioParameterBoolAttributes().withAutomatable(false)));
    addParameter(mode = new juce::AudioParameterChoice({"mode", 1}, "Mode", juce::StringArray{"A", "B", "C"}, 0));
    addParameter(bigEditor = new juce::AudioParameterBool({"big", 1}, "Big Editor", false));
    addParameter(script = new juce::AudioParameterChoice(
                     {"script", 1}, "Script", juce::StringArray{"None", "Drag and click", "Drag, click after state"}, 0,
                     juce::AudioParameterChoiceAttributes().withAutomatable(false)));

    // Gain and sidechain mix have no listener here, so the edits made inside handleAsyncUpdate do
    // not trigger it again.
    longDelay->addListener(this);
    mode->addListener(this);
    script->addListener(this);
    setLatencySamples(kShortLatency);
    for (auto& line : delayLines)
        line.assign(kRingSize, 0.0f);
}

TestProcessor::~TestProcessor() {
    // Listeners go first: a change arriving after the cancel could otherwise queue an update for
    // an object being destroyed.
    longDelay->removeListener(this);
    mode->removeListener(this);
    script->removeListener(this);
    cancelPendingUpdate();
}

bool TestProcessor::isBusesLayoutSupported(const BusesLayout& layout) const {
    const auto in = layout.getMainInputChannelSet();
    if (in != layout.getMainOutputChannelSet())
        return false;
    if (in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
        return false;
    // The sidechain may be disabled or differ from the main width, for example mono beside stereo.
    if (layout.inputBuses.size() > 1) {
        const auto sc = layout.inputBuses[1];
        if (!sc.isDisabled() && sc != juce::AudioChannelSet::mono() && sc != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

// The mode and script memories are kept, so preparing again clears the audio but replays no edit.
void TestProcessor::prepareToPlay(double, int) {
    for (auto& line : delayLines)
        std::fill(line.begin(), line.end(), 0.0f);
    writePos = 0;
}

void TestProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
    // Capped at two because there are two delay lines; the sidechain channels follow the main ones
    // in the buffer.
    const int mainChannels = std::min(2, getMainBusNumInputChannels());
    const int scChannels = getChannelCountOfBus(true, 1);
    const int latency = longDelay->get() ? kLongLatency : kShortLatency;
    // Mode "B" makes the processor move the gain itself while it processes: one gesture
    // around one value change, on the audio thread.
    const int m = mode->getIndex();
    // Acts on the change of index, so staying in "B" adds no further gestures. The value is
    // normalised: 0.125 on the 0 to 2 range is a gain of 0.25, and the load of g below already
    // picks it up for this block.
    if (m != lastModeProcessed) {
        lastModeProcessed = m;
        if (m == 1) {
            gain->beginChangeGesture();
            gain->setValueNotifyingHost(0.125f);
            gain->endChangeGesture();
        }
    }
    const float g = gain->get();
    const float s = scMix->get();

    for (int i = 0; i < buffer.getNumSamples(); ++i) {
        // Adding the ring size keeps the dividend positive: writePos 5 with latency 48 gives 21,
        // which is 48 samples back around the ring.
        const int readPos = (writePos - latency + kRingSize) % kRingSize;
        for (int c = 0; c < mainChannels; ++c) {
            auto* x = buffer.getWritePointer(c);
            delayLines[(size_t) c][(size_t) writePos] = x[i];
            float y = delayLines[(size_t) c][(size_t) readPos] * g;
            // A mono sidechain feeds both main channels: with stereo main, c = 1 reads buffer
            // channel 2 + 0.
            if (scChannels > 0)
                y += s * buffer.getReadPointer(mainChannels + std::min(c, scChannels - 1))[i];
            x[i] = y;
        }
        writePos = (writePos + 1) % kRingSize;
    }
}

void TestProcessor::parameterValueChanged(int index, float) {
    if (juce::MessageManager::existsAndIsCurrentThread() && index == longDelay->getParameterIndex())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void TestProcessor::handleAsyncUpdate() {
    // A direct call and a pending asynchronous one may both get here; setting the same latency and
    // comparing the remembered indices makes the second pass harmless.
    setLatencySamples(longDelay->get() ? kLongLatency : kShortLatency);

    // Mode "C" makes the processor move the gain itself, the way an editor
    // would: one gesture around one value change, on the message thread.
    const int m = mode->getIndex();
    if (m != lastMode) {
        lastMode = m;
        if (m == 2) {
            gain->beginChangeGesture();
            gain->setValueNotifyingHost(0.25f);
            gain->endChangeGesture();
        }
    }

    // Scripts, each run once when the host selects it.
    const int s = script->getIndex();
    // Going back to "None" also updates the memory, so choosing the same script later runs it
    // again.
    if (s != lastScript) {
        lastScript = s;
        if (s == 1) {
            drag();
            click();
        } else if (s == 2) {
            drag();
            clickAfterStateCall = true;
        }
    }
    // Set by stateCalled, and cleared before the click so that one state call yields one click.
    if (clickDue) {
        clickDue = false;
        click();
    }
}

void TestProcessor::drag() {
    gain->beginChangeGesture();
    for (int k = 1; k <= kDragMotions; ++k)
        gain->setValueNotifyingHost(kDragEnd * static_cast<float>(k) / kDragMotions);
    gain->endChangeGesture();
}

void TestProcessor::click() {
    scMix->beginChangeGesture();
    scMix->setValueNotifyingHost(kClickValue);
    scMix->endChangeGesture();
}

// The host saved or loaded the state: an armed click follows on the message thread.
void TestProcessor::stateCalled() {
    if (clickAfterStateCall) {
        clickAfterStateCall = false;
        clickDue = true;
        triggerAsyncUpdate();
    }
}

juce::AudioProcessorEditor* TestProcessor::createEditor() {
    return new TestEditor(*this);
}

void TestProcessor::getStateInformation(juce::MemoryBlock& dest) {
    juce::XmlElement xml("ClapTest");
    // Values are stored normalised under their parameter IDs. Leaving the script out keeps a later
    // load from starting one.
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId != nullptr && p != script)
            xml.setAttribute(withId->paramID, (double) p->getValue());
    copyXmlToBinary(xml, dest);
    stateCalled();
}

void TestProcessor::setStateInformation(const void* data, int size) {
    auto xml = getXmlFromBinary(data, size);
    // Rejected data changes no parameter, is not counted as a load and leaves an armed click
    // waiting.
    if (xml == nullptr || !xml->hasTagName("ClapTest"))
        return;
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p); withId != nullptr && p != script)
            if (xml->hasAttribute(withId->paramID))
                p->setValueNotifyingHost((float) xml->getDoubleAttribute(withId->paramID));
    ++stateLoads;
    stateCalled();  // after the values: their listeners may run the update at once
}

juce::AudioProcessor* createPluginFilter() {
    return new TestProcessor();
}
