// Meter face, preset box and readouts of the skinned editor.
#include "SkinEditor.h"

double SkinEditor::meterTarget() const { return 0.0; }
void SkinEditor::pill(juce::Graphics&, juce::Rectangle<float>, const juce::String&, bool, float) const {}
void SkinEditor::paintMeterStatic(juce::Graphics&) {}
void SkinEditor::paintMeterMoving(juce::Graphics&) const {}
void SkinEditor::paintMatchReadout(juce::Graphics&) const {}
void SkinEditor::paintDrawerReadouts(juce::Graphics&) const {}
void SkinEditor::paintPresetBox(juce::Graphics&) const {}
