// The skin's artwork, drawn from code: the panel, the knob faces, the ring round the small
// knobs and the button caps. Everything is drawn with JUCE's software renderer and the
// embedded Inter, so the same sources give the same pixels on every run.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace artgen {

struct Artwork {
    juce::String fileName;  // e.g. "panel.png"
    juce::Image image;      // RGB for the panel, ARGB for everything else
};

class Generator {
public:
    // fontData: the bytes of resources/Inter.ttf.
    explicit Generator(const juce::MemoryBlock& fontData);

    // The 21 images, in the order of their file names.
    std::vector<Artwork> renderAll() const;

    // A check picture, not shipped: the panel with the knobs, rings and buttons placed as the
    // editor places them (buttons lit when `lit`), with outlines of what the editor draws on
    // top (dial scales, meter scale, preset box, ANALYZER tab, readout area).
    juce::Image renderPreview(bool lit) const;

    juce::Image panel() const;
    juce::Image knob(int which) const;  // 0 blue, 1 purple, 2 the small knob (knob_up)
    juce::Image knobRing() const;
    juce::Image capButton(bool on, bool vu) const;
    juce::Image switchButton(const juce::String& legend, int width, bool on) const;
    juce::Image bypassButton(bool on) const;

private:
    juce::Typeface::Ptr face;
    float capHeightPerHeight = 0.6f;  // cap height of Inter as a share of the font height

    juce::Path textPath(const juce::String& text, float capHeight, float tracking, juce::Point<float> centre,
                        float alignX = 0.5f) const;
    void engrave(juce::Graphics& g, const juce::String& text, float capHeight, float tracking,
                 juce::Point<float> centre, juce::Colour ink, float weight = 0.0f, float alignX = 0.5f) const;
    void legend(juce::Graphics& g, const juce::String& text, float capHeight, float tracking, juce::Point<float> centre,
                juce::Colour ink, float weight) const;
    void drawPanelDecor(juce::Graphics& g) const;
    void drawBranding(juce::Graphics& g) const;
    void drawCaptions(juce::Graphics& g) const;
    void drawScrew(juce::Graphics& g, juce::Point<float> c, float r, float slotAngle) const;
};

}  // namespace artgen
