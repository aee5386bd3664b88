// The editor's controls: knobs over the painted faces, image buttons, and the panel's own
// mouse handling (dial labels, tabs and pills).
#include "SkinEditor.h"

#include "SkinLayout.h"

SkinEditor::HitKnob::HitKnob() = default;
SkinEditor::HitKnob::~HitKnob() = default;
void SkinEditor::HitKnob::mouseDown(const juce::MouseEvent& e) { juce::Slider::mouseDown(e); }
void SkinEditor::HitKnob::mouseDrag(const juce::MouseEvent& e) { juce::Slider::mouseDrag(e); }
bool SkinEditor::HitKnob::hitTest(int x, int y) { return juce::Slider::hitTest(x, y); }
void SkinEditor::HitKnob::paint(juce::Graphics&) {}

SkinEditor::ImgButton::ImgButton() : juce::Button({}) {}
SkinEditor::ImgButton::~ImgButton() = default;
void SkinEditor::ImgButton::paintButton(juce::Graphics&, bool, bool) {}

void SkinEditor::setupKnob(Knob&, const char*, juce::Point<float>, float, float, float, Img&, juce::Point<float>) {}
void SkinEditor::setupButton(ImgButton&, Img&, Img&, juce::Point<float>, const juce::String&) {}
void SkinEditor::setupSwitch(ImgButton&, Img&, Img&, juce::Point<float>, const char*,
                             std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>&) {}
void SkinEditor::repaintKnob(const Knob&) {}
void SkinEditor::mouseMove(const juce::MouseEvent&) {}
void SkinEditor::mouseDown(const juce::MouseEvent&) {}
