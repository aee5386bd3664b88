// Skin images resampled to the display scale: repeated halving, then at most one final
// resampling to the exact size.
#include "ControlMath.h"
#include "SkinEditor.h"

#include <cmath>

namespace {

juce::Image clearedImage(int w, int h) {
    return juce::Image(juce::Image::ARGB, w, h, true, juce::NativeImageType());
}

// Draws src stretched over the whole of a new w x h image.
juce::Image resampled(const juce::Image& src, int w, int h, juce::Graphics::ResamplingQuality quality) {
    auto dst = clearedImage(w, h);
    juce::Graphics g(dst);
    g.setImageResamplingQuality(quality);
    g.setOpacity(1.0f);
    g.drawImage(src, juce::Rectangle<float>(0.0f, 0.0f, (float) w, (float) h));
    return dst;
}

// The source image at scale times its size, made by halving steps at medium quality and one
// final high-quality step (none when the halving lands on the target; a source already of
// the target size comes back shared).
juce::Image rescale(const juce::Image& source, float scale) {
    if (!source.isValid())
        return clearedImage(1, 1);
    const auto plan = gv_shell::rescalePlan(source.getWidth(), source.getHeight(), scale);
    juce::Image cur = source;
    for (auto size : plan.halvings)
        cur = resampled(cur, size.x, size.y, juce::Graphics::mediumResamplingQuality);
    if (!plan.finalDraw)
        return cur;
    return resampled(cur, plan.targetW, plan.targetH, juce::Graphics::highResamplingQuality);
}

}  // namespace

const juce::Image& SkinEditor::Img::at(float scale) {
    if (std::abs(scale - cachedScale) > 0.0001f) {
        // At scale 1 the source itself serves; an image that failed to decode becomes a
        // transparent pixel at every scale.
        if (std::abs(scale - 1.0f) < 0.0001f && source.isValid())
            cached = source;
        else
            cached = rescale(source, scale);
        cachedScale = scale;
    }
    return cached;
}
