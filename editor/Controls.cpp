// The editor's controls: knobs over the painted faces, image buttons, and the panel's own
// mouse handling (dial labels, preset box, tab, meter window, HOLD and the span pills).
#include "ControlMath.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

// ---- HitKnob ------------------------------------------------------------------------------------

SkinEditor::HitKnob::HitKnob() = default;
SkinEditor::HitKnob::~HitKnob() = default;

// The base call comes first so that `dragPos` starts from the value it leaves behind: after an
// alt-click reset that is the default, not the value before the click.
void SkinEditor::HitKnob::mouseDown(const juce::MouseEvent& e) {
    // The slider begins the gesture, shows the value popup and takes the alt-click reset.
    juce::Slider::mouseDown(e);
    lastPos = e.position;
    dragPos = valueToProportionOfLength(getValue());
}

// Each event adds its own small step to `dragPos`, which is kept here rather than read back from
// the slider, so a value the slider rounds to its interval loses no slow movement.
void SkinEditor::HitKnob::mouseDrag(const juce::MouseEvent& e) {
    // Only inside the drag the slider's mouseDown began (with its gesture): not after an
    // alt-click reset, which ends its gesture at once.
    if (!isEnabled() || e.mods.isPopupMenu() || getThumbBeingDragged() < 0)
        return;
    // Fractional positions: under a host scale, whole pixels would add up a rounding drift.
    const double d = gv_shell::dragDelta(lastPos, e.position, e.mods.isShiftDown());
    // Measuring from the previous event, not from the press, lets shift change the speed mid-drag
    // without a jump: 10 pixels right add 0.04, or 0.004 with shift.
    lastPos = e.position;
    // Overshoot is dropped, not stored: 0.98 plus 0.04 stays at 1.0, and moving 10 pixels back
    // gives 0.96 at once.
    dragPos = gv_shell::dragClamp(dragPos + d);
    setValue(proportionOfLengthToValue(dragPos), juce::sendNotificationSync);
}

// Points in the corners outside the circle miss the knob and fall through to what lies beneath, so
// the panel's own mouse handling still gets them.
bool SkinEditor::HitKnob::hitTest(int x, int y) {
    return gv_shell::insideKnob(x, y, getWidth(), getHeight());
}

void SkinEditor::HitKnob::paint(juce::Graphics&) {
    // The editor draws the knob.
}

// ---- ImgButton ----------------------------------------------------------------------------------

SkinEditor::ImgButton::ImgButton() : juce::Button({}) {}
SkinEditor::ImgButton::~ImgButton() = default;

// Each toggle state keeps its own bitmap, drawn again only when its key changes. The label and the
// face pointers are not in the key, so they need to be set before the first paint.
void SkinEditor::ImgButton::paintButton(juce::Graphics& g, bool, bool) {
    if (owner == nullptr)
        return;
    const float ps = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int k = getToggleState() ? 1 : 0;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The editor's width is included because the drawing below also depends on `panelScale()`; a
    // button's own whole-pixel size can stay the same while the editor is resized.
    const std::array<float, 4> key{ps, (float) owner->getWidth(), w, h};

    if (!faceCache[k].isValid() || faceKey[k] != key) {
        faceKey[k] = key;
        faceCache[k] = juce::Image(juce::Image::ARGB, juce::jmax(1, juce::roundToInt(w * ps)),
                                   juce::jmax(1, juce::roundToInt(h * ps)), true);
        juce::Graphics cg(faceCache[k]);
        cg.addTransform(juce::AffineTransform::scale(ps));
        const float s = owner->panelScale();
        Img* face = k == 1 ? onFace : offFace;
        if (face != nullptr && face->source.isValid()) {
            const float fw = (float) face->source.getWidth() * s, fh = (float) face->source.getHeight() * s;
            cg.setOpacity(1.0f);
            // The context already scales by `ps` and the face is sized by `s`, so the image is
            // asked for at their product: at `s` 0.5 and `ps` 2, a source 100 wide covers 50
            // units, or 100 physical pixels.
            cg.drawImage(face->at(ps * s), juce::Rectangle<float>(w / 2.0f - fw / 2.0f, h / 2.0f - fh / 2.0f, fw, fh));
        }
        if (label.isNotEmpty() && s > 0.0f) {
            // From here on units are panel pixels, so the font height of 23 follows the panel, and
            // the centre is divided by `s` to land on the same spot. The check for `s` above zero
            // guards that division.
            cg.addTransform(juce::AffineTransform::scale(s));
            owner->drawText(cg, label, {w / 2.0f / s, h / 2.0f / s}, 23.0f, k == 1 ? kOnText : kOffText, 0.5f, 0.5f,
                            0.0f);
        }
    }

    // One to one onto the physical pixels, whatever colour the context was left with.
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.setOpacity(1.0f);
    g.drawImageTransformed(faceCache[k], juce::AffineTransform::scale(1.0f / ps));
}

// ---- Set-up --------------------------------------------------------------------------------------

void SkinEditor::setupKnob(Knob& k, const char* id, juce::Point<float> centre, float startAngle, float endAngle,
                           float radius, Img& image, juce::Point<float> pivot) {
    k.image = &image;
    k.centre = centre;
    k.startAngle = startAngle;
    k.endAngle = endAngle;
    k.radius = radius;
    k.pivot = pivot;

    auto& s = k.slider;
    s.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRotaryParameters(startAngle, endAngle, true);
    s.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    s.setPopupDisplayEnabled(true, true, this, 2000);
    // The callback holds `k` by reference, so the Knob must stay at the same address for as long
    // as its slider can change.
    s.onValueChange = [this, &k] { repaintKnob(k); };
    addAndMakeVisible(s);

    k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(proc.apvts, id, s);
    if (auto* param = proc.apvts.getParameter(id)) {
        // The parameter reports its default as a 0..1 proportion, while the slider needs real
        // units: 0.5 on a linear range of -20 to 20 becomes 0.
        const double def = param->convertFrom0to1(param->getDefaultValue());
        s.setDoubleClickReturnValue(true, def, juce::ModifierKeys::altModifier);
    }
}

void SkinEditor::setupButton(ImgButton& b, Img& on, Img& off, juce::Point<float> centre, const juce::String& label) {
    b.onFace = &on;
    b.offFace = &off;
    b.label = label;
    b.owner = this;
    b.setClickingTogglesState(false);
    // The button's address is the key, so a button must not move once it has been set up.
    buttonCentres[&b] = centre;
    addAndMakeVisible(b);
}

void SkinEditor::setupSwitch(ImgButton& b, Img& on, Img& off, juce::Point<float> centre, const char* id,
                             std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment) {
    setupButton(b, on, off, centre, {});
    // Has to follow `setupButton`, which turns toggling off; without it a click would leave the
    // toggle state, and so the attached parameter, unchanged.
    b.setClickingTogglesState(true);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(proc.apvts, id, b);
}

// A knob's value changed: repaint only the square its pointer sweeps.
void SkinEditor::repaintKnob(const Knob& k) {
    const float s = panelScale();
    const auto b = pointerBounds(k);
    const juce::Rectangle<float> scaled(b.getX() * s, b.getY() * s, b.getWidth() * s, b.getHeight() * s);
    // Rounding outwards plus one pixel covers soft edges: a span of 10.4 to 50.2 repaints 9 to 52.
    repaint(scaled.getSmallestIntegerContainer().expanded(1));
}

// ---- The panel's own mouse handling -------------------------------------------------------------

void SkinEditor::mouseMove(const juce::MouseEvent& e) {
    const float s = panelScale();
    if (s <= 0.0f)
        return;
    const auto p = e.position / s;
    bool hand = false;
    // Labels are tested before zones, in the same order as in `mouseDown`, so the hand appears
    // exactly where a click is taken.
    for (const auto& t : targets)
        if (t.rect.contains(p)) {
            hand = true;
            break;
        }
    if (!hand)
        hand = gv_shell::zoneIsClickable(gv_shell::zoneAt(p, drawerOpen, meterRect));
    setMouseCursor(hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SkinEditor::mouseDown(const juce::MouseEvent& e) {
    const float s = panelScale();
    if (s <= 0.0f)
        return;
    const auto p = e.position / s;

    // A dial label sets its knob as one complete gesture, so the host records it.
    for (const auto& t : targets) {
        if (t.rect.contains(p)) {
            if (t.slider != nullptr) {
                // Starts the gesture here and ends it when the scope closes, so the value change
                // below has to stay inside this block.
                juce::Slider::ScopedDragNotification gesture(*t.slider);
                t.slider->setValue(t.slider->proportionOfLengthToValue(t.proportion), juce::sendNotificationSync);
            }
            // A label takes the click even without a slider, so a zone lying under it does not
            // react as well.
            return;
        }
    }

    using gv_shell::Zone;
    const Zone zone = gv_shell::zoneAt(p, drawerOpen, meterRect);
    switch (zone) {
        case Zone::PresetBack: stepPreset(-1); break;
        case Zone::PresetForward: stepPreset(+1); break;
        case Zone::PresetMenu: showPresetMenu(); break;
        case Zone::Tab: setDrawer(!drawerOpen); break;
        case Zone::MeterFace:
            faceView = (faceView + 1) % 3;
            staticDirty = true;
            repaint();
            break;
        case Zone::Hold:
            holdScope = !holdScope;
            staticDirty = true;
            repaint();
            break;
        case Zone::Span0:
        case Zone::Span1:
        case Zone::Span2:
            // Relies on Span0 to Span2 being consecutive in the enum: Span1 gives index 1.
            histSpan = kSpans[(int) zone - (int) Zone::Span0];
            // Stored as a plain property of the state tree, not as a parameter; the null undo
            // manager keeps the change out of any undo history.
            proc.apvts.state.setProperty("histSpan", histSpan, nullptr);
            staticDirty = true;
            repaint();
            break;
        case Zone::None: break;
    }
}
