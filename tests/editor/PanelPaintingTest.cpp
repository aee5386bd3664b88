// Panel painting: the static layer and its rebuilds, the knob pointers and their caches, the
// dimmed small dials, the dial scales' click targets, and the edges at fractional scales.
#include <cmath>

#include "EditorFixture.h"
#include "Scale.h"

namespace {

// Editor-pixel rectangle of a panel-pixel rectangle, grown by one pixel for antialiasing.
juce::Rectangle<int> toImage(juce::Rectangle<float> panel, float s, float scale) {
    return (panel * (s * scale)).getSmallestIntegerContainer().expanded(1);
}

// Pixels that differ between two images, and whether all of them lie inside `area`.
struct Diff {
    int count = 0;
    int outside = 0;
};
Diff diff(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area) {
    Diff d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) {
                ++d.count;
                d.outside += !area.contains(x, y);
            }
    return d;
}

}  // namespace

class PanelPaintingTest : public EditorFixture {
protected:
    // Paints only the editor itself (no children) with a clip, as a partial repaint does.
    void paintArea(float scale, juce::Rectangle<float> panelArea) {
        juce::Image img(juce::Image::ARGB, (int) std::ceil(1159.0f * scale), (int) std::ceil(736.0f * scale), true);
        juce::Graphics g(img);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.reduceClipRegion((panelArea * editor->panelScale()).getSmallestIntegerContainer());
        editor->paint(g);
    }

    void setKnob(SkinEditor::Knob& knob, const char* id, float value) {
        setParam(*proc, id, value);
        knob.slider.setValue(proc->apvts.getParameter(id)->convertFrom0to1(proc->apvts.getParameter(id)->getValue()),
                             juce::dontSendNotification);
    }
};

TEST_F(PanelPaintingTest, PointerTurnsWithItsParameterAndNothingElseChanges) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        make();
        setKnob(editor->inputKnob, "input", 0.2f);
        const juce::Image before = paint(scale);
        setKnob(editor->inputKnob, "input", 0.7f);
        const juce::Image after = paint(scale);
        const auto area = toImage(editor->pointerBounds(editor->inputKnob), editor->panelScale(), scale);
        const Diff d = diff(before, after, area);
        EXPECT_GT(d.count, (int) (200 * scale * scale)) << scale;
        EXPECT_EQ(d.outside, 0) << scale;
    }
}

TEST_F(PanelPaintingTest, DimmedSmallDialBlendsAtFortyPercent) {
    // The scfhz dial with its filter switch on and off. Inside the ticks the static layer
    // shows only the ring on the panel: an off pixel lies 40 % of the way from the panel to
    // the on pixel. The turning face is drawn at 40 % too.
    const auto layerAndFace = [&](bool on) {
        setParam(*proc, "scf", on ? 1.0f : 0.0f);
        EXPECT_EQ(editor->dimmed(editor->scfhzKnob), !on);
        editor->staticDirty = true;
        paint(1.0f);
        juce::Image face(juce::Image::ARGB, 1159, 496, true);
        juce::Graphics g(face);
        g.addTransform(juce::AffineTransform::scale(0.5f));
        editor->paintPointer(g, editor->scfhzKnob, 0.5f);
        return std::make_pair(editor->staticLayer.createCopy(), face);
    };
    const auto [onLayer, onFace] = layerAndFace(true);
    const auto [offLayer, offFace] = layerAndFace(false);
    const juce::Image& panel = editor->panelImg.at(0.5f);

    const auto c = editor->scfhzKnob.centre * 0.5f;
    int compared = 0, faceMax[2] = {0, 0};
    for (int y = (int) c.y - 40; y <= (int) c.y + 40; ++y)
        for (int x = (int) c.x - 40; x <= (int) c.x + 40; ++x) {
            faceMax[0] = std::max(faceMax[0], (int) onFace.getPixelAt(x, y).getAlpha());
            faceMax[1] = std::max(faceMax[1], (int) offFace.getPixelAt(x, y).getAlpha());
            const float r = juce::Point<float>((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom(c) * 2.0f;
            if (r < 40.0f || r > 74.0f)
                continue;
            const auto p = onLayer.getPixelAt(x, y), q = offLayer.getPixelAt(x, y), b = panel.getPixelAt(x, y);
            if (std::abs((int) p.getRed() - (int) b.getRed()) + std::abs((int) p.getBlue() - (int) b.getBlue()) < 20)
                continue;
            ++compared;
            const auto expect = [](int bg, int fg) { return (float) bg + 0.4f * (float) (fg - bg); };
            EXPECT_NEAR(q.getRed(), expect(b.getRed(), p.getRed()), 3.0f) << x << "," << y;
            EXPECT_NEAR(q.getGreen(), expect(b.getGreen(), p.getGreen()), 3.0f) << x << "," << y;
            EXPECT_NEAR(q.getBlue(), expect(b.getBlue(), p.getBlue()), 3.0f) << x << "," << y;
        }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(faceMax[0], 255);
    EXPECT_NEAR(faceMax[1], 102, 2);
}

TEST_F(PanelPaintingTest, DimmedIsFalseForASwitchTheTreeDoesNotKnow) {
    SkinEditor::Knob knob;
    knob.switchId = "no-such-switch";
    EXPECT_FALSE(editor->dimmed(knob));
    knob.switchId = nullptr;
    EXPECT_FALSE(editor->dimmed(knob));
    // The knob is still painted, undimmed.
    knob.image = &editor->knobUpImg;
    knob.pivot = {86.5f, 86.5f};
    knob.centre = {200.0f, 200.0f};
    juce::Image img(juce::Image::ARGB, 200, 200, true);
    juce::Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(0.5f));
    editor->paintPointer(g, knob, 0.5f);
    EXPECT_GT(img.getPixelAt(100, 100).getAlpha(), 250);
}

TEST_F(PanelPaintingTest, NoDarkEdgeAtFractionalScales) {
    for (const bool drawer : {false, true})
        for (const float scale : {1.25f, 1.5f, 1.75f, 2.0f}) {
            editor->setDrawer(drawer);
            const juce::Image img = paint(scale);
            const int lastX = img.getWidth() - 1, lastY = img.getHeight() - 1;
            int black = 0;
            for (int y = 0; y <= lastY; ++y)
                black += img.getPixelAt(lastX, y).getBrightness() < 0.02f;
            for (int x = 0; x <= lastX; ++x)
                black += img.getPixelAt(x, lastY).getBrightness() < 0.02f;
            // The layer's own last column (ceil of the scaled panel).
            const juce::Image& layer = editor->staticLayer;
            for (int y = 0; y < layer.getHeight(); ++y)
                black += layer.getPixelAt(layer.getWidth() - 1, y).getBrightness() < 0.02f;
            EXPECT_EQ(black, 0) << scale << " drawer " << drawer;
            // At the right edge the last column continues its neighbour.
            const int y = img.getHeight() / 3;
            EXPECT_LE(std::abs(img.getPixelAt(lastX, y).getBrightness() - img.getPixelAt(lastX - 1, y).getBrightness()),
                      0.1f);
        }
}

TEST_F(PanelPaintingTest, StaticLayerRebuildsOnlyWhenItMust) {
    paint(2.0f);
    EXPECT_EQ(editor->staticRebuilds, 1);
    EXPECT_FALSE(editor->spriteMode);  // only while the moving layer paints
    EXPECT_EQ(editor->staticLayer.getWidth(), 2318);
    EXPECT_EQ(editor->staticLayer.getHeight(), 992);  // the panel 991, the 496-pixel editor 992
    EXPECT_EQ(editor->staticLayer.getFormat(), juce::Image::RGB);

    paint(1.0f);
    EXPECT_EQ(editor->staticRebuilds, 2);
    for (int i = 0; i < 20; ++i)
        paintArea(1.0f, editor->meterRect.expanded(8.0f));
    paintArea(1.0f, editor->pointerBounds(editor->mixKnob));
    EXPECT_EQ(editor->staticRebuilds, 2);
    paint(1.00001f);
    EXPECT_EQ(editor->staticRebuilds, 2);
    paint(1.5f);
    EXPECT_EQ(editor->staticRebuilds, 3);
    paint(1.5f);
    EXPECT_EQ(editor->staticRebuilds, 3);

    editor->setDrawer(true);
    paint(1.5f);
    EXPECT_EQ(editor->staticRebuilds, 4);
    EXPECT_EQ(editor->staticLayer.getHeight(), (int) std::ceil(1471.0f * 0.75f));
}

TEST_F(PanelPaintingTest, PointerCacheRendersOnlyOnChange) {
    paint(1.0f);
    const int renders = editor->pointerRenders;
    EXPECT_EQ(renders, 7);
    const float now = getParam(*proc, "attack");
    setKnob(editor->attackKnob, "attack", now);
    paint(1.0f);
    EXPECT_EQ(editor->pointerRenders, renders);
    setKnob(editor->attackKnob, "attack", now < 0.5f ? now + 0.3f : now - 0.3f);
    paintArea(1.0f, editor->pointerBounds(editor->attackKnob));
    EXPECT_EQ(editor->pointerRenders, renders + 1);
    paint(2.0f);
    EXPECT_EQ(editor->pointerRenders, renders + 8);
}

TEST_F(PanelPaintingTest, PointerBoundsCoverTheTurningFace) {
    struct Case {
        SkinEditor::Knob* knob;
        float radius;
    } cases[] = {
        {&editor->inputKnob, std::sqrt(100.0f * 100.0f + 125.0f * 125.0f) + 3.0f},
        {&editor->attackKnob, std::sqrt(89.0f * 89.0f + 112.0f * 112.0f) + 3.0f},
        {&editor->mixKnob, std::sqrt(86.5f * 86.5f + 86.5f * 86.5f) + 3.0f},
    };
    for (const auto& c : cases) {
        const auto b = editor->pointerBounds(*c.knob);
        EXPECT_NEAR(b.getWidth(), 2.0f * c.radius, 1e-3f);
        EXPECT_NEAR(b.getCentreX(), c.knob->centre.x, 1e-3f);
        EXPECT_NEAR(b.getCentreY(), c.knob->centre.y, 1e-3f);
    }
    SkinEditor::Knob bare;
    bare.centre = {10.0f, 20.0f};
    EXPECT_EQ(editor->pointerBounds(bare), juce::Rectangle<float>(7.0f, 17.0f, 6.0f, 6.0f));
}

TEST_F(PanelPaintingTest, DialScalesFillTheTargetsInOrder) {
    paint(1.0f);
    const auto& t = editor->targets;
    // input and output: 9 dots + 9 labels; attack and release: 7 dots + 4 labels; small
    // dials: one per labelled tick (6, 7, 5).
    ASSERT_EQ(t.size(), 18 + 18 + 11 + 11 + 6 + 7 + 5);
    const juce::Slider* order[] = {&editor->inputKnob.slider,   &editor->outputKnob.slider, &editor->attackKnob.slider,
                                   &editor->releaseKnob.slider, &editor->scfhzKnob.slider,  &editor->extdbKnob.slider,
                                   &editor->mixKnob.slider};
    const int counts[] = {18, 18, 11, 11, 6, 7, 5};
    int i = 0;
    for (int k = 0; k < 7; ++k)
        for (int n = 0; n < counts[k]; ++n, ++i)
            EXPECT_EQ(t[i].slider, order[k]) << i;

    // Attack: dots at all seven numbers, labels at 1, 3, 5, 7, each at its knob position.
    int dots = 0, labels = 0;
    for (int j = 36; j < 47; ++j) {
        const bool dot = t[j].rect.getWidth() == 24.0f && t[j].rect.getHeight() == 24.0f;
        dots += dot;
        labels += !dot;
        if (!dot) {
            EXPECT_EQ(t[j].rect.getHeight(), 36.0f);
        }
    }
    EXPECT_EQ(dots, 7);
    EXPECT_EQ(labels, 4);
    EXPECT_NEAR(t[36].proportion, (float) mx4::scale::attackPos(1.0), 1e-6f);
    EXPECT_NEAR(t[46].proportion, (float) mx4::scale::attackPos(7.0), 1e-6f);
    // The "∞" label of the input scale (one character) is 32 wide, centred on its dot's angle.
    EXPECT_EQ(t[1].rect.getWidth(), 32.0f);
    EXPECT_EQ(t[0].proportion, 0.0f);

    // Small dial labels sit outside the ticks; the scfhz middle minor tick follows the range.
    const auto& first = t[58];
    EXPECT_EQ(first.slider, order[4]);
    EXPECT_NEAR(first.proportion, proc->apvts.getParameter("scfhz")->convertTo0to1(60.0f), 1e-6f);
    EXPECT_GT(first.rect.getCentre().getDistanceFrom(editor->scfhzKnob.centre), 97.0f);
}

TEST_F(PanelPaintingTest, AnalyzerTabShowsTheDrawerState) {
    const auto tabPixel = [&](bool open) {
        editor->setDrawer(open);
        const juce::Image img = paint(1.0f);
        // A point inside the capsule, left of the caption.
        return img.getPixelAt((int) ((kTab.getX() + 14.0f) * 0.5f), (int) (kTab.getCentreY() * 0.5f));
    };
    const auto closed = tabPixel(false), open = tabPixel(true);
    EXPECT_GT(closed.getBrightness(), 0.8f);  // light capsule
    EXPECT_LT(open.getBrightness(), 0.6f);    // filled in navy
}
