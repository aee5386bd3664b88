// Knobs, image buttons and the panel's own clicks: what each changes, and that the host is
// told inside one gesture.
#include "EditorFixture.h"

namespace {

using Mods = juce::ModifierKeys;
// A fresh left-button state; the tests add shift or alt with withFlags, which returns a copy and
// leaves this constant as it is.
const Mods kLeft{Mods::leftButtonModifier};

// Listens to the processor for the test's lifetime.
struct Gestures : GestureCounter {
    // Registration lasts exactly as long as the object, so a test opens a block around the clicks
    // it wants counted. Changes made before the block, such as a setParam that prepares the start
    // value, stay out of the counts.
    explicit Gestures(GravlinProcessor& p) : proc(p) { proc.addListener(this); }
    ~Gestures() override { proc.removeListener(this); }
    GravlinProcessor& proc;
};

// Exact equality, with no tolerance for rounding. The bounds are compared first so that one pair
// of loops can index both images.
bool samePixels(const juce::Image& a, const juce::Image& b) {
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// One button painted alone at a physical scale, after an optional colour left in the context.
juce::Image paintButton(SkinEditor::ImgButton& b, float scale, juce::Colour before = {}) {
    // The image starts transparent, so any alpha found later was painted by the button. Its size
    // is rounded: 64 x 36 at 1.5 gives 96 x 54.
    juce::Image img(juce::Image::ARGB, juce::roundToInt((float) b.getWidth() * scale),
                    juce::roundToInt((float) b.getHeight() * scale), true);
    juce::Graphics g(img);
    // The scale goes into the context, not into the button: the button keeps its logical size and
    // paints as it would on a display of that scale.
    g.addTransform(juce::AffineTransform::scale(scale));
    // The default colour is fully transparent and means "leave the context alone". White at alpha
    // 0.2 is not transparent, so it is set.
    if (!before.isTransparent())
        g.setColour(before);
    b.paintButton(g, false, false);
    return img;
}

}  // namespace

using ControlsTest = EditorFixture;

TEST_F(ControlsTest, KnobDragLawWithAndWithoutShift) {
    auto& k = editor->inputKnob.slider;
    // The drag law works on the proportion of the knob's travel, so the checks read that and not
    // the value in the parameter's own units.
    const auto proportion = [&] { return k.valueToProportionOfLength(k.getValue()); };
    // Starting at the bottom stop makes 250 pixels exactly the whole range. This comes before the
    // counter exists, so its notification is not counted.
    k.setValue(k.proportionOfLengthToValue(0.0), juce::sendNotificationSync);
    Gestures gestures(*proc);

    k.mouseDown(mouseAt(k, {50.0f, 50.0f}));
    EXPECT_EQ(gestures.begins, 1);
    k.mouseDrag(mouseAt(k, {300.0f, 50.0f}));  // 250 right: the whole range
    EXPECT_NEAR(proportion(), 1.0, 1e-6);
    k.mouseDrag(mouseAt(k, {400.0f, 50.0f}));  // past the stop
    EXPECT_NEAR(proportion(), 1.0, 1e-6);
    // The 100 pixels beyond the stop were dropped, not stored: 25 / 250 = 0.1 comes off 1.0
    // straight away. With a stored overshoot the knob would still sit at 1.0 here.
    k.mouseDrag(mouseAt(k, {375.0f, 50.0f}));  // back 25: no dead zone at the stop
    EXPECT_NEAR(proportion(), 0.9, 1e-6);
    k.mouseDrag(mouseAt(k, {275.0f, -50.0f}));  // 100 up and 100 left
    EXPECT_NEAR(proportion(), 0.9, 1e-6);
    // The step is measured from the previous event at y = -50, so it is 250 down; a tenth of the
    // whole range leaves 0.9 - 0.1 = 0.8. Pressing shift in mid-drag must not make the value jump.
    k.mouseDrag(mouseAt(k, {275.0f, 200.0f}, kLeft.withFlags(Mods::shiftModifier)));  // shift, 250 down
    EXPECT_NEAR(proportion(), 0.8, 1e-6);
    // Were it counted, this move of 275 to the left would take off 1.1 and send the knob to its
    // lower stop.
    k.mouseDrag(mouseAt(k, {0.0f, 200.0f}, Mods(Mods::rightButtonModifier)));  // the popup button: nothing
    EXPECT_NEAR(proportion(), 0.8, 1e-6);
    k.mouseUp(mouseAt(k, {0.0f, 200.0f}));
    // All the moves, with the changes of modifier and button between them, belong to the one
    // gesture opened by mouseDown and closed by mouseUp.
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_FALSE(gestures.changeOutsideGesture);
    EXPECT_NEAR(getParam(*proc, "input"), 0.8f, 1e-6f);
}

TEST_F(ControlsTest, VerticalDragAtAFractionalXDoesNotDrift) {
    // Under a host scale, mouse positions are fractional: a purely vertical drag must move
    // the value by the vertical distance alone.
    auto& k = editor->attackKnob.slider;
    k.setValue(k.proportionOfLengthToValue(0.5), juce::sendNotificationSync);
    k.mouseDown(mouseAt(k, {10.6f, 50.0f}));
    // Twenty small events instead of one jump, so that an error made per event would add up. If x
    // were rounded to 11 on one side of the difference, each event would add 0.4 / 250 = 0.0016,
    // and twenty of them 0.032.
    for (int i = 1; i <= 20; ++i)
        k.mouseDrag(mouseAt(k, {10.6f, 50.0f - (float) i}));
    EXPECT_NEAR(k.dragPos, 0.5 + 20.0 / 250.0, 1e-9);
    k.mouseUp(mouseAt(k, {10.6f, 30.0f}));
}

TEST_F(ControlsTest, KnobHitCircleAtItsOddWidth) {
    auto& k = editor->inputKnob.slider;
    // The points below are chosen for this width: the centre is pixel 52 and the last column is
    // 104. With another width they would test something else, so the test stops here.
    ASSERT_EQ(k.getWidth(), 105);
    EXPECT_TRUE(k.hitTest(52, 52));
    EXPECT_TRUE(k.hitTest(104, 52));
    EXPECT_TRUE(k.hitTest(52, 104));
    EXPECT_FALSE(k.hitTest(0, 0));
    EXPECT_FALSE(k.hitTest(104, 104));
    // A click in the square's corner reaches the editor.
    editor->setVisible(true);
    // One pixel in from the corner is inside the knob's bounds but outside its circle, so only
    // hitTest can turn the click away. getComponentAt finds nothing in an invisible component,
    // which is why the editor is made visible first.
    EXPECT_EQ(editor->getComponentAt(k.getX() + 1, k.getY() + 1), editor.get());
    EXPECT_EQ(editor->getComponentAt(k.getX() + 52, k.getY() + 52), &k);
}

TEST_F(ControlsTest, AltClickAndLabelClickAreOneGestureEach) {
    auto& k = editor->mixKnob.slider;
    auto* mix = proc->apvts.getParameter("mix");
    setParam(*proc, "mix", 30.0f);
    {
        Gestures gestures(*proc);
        k.mouseDown(mouseAt(k, {40.0f, 40.0f}, kLeft.withFlags(Mods::altModifier)));
        // Forty pixels up would add 40 / 250 = 0.16 of the range if the reset had left a drag
        // running.
        k.mouseDrag(mouseAt(k, {40.0f, 0.0f}, kLeft.withFlags(Mods::altModifier)));  // no drag after the reset
        k.mouseUp(mouseAt(k, {40.0f, 0.0f}, kLeft.withFlags(Mods::altModifier)));
        // The default is normalised to 0..1, while getParam answers in the parameter's own units,
        // hence the conversion.
        EXPECT_NEAR(getParam(*proc, "mix"), mix->convertFrom0to1(mix->getDefaultValue()), 1e-4f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_GE(gestures.changes, 1);
        EXPECT_FALSE(gestures.changeOutsideGesture);
    }

    // A dial label (found by the painting of the scales) sets its knob, inside a gesture.
    const float s = editor->panelScale();
    // The list is replaced by hand, so the test does not depend on where the scales were painted.
    // Nothing may repaint between here and the clicks, or the painted labels could come back.
    editor->targets.clear();
    // An entry holds the knob, the proportion to set and the area in panel pixels. Proportion 0.25
    // of mix is the 25 expected below.
    editor->targets.add({&k, 0.25f, {2050.0f, 950.0f, 40.0f, 20.0f}});
    editor->targets.add({&editor->inputKnob.slider, 1.0f, kTab});  // over the tab: the label wins
    {
        Gestures gestures(*proc);
        // Targets are kept in panel pixels and mouse events come in editor pixels, so the point is
        // multiplied by the panel scale.
        editor->mouseDown(mouseAt(*editor, {2060.0f * s, 960.0f * s}));
        EXPECT_NEAR(getParam(*proc, "mix"), 25.0f, 1e-4f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_FALSE(gestures.changeOutsideGesture);

        editor->mouseDown(mouseAt(*editor, kTab.getCentre() * s));
        EXPECT_NEAR(getParam(*proc, "input"), 1.0f, 1e-6f);
        EXPECT_FALSE(editor->drawerOpen);
        // The same counter is still running: the second label click brings the totals to two.
        EXPECT_EQ(gestures.begins, 2);
        EXPECT_EQ(gestures.ends, 2);
    }
}

TEST_F(ControlsTest, RatioMeterAndLinkButtons) {
    setParam(*proc, "ratio", 1.0f);
    ASSERT_TRUE(editor->ratioButtons[1].getToggleState());
    {
        // The lit button: nothing happens.
        Gestures gestures(*proc);
        // triggerClick only posts a message; the click happens while pumpMessages runs. Without
        // the pump, the checks for "nothing happened" would pass for the wrong reason.
        editor->ratioButtons[1].triggerClick();
        pumpMessages();
        EXPECT_EQ(gestures.begins, 0);
        EXPECT_EQ(gestures.changes, 0);
        EXPECT_TRUE(editor->ratioButtons[1].getToggleState());
    }
    {
        Gestures gestures(*proc);
        editor->ratioButtons[4].triggerClick();
        pumpMessages();
        EXPECT_EQ(getParam(*proc, "ratio"), 4.0f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        EXPECT_FALSE(gestures.changeOutsideGesture);
        // Choosing one ratio must also put out the one lit before: exactly button 4 stays on.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(editor->ratioButtons[i].getToggleState(), i == 4) << i;
    }

    // The host sets the meter: the button lights and the face is redrawn, with no echo.
    {
        Gestures gestures(*proc);
        // Cleared first, so that finding it set afterwards proves the parameter change asked for
        // the redraw.
        editor->staticDirty = false;
        setParam(*proc, "meter", 2.0f);
        EXPECT_EQ(editor->meterMode, 2);
        EXPECT_TRUE(editor->staticDirty);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(editor->meterButtons[i].getToggleState(), i == 2) << i;
        // The one change is the host's own. A second would mean the editor had written the value
        // back.
        EXPECT_EQ(gestures.changes, 1);
        editor->meterButtons[0].triggerClick();
        pumpMessages();
        EXPECT_EQ(editor->meterMode, 0);
        // Still one in total, from the click: the host's change before it opened no gesture.
        EXPECT_EQ(gestures.begins, 1);
    }

    // Link lit: a click unlinks.
    setParam(*proc, "link", 1.0f);
    ASSERT_TRUE(editor->linkButton.getToggleState());
    {
        Gestures gestures(*proc);
        editor->linkButton.triggerClick();
        pumpMessages();
        EXPECT_EQ(getParam(*proc, "link"), 0.0f);
        EXPECT_FALSE(editor->linkButton.getToggleState());
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        editor->linkButton.triggerClick();
        pumpMessages();
        EXPECT_EQ(getParam(*proc, "link"), 1.0f);
    }
}

TEST_F(ControlsTest, SwitchButtonsToggleTheirParameters) {
    struct Case {
        SkinEditor::ImgButton* button;
        const char* id;
    };
    const Case cases[] = {
        {&editor->bypassButton, "bypass"}, {&editor->matchButton, "match"}, {&editor->trackButton, "track"},
        {&editor->hfButton, "hf"},         {&editor->punchButton, "punch"}, {&editor->scfButton, "scf"},
        {&editor->extButton, "ext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Read instead of assumed, so the test holds whether a switch starts on or off.
        const float before = getParam(*proc, c.id);
        Gestures gestures(*proc);
        c.button->triggerClick();
        pumpMessages();
        EXPECT_EQ(getParam(*proc, c.id), before > 0.5f ? 0.0f : 1.0f);
        EXPECT_EQ(c.button->getToggleState(), before < 0.5f);
        EXPECT_EQ(gestures.begins, 1);
        EXPECT_EQ(gestures.ends, 1);
        // Comes after the gesture checks, because this change reaches the same counter.
        setParam(*proc, c.id, before);  // the host sets it back: the button follows
        EXPECT_EQ(c.button->getToggleState(), before > 0.5f);
    }
}

TEST_F(ControlsTest, PanelClicksAndCursor) {
    const float s = editor->panelScale();
    const auto at = [&](float x, float y) { return mouseAt(*editor, {x * s, y * s}); };
    const auto hand = [&](float x, float y) {
        // The cursor is chosen in mouseMove, so the move has to come before the query, or the
        // answer would belong to the previous position.
        editor->mouseMove(at(x, y));
        return editor->getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor);
    };

    // Closed: the meter window cycles its views.
    EXPECT_TRUE(hand(1800.0f, 200.0f));
    EXPECT_FALSE(hand(1000.0f, 100.0f));
    // The view starts at 0 and wraps after 2. Ending on 0 matters: the check with the drawer open
    // expects it unchanged.
    for (int expected : {1, 2, 0}) {
        editor->staticDirty = false;
        editor->mouseDown(at(1800.0f, 200.0f));
        EXPECT_EQ(editor->faceView, expected);
        EXPECT_TRUE(editor->staticDirty);
    }

    // The tab opens the drawer.
    EXPECT_TRUE(hand(1100.0f, 950.0f));
    editor->mouseDown(at(1100.0f, 950.0f));
    // All that follows up to the closing click needs the open drawer, so a failure ends the test
    // here.
    ASSERT_TRUE(editor->drawerOpen);
    EXPECT_EQ(editor->getHeight(), 736);

    // Open: the meter window is inert, HOLD and the span pills act.
    EXPECT_FALSE(hand(1800.0f, 200.0f));
    editor->mouseDown(at(1800.0f, 200.0f));
    EXPECT_EQ(editor->faceView, 0);
    EXPECT_TRUE(hand(2200.0f, 1050.0f));
    editor->mouseDown(at(2200.0f, 1050.0f));
    EXPECT_TRUE(editor->holdScope);
    editor->mouseDown(at(2200.0f, 1050.0f));
    EXPECT_FALSE(editor->holdScope);

    EXPECT_TRUE(hand(1270.0f, 1050.0f));
    editor->mouseDown(at(1270.0f, 1050.0f));
    EXPECT_EQ(editor->histSpan, 5);
    // The span is also written to the processor's state tree, which outlives the editor.
    EXPECT_EQ((int) proc->apvts.state.getProperty("histSpan"), 5);
    EXPECT_FALSE(hand(1330.0f, 1050.0f));
    editor->mouseDown(at(1330.0f, 1050.0f));  // between two pills
    EXPECT_EQ(editor->histSpan, 5);
    editor->mouseDown(at(1410.0f, 1050.0f));
    EXPECT_EQ(editor->histSpan, 20);
    EXPECT_EQ((int) proc->apvts.state.getProperty("histSpan"), 20);

    editor->mouseDown(at(1100.0f, 950.0f));
    EXPECT_FALSE(editor->drawerOpen);
    EXPECT_EQ(editor->getHeight(), 496);
    // The fallback is true, so a missing property fails too: closing must really have stored
    // false.
    EXPECT_FALSE((bool) proc->apvts.state.getProperty("analyzer", true));
}

TEST_F(ControlsTest, ButtonFaceCachePerStateAndScale) {
    auto& b = editor->matchButton;
    ASSERT_EQ(b.getBounds().getWidth(), 64);
    ASSERT_EQ(b.getBounds().getHeight(), 36);
    // Set without notification, so only the face changes and no parameter is touched.
    b.setToggleState(false, juce::dontSendNotification);
    const auto off = paintButton(b, 2.0f);
    ASSERT_TRUE(b.faceCache[0].isValid());
    EXPECT_EQ(b.faceCache[0].getWidth(), 128);
    EXPECT_EQ(b.faceCache[0].getHeight(), 72);
    // The identity of the pixel data shows whether the cached image was kept: a face drawn again
    // into a new image would have another address, even with equal pixels.
    const auto* pixels = b.faceCache[0].getPixelData();
    paintButton(b, 2.0f);
    EXPECT_EQ(b.faceCache[0].getPixelData(), pixels);  // drawn once per state and scale

    b.setToggleState(true, juce::dontSendNotification);
    const auto on = paintButton(b, 2.0f);
    EXPECT_EQ(b.faceCache[0].getPixelData(), pixels);  // the other state keeps its own
    // Guards the check above: slot 0 would also stay untouched if the lit state were wrongly
    // painted from it, but then both pictures would be the same.
    EXPECT_FALSE(samePixels(on, off));

    // The button is still lit, so this fills slot 1. The slot's image made at scale 2 gives way to
    // one of 64 x 1.5 = 96 by 36 x 1.5 = 54.
    paintButton(b, 1.5f);
    EXPECT_EQ(b.faceCache[1].getWidth(), 96);
    EXPECT_EQ(b.faceCache[1].getHeight(), 54);
}

TEST_F(ControlsTest, ButtonFaceIgnoresTheColourLeftInTheContext) {
    for (auto* b : {&editor->matchButton, &editor->hfButton, &editor->ratioButtons[2]}) {
        for (float scale : {1.0f, 1.5f, 2.0f}) {
            for (bool on : {false, true}) {
                b->setToggleState(on, juce::dontSendNotification);
                const auto direct = paintButton(*b, scale);
                // JUCE draws images with the opacity of the context's current colour. A face drawn
                // without setting its own would come out at a fifth of its strength here.
                const auto afterAlpha = paintButton(*b, scale, juce::Colours::white.withAlpha(0.2f));
                // Two blank images would also be equal, so the alpha check that follows is needed
                // to give this one meaning.
                EXPECT_TRUE(samePixels(direct, afterAlpha)) << b->label << " at " << scale << (on ? " on" : " off");
                // The face is really there.
                EXPECT_GT(direct.getPixelAt(direct.getWidth() / 2, direct.getHeight() / 2).getAlpha(), 0);
            }
        }
    }
}

TEST_F(ControlsTest, SwitchFacesFollowTheirParameterInTheWholeEditor) {
    for (float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        setParam(*proc, "hf", 0.0f);
        // Painting the whole editor, not the button alone, also catches a face covered by, or left
        // over in, another layer.
        const auto off = paint(scale);
        setParam(*proc, "hf", 1.0f);
        const auto on = paint(scale);
        // At scale 1.5 the button's edges can fall between device pixels; the container is rounded
        // outwards so that partly covered ones are included.
        const auto area = (editor->hfButton.getBounds().toFloat() * scale).getSmallestIntegerContainer();
        int differing = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                differing += on.getPixelAt(x, y) != off.getPixelAt(x, y) ? 1 : 0;
        // Only part of a face changes when it lights, so a twentieth of the area is enough: for 64
        // x 36 pixels, more than 115 of 2304. A few stray edge pixels would not pass.
        EXPECT_GT(differing, area.getWidth() * area.getHeight() / 20);
    }
}
