// The processor's editor is the skinned one.
#include "PluginProcessor.h"
#include "SkinEditor.h"

juce::AudioProcessorEditor* GravlinProcessor::createEditor() {
    return new SkinEditor(*this);
}
