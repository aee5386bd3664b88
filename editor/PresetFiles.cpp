#include "SkinEditor.h"

juce::File SkinEditor::userDir() { return {}; }
juce::Array<juce::File> SkinEditor::userFiles() { return {}; }
bool SkinEditor::readPreset(const juce::File&, gv_presets::Preset&, UserExt*) { return false; }
void SkinEditor::loadUserPreset(const juce::File&) {}
void SkinEditor::saveUserPreset(const juce::File&) {}
