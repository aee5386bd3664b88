// The panel: static layer (panel image, dial scales, tab), knob pointers and the moving parts.
#include "SkinEditor.h"

void SkinEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void SkinEditor::rebuildStatic(float k)
{
    juce::ignoreUnused(k);
    ++staticRebuilds;
    staticDirty = false;
}

void SkinEditor::paintPointer(juce::Graphics& g, const Knob& knob, float k) const
{
    juce::ignoreUnused(g, knob, k);
}

juce::Rectangle<float> SkinEditor::pointerBounds(const Knob& knob) const
{
    return {knob.centre.x - knob.radius, knob.centre.y - knob.radius, 2.0f * knob.radius, 2.0f * knob.radius};
}

bool SkinEditor::dimmed(const Knob& knob) const
{
    juce::ignoreUnused(knob);
    return false;
}
