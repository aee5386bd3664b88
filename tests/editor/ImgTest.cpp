// Skin images at the display scale: sizes, sharing and the cache of one scale.
#include "EditorFixture.h"

using ImgTest = EditorFixture;

TEST_F(ImgTest, DecodedAtTheirTableSizes) {
    struct Case {
        SkinEditor::Img* img;
        int w, h;
    };
    const Case cases[] = {
        {&editor->panelImg, 2318, 991},   {&editor->knobBlueImg, 200, 225}, {&editor->knobPurpleImg, 178, 201},
        {&editor->knobRingImg, 235, 277}, {&editor->knobUpImg, 173, 165},   {&editor->bypassOnImg, 171, 71},
        {&editor->bypassOffImg, 167, 67}, {&editor->ratioOnImg, 128, 71},   {&editor->vuOffImg, 128, 71},
        {&editor->linkedOnImg, 187, 55},  {&editor->extOffImg, 196, 55},    {&editor->filterOnImg, 196, 55},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.img->source.isValid());
        EXPECT_EQ(c.img->source.getWidth(), c.w);
        EXPECT_EQ(c.img->source.getHeight(), c.h);
    }
}

TEST_F(ImgTest, AtSharesTheSourceAtOneAndCachesOneScale) {
    SkinEditor::Img img;
    img.source = editor->knobBlueImg.source;
    EXPECT_EQ(img.cachedScale, 0.0f);

    for (float scale : {1.0f, 0.99995f, 1.00009f}) {
        img.cachedScale = 0.0f;
        const auto& a = img.at(scale);
        EXPECT_EQ(a.getPixelData(), img.source.getPixelData()) << scale;  // the source itself
    }

    const auto& quarter = img.at(0.25f);
    EXPECT_EQ(quarter.getWidth(), 50);
    EXPECT_EQ(quarter.getHeight(), 56);
    const auto* pixels = quarter.getPixelData();
    EXPECT_EQ(img.at(0.25f).getPixelData(), pixels);     // the same scale: no work
    EXPECT_EQ(img.at(0.25009f).getPixelData(), pixels);  // within 0.0001
    EXPECT_NE(img.at(0.2502f).getPixelData(), pixels);   // beyond: a new copy
    EXPECT_EQ(img.at(1.5f).getWidth(), 300);
    EXPECT_EQ(img.at(1.5f).getHeight(), 338);
    EXPECT_EQ(img.cachedScale, 1.5f);

    // The panel at half size: 495.5 rounds to even.
    SkinEditor::Img panel;
    panel.source = editor->panelImg.source;
    EXPECT_EQ(panel.at(0.5f).getBounds(), juce::Rectangle<int>(0, 0, 1159, 496));
    EXPECT_EQ(panel.at(0.5f).getFormat(), juce::Image::ARGB);

    // A downscale keeps the picture: the knob's centre stays as opaque as in the source.
    const auto src = img.source.getPixelAt(100, 125);
    const auto small = img.at(0.25f).getPixelAt(25, 31);
    EXPECT_NEAR(small.getAlpha(), src.getAlpha(), 8);
}

TEST_F(ImgTest, MissingImageIsOneTransparentPixel) {
    SkinEditor::Img img;
    for (float scale : {1.0f, 0.5f, 2.0f}) {
        const auto& a = img.at(scale);
        ASSERT_TRUE(a.isValid());
        EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(0, 0, 1, 1));
        EXPECT_EQ(a.getPixelAt(0, 0).getAlpha(), 0);
    }
}
