/*
 * Converts parameter values to text and back, and builds the parameter list that binds these
 * converters to each parameter. The converters keep no state: text from a host or user is read as
 * a number, then mapped or limited so that the result is within the parameter's range. Numbers
 * with decimals go through the text helpers, so the global locale does not affect them. layout
 * wraps the converters in lambdas that the parameter objects keep.
 */
#include "Parameters.h"

#include <cmath>
#include <limits>
#include <memory>

#include "NumberText.h"
#include "PluginProcessor.h"
#include "Scale.h"

namespace gravlin {
namespace params {

juce::String knobText(float value, ScaleFn display, bool level) {
    const double t = display(static_cast<double>(value));
    if (level) {
        // True for either infinity; a NaN compares false and is printed as a number.
        if (std::abs(t) > std::numeric_limits<double>::max())
            return "-Inf dB";
        return text::fixed(t, 2) + " dB";
    }
    return text::fixed(t, 2);
}

float knobValue(const juce::String& textIn, ScaleFn inverse, bool level) {
    const juce::String t = textIn.trim();
    // Tested before the number is read, because readDouble finds no number in the infinity sign
    // and would return 0, which is a mark on the scale and not its bottom.
    if (level && (t.containsIgnoreCase("inf") || t.contains(juce::CharPointer_UTF8("\xe2\x88\x9e"))))
        return 0.0f;
    const double pos = inverse(text::readDouble(t));
    // Catches NaN and both infinities, so even a positive overflow of the inverse law gives 0 and
    // not 1.
    if (!std::isfinite(pos))
        return 0.0f;
    return static_cast<float>(pos < 0.0 ? 0.0 : (pos > 1.0 ? 1.0 : pos));
}

// Reads only the leading integer, so "8", "+8" and "8:1" all give index 1. Anything unrecognised
// falls back to index 0, the 4:1 entry.
int ratioIndex(const juce::String& textIn) {
    const juce::String t = textIn.trim();
    if (t.containsIgnoreCase("all"))
        return 4;

    // A base-10 integer at the start: optional sign ('+' included), then digits.
    auto p = t.getCharPointer();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long value = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        any = true;
        // Later digits are still consumed but no longer added. The value therefore peaks at
        // 9999999, which fits even a 32-bit long.
        if (value < 1000000)  // anything this large is no ratio anyway
            value = value * 10 + static_cast<long>(*p - '0');
        ++p;
    }
    if (!any || negative)
        return 0;
    switch (value) {
        case 8: return 1;
        case 12: return 2;
        case 20: return 3;
        default: return 0;
    }
}

// Rounds to a whole percent, so 99.6 shows as "100 %" and reading that text back gives 100.
juce::String mixText(float percent) {
    return juce::String(juce::roundToInt(percent)) + " %";
}

juce::String scfHzText(float hz) {
    // The choice is made on the unrounded value: 99.96 still takes the one-decimal form and shows
    // as "100.0 Hz", while 200 shows as "200 Hz".
    const double v = static_cast<double>(hz);
    return (v < 100.0 ? text::fixed(v, 1) : text::general(v)) + " Hz";
}

juce::String extDbText(float db) {
    // fixed writes the minus sign itself; only the plus has to be added, and exact zero gets none.
    return juce::String(db > 0.0f ? "+" : "") + text::fixed(static_cast<double>(db), 1) + " dB";
}

float rangedValue(const juce::String& t, float lo, float hi) {
    double v = text::readDouble(t);
    // A NaN would fail both comparisons below and pass through unlimited.
    if (std::isnan(v))
        v = 0.0;
    const double l = static_cast<double>(lo), h = static_cast<double>(hi);
    // Limited as a double before narrowing, so a text such as "1e300" gives hi and never reaches
    // the float cast. With a range that excludes 0, text without a number ends at lo.
    return static_cast<float>(v < l ? l : (v > h ? h : v));
}

// Equal steps of p multiply the frequency equally: with 53.1 and 2000 Hz, p = 0.5 gives their
// geometric mean, about 326 Hz.
float scfHzFrom0to1(float start, float end, float p) {
    return start * std::pow(end / start, p);
}

// Inverse of scfHzFrom0to1; 200 Hz in the same range gives about 0.365. start, end and hz must be
// positive, and start must differ from end or the divisor is log(1) = 0.
float scfHzTo0to1(float start, float end, float hz) {
    return std::log(hz / start) / std::log(end / start);
}

}  // namespace params
}  // namespace gravlin

juce::AudioProcessorValueTreeState::ParameterLayout GravlinProcessor::layout() {
    using namespace gravlin::params;
    using juce::AudioParameterBool;
    using juce::AudioParameterBoolAttributes;
    using juce::AudioParameterChoice;
    using juce::AudioParameterChoiceAttributes;
    using juce::AudioParameterFloat;
    using juce::AudioParameterFloatAttributes;
    using juce::ParameterID;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;

    // The stored value is the knob position 0..1 itself; the panel scale exists only in the texts.
    // The inner lambdas capture by value because the parameter keeps them after this call has
    // returned.
    const auto knob = [](const char* id, const char* name, float def, ScaleFn display, ScaleFn inverse, bool level) {
        return std::make_unique<AudioParameterFloat>(
            ParameterID{id, 1}, name, juce::NormalisableRange<float>(0.0f, 1.0f), def,
            AudioParameterFloatAttributes()
                .withStringFromValueFunction([display, level](float v, int) { return knobText(v, display, level); })
                .withValueFromStringFunction(
                    [inverse, level](const juce::String& t) { return knobValue(t, inverse, level); }));
    };
    // hint is JUCE's parameter version hint, which affects the parameter order in Audio Units, so
    // changing it for an existing parameter can disturb saved automation there.
    const auto toggle = [](const char* id, const char* name, int hint, bool automatable) {
        return std::make_unique<AudioParameterBool>(ParameterID{id, hint}, name, false,
                                                    AudioParameterBoolAttributes().withAutomatable(automatable));
    };

    // The order of these calls is the order the host sees and has to match kIds.
    list.push_back(knob("input", "Input", kInputDefault, mx4::scale::levelMark, mx4::scale::levelPos, true));
    list.push_back(knob("output", "Output", kOutputDefault, mx4::scale::levelMark, mx4::scale::levelPos, true));
    list.push_back(knob("attack", "Attack", kAttackDefault, mx4::scale::attackNum, mx4::scale::attackPos, false));
    list.push_back(knob("release", "Release", kReleaseDefault, mx4::scale::releaseNum, mx4::scale::releasePos, false));
    // The position of each string is the index that ratioIndex returns, so the two must change
    // together.
    list.push_back(std::make_unique<AudioParameterChoice>(ParameterID{"ratio", 1}, "Ratio",
                                                          juce::StringArray{"4:1", "8:1", "12:1", "20:1", "ALL"}, 0,
                                                          AudioParameterChoiceAttributes().withValueFromStringFunction(
                                                              [](const juce::String& t) { return ratioIndex(t); })));
    list.push_back(toggle("bypass", "Bypass", 1, true));
    list.push_back(std::make_unique<AudioParameterChoice>(ParameterID{"link", 2}, "Stereo Link",
                                                          juce::StringArray{"Unlinked", "Linked"}, 1));
    list.push_back(std::make_unique<AudioParameterFloat>(
        ParameterID{"mix", 2}, "Dry/Wet", juce::NormalisableRange<float>(0.0f, 100.0f), kMixDefault,
        AudioParameterFloatAttributes()
            .withLabel("%")
            .withStringFromValueFunction([](float v, int) { return mixText(v); })
            .withValueFromStringFunction([](const juce::String& t) { return rangedValue(t, 0.0f, 100.0f); })));
    list.push_back(toggle("hf", "HF Make-Up", 2, true));
    list.push_back(toggle("punch", "Sidechain Punch", 2, true));
    list.push_back(toggle("scf", "Sidechain Filter", 2, true));
    // The range takes the conversion from 0..1 first and its inverse second. Both have the same
    // signature, so swapping them would still compile.
    list.push_back(std::make_unique<AudioParameterFloat>(
        ParameterID{"scfhz", 2}, "Sidechain Filter Freq",
        juce::NormalisableRange<float>(kScfHzMin, kScfHzMax, scfHzFrom0to1, scfHzTo0to1), kScfHzDefault,
        AudioParameterFloatAttributes()
            .withLabel("Hz")
            .withStringFromValueFunction([](float v, int) { return scfHzText(v); })
            .withValueFromStringFunction([](const juce::String& t) { return rangedValue(t, kScfHzMin, kScfHzMax); })));
    list.push_back(toggle("ext", "External Sidechain", 2, true));
    // The range is linear and symmetric, so the default of 0 dB sits at normalised 0.5.
    list.push_back(std::make_unique<AudioParameterFloat>(
        ParameterID{"extdb", 2}, "External Sidechain Level", juce::NormalisableRange<float>(kExtDbMin, kExtDbMax), 0.0f,
        AudioParameterFloatAttributes()
            .withLabel("dB")
            .withStringFromValueFunction([](float v, int) { return extDbText(v); })
            .withValueFromStringFunction([](const juce::String& t) { return rangedValue(t, kExtDbMin, kExtDbMax); })));
    list.push_back(std::make_unique<AudioParameterChoice>(ParameterID{"meter", 1}, "Meter",
                                                          juce::StringArray{"GR", "+4", "+8"}, 0,
                                                          AudioParameterChoiceAttributes().withAutomatable(false)));
    list.push_back(toggle("match", "Bypass Level Match", 3, false));
    list.push_back(toggle("track", "Track Mode", 4, false));

    // The list owns its parameters through unique_ptr, so they are moved into the layout and not
    // copied.
    return {list.begin(), list.end()};
}
