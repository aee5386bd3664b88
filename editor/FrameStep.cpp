// Frame clock and frame step of the skinned editor.
#include "SkinEditor.h"

void SkinEditor::vblank() {}
void SkinEditor::timerCallback() {}
void SkinEditor::frame(double, double) {}
void SkinEditor::stats(std::int64_t, std::int64_t, float& low, float& mean) const { low = 0.0f; mean = 0.0f; }
float SkinEditor::settingsSig() const { return 0.0f; }
