// The analyzer drawer: gain-reduction history, transient scope with its reference trace.
#include "SkinEditor.h"

void SkinEditor::paintDrawerStatic(juce::Graphics& g)
{
    juce::ignoreUnused(g);
}

void SkinEditor::paintHistory(juce::Graphics& g, juce::Rectangle<float> area, int points, float scale,
                              bool drawer) const
{
    juce::ignoreUnused(g, area, points, scale, drawer);
}

void SkinEditor::paintScopePlot(juce::Graphics& g, juce::Rectangle<float> area, bool drawer) const
{
    juce::ignoreUnused(g, area, drawer);
}
