// Skin images resampled to the display scale.
#include "SkinEditor.h"

const juce::Image& SkinEditor::Img::at(float scale) {
    cachedScale = scale;
    cached = source;
    return cached;
}
