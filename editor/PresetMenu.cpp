#include "SkinEditor.h"

std::unique_ptr<juce::LookAndFeel_V4> SkinEditor::makePresetMenuLnf(juce::Typeface::Ptr)
{
    return std::make_unique<juce::LookAndFeel_V4>();
}
void SkinEditor::showPresetMenu() {}
void SkinEditor::askSave() {}
void SkinEditor::askLoad() {}
