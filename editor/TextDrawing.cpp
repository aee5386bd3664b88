// Text: Inter at a point size, drawn from cached outlines or cached bitmaps.
#include "SkinEditor.h"

void SkinEditor::drawText(juce::Graphics& g, const juce::String& text, juce::Point<float> pos, float size,
                          juce::Colour colour, float stroke, float alignX, float maxWidth) const
{
    juce::ignoreUnused(stroke, maxWidth);
    g.setColour(colour);
    g.setFont(juce::Font(size));
    g.drawSingleLineText(text, (int) pos.x, (int) pos.y,
                         alignX >= 1.0f ? juce::Justification::right
                                        : (alignX > 0.0f ? juce::Justification::horizontallyCentred
                                                         : juce::Justification::left));
}

juce::Font SkinEditor::interFont(float pointSize) const
{
    return juce::Font(interTypeface).withHeight(pointSize * 3408.0f / 2816.0f);
}
