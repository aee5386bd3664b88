#include "SkinEditor.h"

gv_presets::Preset SkinEditor::currentValues() const { return {}; }
void SkinEditor::applyValues(const gv_presets::Preset&, bool, bool) {}
bool SkinEditor::matches(const gv_presets::Preset&, bool, const UserExt*) const { return false; }
void SkinEditor::applyPreset(int) {}
void SkinEditor::stepPreset(int) {}
void SkinEditor::readSessionPreset() {}
bool SkinEditor::presetMatches() const { return false; }
