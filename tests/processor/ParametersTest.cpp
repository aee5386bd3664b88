/*
 * Checks the processor's parameters as a host sees them: order, ranges, defaults, the text made
 * from a value and the value read back from typed text. The expected layout stands in one table
 * that is compared with a new processor entry by entry. The later tests take parameters by ID and
 * go through getText and getValueForText, or call the text functions directly. Values in the
 * tables are in plain units such as Hz, dB or choice index, while JUCE passes 0 to 1, so the
 * checks convert between the two.
 */
#include <cmath>

#include "Parameters.h"
#include "ProcessorFixture.h"
#include "Scale.h"

namespace {

enum class Kind { Float, Choice, Bool };

// One expected parameter. The bounds and the default are plain values; for a choice they are
// indices, so ratio runs from 0 to 4.
struct ParamRow {
    const char* id;
    const char* name;
    Kind kind;
    float lo, hi, def;
    int hint;
    bool automatable;
    const char* label;
    const char* defaultText;
};

// The row number is the position in the host's list, so the order of the rows is itself under
// test. A new parameter needs a row at its own position.
const ParamRow kTable[] = {
    {"input", "Input", Kind::Float, 0, 1, 0.199982f, 1, true, "", "-40.57 dB"},
    {"output", "Output", Kind::Float, 0, 1, 0.625916f, 1, true, "", "-17.96 dB"},
    {"attack", "Attack", Kind::Float, 0, 1, 0.5f, 1, true, "", "4.00"},
    {"release", "Release", Kind::Float, 0, 1, 0.665955f, 1, true, "", "5.00"},
    {"ratio", "Ratio", Kind::Choice, 0, 4, 0, 1, true, "", "4:1"},
    {"bypass", "Bypass", Kind::Bool, 0, 1, 0, 1, true, "", "Off"},
    {"link", "Stereo Link", Kind::Choice, 0, 1, 1, 2, true, "", "Linked"},
    {"mix", "Dry/Wet", Kind::Float, 0, 100, 100, 2, true, "%", "100 %"},
    {"hf", "HF Make-Up", Kind::Bool, 0, 1, 0, 2, true, "", "Off"},
    {"punch", "Sidechain Punch", Kind::Bool, 0, 1, 0, 2, true, "", "Off"},
    {"scf", "Sidechain Filter", Kind::Bool, 0, 1, 0, 2, true, "", "Off"},
    {"scfhz", "Sidechain Filter Freq", Kind::Float, 53.1f, 2000, 200, 2, true, "Hz", "200 Hz"},
    {"ext", "External Sidechain", Kind::Bool, 0, 1, 0, 2, true, "", "Off"},
    {"extdb", "External Sidechain Level", Kind::Float, -35, 35, 0, 2, true, "dB", "0.0 dB"},
    {"meter", "Meter", Kind::Choice, 0, 2, 0, 1, false, "", "GR"},
    {"match", "Bypass Level Match", Kind::Bool, 0, 1, 0, 3, false, "", "Off"},
    {"track", "Track Mode", Kind::Bool, 0, 1, 0, 4, false, "", "Off"},
};

}  // namespace

TEST(Parameters, TableInHostOrder) {
    GravlinProcessor p;
    const auto& list = p.getParameters();
    // The count is written here and again as the loop bound, so both must grow with kTable. A
    // mismatch ends the test before rows and parameters are paired wrongly.
    ASSERT_EQ(list.size(), 17);
    for (int i = 0; i < 17; ++i) {
        const ParamRow& row = kTable[i];
        SCOPED_TRACE(row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(list[i]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getParameterID(), row.id);
        EXPECT_EQ(param->getName(100), row.name);
        EXPECT_EQ(param->getVersionHint(), row.hint);
        EXPECT_EQ(param->isAutomatable(), row.automatable);
        EXPECT_EQ(param->getLabel(), row.label);
        EXPECT_FALSE(param->isMetaParameter());
        EXPECT_EQ(param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ(param->isBoolean(), row.kind == Kind::Bool);
        switch (row.kind) {
            case Kind::Float: EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(param), nullptr); break;
            case Kind::Choice: EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(param), nullptr); break;
            case Kind::Bool: EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(param), nullptr); break;
        }
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ(range.start, row.lo);
        EXPECT_EQ(range.end, row.hi);
        // The default is stored normalised, so it may come back slightly off: 200 Hz returns from
        // the logarithmic range as 200.0000153. Hence the float tolerance here, while the next
        // check can be exact because both sides take the same conversion.
        EXPECT_FLOAT_EQ(param->convertFrom0to1(param->getDefaultValue()), row.def);
        EXPECT_EQ(getParam(p, row.id), param->convertFrom0to1(param->getDefaultValue()));
        EXPECT_EQ(param->getCurrentValueAsText(), row.defaultText);
    }
    // The host's bypass control must be the same object as the "bypass" entry, not a second
    // parameter beside it.
    EXPECT_EQ(p.getBypassParameter(), p.apvts.getParameter("bypass"));
}

TEST(Parameters, SidechainFrequencyIsLogarithmic) {
    GravlinProcessor p;
    auto* f = p.apvts.getParameter("scfhz");
    // Halfway along a logarithmic range lies the geometric mean: sqrt(53.1 * 2000) is about 325.9,
    // whereas a linear range would give about 1026.6.
    EXPECT_NEAR(f->convertFrom0to1(0.5f), 325.9f, 0.05f);
    // ln(200 / 53.1) / ln(2000 / 53.1) = 1.326 / 3.629, or about 0.3655.
    EXPECT_NEAR(f->getDefaultValue(), 0.3655f, 0.0001f);
    EXPECT_FLOAT_EQ(f->convertFrom0to1(0.0f), 53.1f);
    EXPECT_FLOAT_EQ(f->convertFrom0to1(1.0f), 2000.0f);
}

TEST(Parameters, ValueTexts) {
    using namespace gravlin::params;
    struct Row {
        juce::String text, expected;
    };
    // Several rows sit on rounding edges. Mix ties go to the even number, so 50.5 gives 50 and
    // 51.5 gives 52. The frequency format is chosen before rounding: 99.96 is below 100 and keeps
    // one decimal, giving "100.0 Hz", while 200 has none. The external level takes its sign before
    // rounding too, so 0.04 gives "+0.0 dB" but exact zero has no sign.
    const Row rows[] = {
        {knobText(0.0f, mx4::scale::levelMark, true), "-Inf dB"},
        {knobText(0.199982f, mx4::scale::levelMark, true), "-40.57 dB"},
        {knobText(1.0f, mx4::scale::levelMark, true), "0.00 dB"},
        {knobText(0.625916f, mx4::scale::levelMark, true), "-17.96 dB"},
        {knobText(0.5f, mx4::scale::attackNum, false), "4.00"},
        {knobText(0.665955f, mx4::scale::releaseNum, false), "5.00"},
        {mixText(100.0f), "100 %"},
        {mixText(50.5f), "50 %"},
        {mixText(51.5f), "52 %"},
        {scfHzText(53.1f), "53.1 Hz"},
        {scfHzText(99.94f), "99.9 Hz"},
        {scfHzText(99.96f), "100.0 Hz"},
        {scfHzText(200.0f), "200 Hz"},
        {scfHzText(325.8834f), "325.883 Hz"},
        {extDbText(0.0f), "0.0 dB"},
        {extDbText(12.0f), "+12.0 dB"},
        {extDbText(0.04f), "+0.0 dB"},
        {extDbText(-0.04f), "-0.0 dB"},
        {extDbText(-35.0f), "-35.0 dB"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.text, r.expected);

    // The host's view goes through the same functions.
    GravlinProcessor p;
    auto* ext = p.apvts.getParameter("extdb");
    EXPECT_EQ(ext->getText(ext->convertTo0to1(12.0f), 8), "+12.0 dB");
    auto* ratio = p.apvts.getParameter("ratio");
    // Normalised 1.0 is the last of the five choices, index 4.
    EXPECT_EQ(ratio->getText(1.0f, 8), "ALL");
}

TEST(Parameters, TextEntryParsesAndNeverGivesNaN) {
    GravlinProcessor p;
    struct Row {
        const char* id;
        juce::String text;
        float value;
    };
    // Input ignores the sign, so "12" and "-12" both give 0.75, and infinity of either sign gives
    // 0. Attack keeps it: "-inf" gives 0 but "Inf dB" gives 1. An unlisted ratio such as "16:1"
    // falls back to index 0. The rows with huge exponents check that the exponent's digits cannot
    // break the parse.
    const Row rows[] = {
        {"input", "-inf", 0.0f},
        {"input", "Inf dB", 0.0f},
        {"input", juce::CharPointer_UTF8("\xe2\x88\x9e"), 0.0f},
        {"input", "12", 0.75f},
        {"input", "-12", 0.75f},
        {"input", " -12 dB ", 0.75f},
        {"input", "0", 1.0f},
        {"input", "no number", 1.0f},
        {"input", "-36", 0.25f},
        {"input", "-80", 0.0f},
        {"attack", "-inf", 0.0f},
        {"attack", juce::CharPointer_UTF8("\xe2\x88\x9e"), 0.0f},
        {"attack", "Inf dB", 1.0f},
        {"attack", "7", 1.0f},
        {"attack", "1", 0.0f},
        {"attack", "nan", 0.0f},
        {"release", "nan", 0.0f},
        {"release", "4", 0.5f},
        {"release", "8", 1.0f},
        {"ratio", "4:1", 0},
        {"ratio", "8:1", 1},
        {"ratio", "12:1", 2},
        {"ratio", "20:1", 3},
        {"ratio", "ALL", 4},
        {"ratio", "all", 4},
        {"ratio", "16:1", 0},
        {"ratio", "+8", 1},
        {"ratio", " 20", 3},
        {"ratio", "-8", 0},
        {"ratio", "99999999999999999999", 0},
        {"mix", "50", 50.0f},
        {"mix", "nan", 0.0f},
        {"mix", "inf", 100.0f},
        {"mix", "-inf", 0.0f},
        {"mix", "150", 100.0f},
        {"scfhz", "1000 Hz", 1000.0f},
        {"scfhz", "nan", 53.1f},
        {"scfhz", "1e9", 2000.0f},
        {"scfhz", "-5", 53.1f},
        {"extdb", "-inf", -35.0f},
        {"extdb", "+12", 12.0f},
        {"extdb", "nan", 0.0f},
        {"extdb", "1e99999999999", 35.0f},
        {"extdb", "-2e-0000000000000099999999999", -0.0f},
        {"input", "0e99999999999", 0.0f},
        {"mix", "5e-99999999999 %", 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(juce::String(r.id) + " <- " + r.text);
        auto* param = p.apvts.getParameter(r.id);
        const float norm = param->getValueForText(r.text);
        // Checked before the comparison, so a NaN or an infinity stops the test here with the row
        // named in the trace.
        ASSERT_TRUE(std::isfinite(norm));
        // The tolerance is relative above 1 and absolute below it: 0.2 Hz at 2000 Hz, but 0.0001
        // for a knob position.
        EXPECT_NEAR(param->convertFrom0to1(norm), r.value, 1e-4f * std::max(1.0f, std::abs(r.value)));
    }
}

TEST(Parameters, TextsIgnoreACommaLocale) {
    CommaLocale comma;
    // The locale is in force: JUCE's own double formatting now writes a comma.
    ASSERT_EQ(juce::String(0.5, 2), "0,50");

    // Built while the comma locale is in force, so the default texts are also produced under it.
    GravlinProcessor p;
    EXPECT_EQ(p.apvts.getParameter("input")->getCurrentValueAsText(), "-40.57 dB");
    EXPECT_EQ(p.apvts.getParameter("attack")->getCurrentValueAsText(), "4.00");
    EXPECT_EQ(gravlin::params::scfHzText(1234.5f), "1234.5 Hz");
    EXPECT_EQ(gravlin::params::scfHzText(53.1f), "53.1 Hz");
    // -12.25 is exact in binary, so this is a true tie and goes to the even digit, -12.2.
    EXPECT_EQ(gravlin::params::extDbText(-12.25f), "-12.2 dB");
    auto* input = p.apvts.getParameter("input");
    EXPECT_FLOAT_EQ(input->getValueForText("-12.00 dB"), 0.75f);
}
