// The 17 parameters: IDs in the host's order, and the texts and parsers the host and the
// editor show and read. The layout itself is GravlinProcessor::layout (Parameters.cpp).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace gravlin {
namespace params {

// Parameter IDs in layout order (the order the host sees). They identify the parameters in
// saved projects and, hashed, to CLAP hosts: never change them.
inline constexpr const char* kIds[17] = {"input", "output", "attack", "release", "ratio", "bypass",
                                         "link",  "mix",    "hf",     "punch",   "scf",   "scfhz",
                                         "ext",   "extdb",  "meter",  "match",   "track"};

// Defaults of the float parameters in their own units.
inline constexpr float kInputDefault = 0.199982f;
inline constexpr float kOutputDefault = 0.625916f;
inline constexpr float kAttackDefault = 0.5f;
inline constexpr float kReleaseDefault = 0.665955f;
inline constexpr float kMixDefault = 100.0f;
inline constexpr float kScfHzDefault = 200.0f;
inline constexpr float kScfHzMin = 53.1f;
inline constexpr float kScfHzMax = 2000.0f;
inline constexpr float kExtDbMin = -35.0f;
inline constexpr float kExtDbMax = 35.0f;

using ScaleFn = double (*)(double);

// Knob position -> text: the panel number with two decimals; a level knob adds " dB" and
// shows the bottom of its travel as "-Inf dB".
juce::String knobText(float value, ScaleFn display, bool level);
// Text -> knob position 0..1 through the inverse panel law; a level knob reads any "inf"
// or "∞" as the bottom. Never NaN.
float knobValue(const juce::String& text, ScaleFn inverse, bool level);

// "4:1", "8:1", "12:1", "20:1" or "ALL" (any case) -> choice index; other numbers give 0.
int ratioIndex(const juce::String& text);

juce::String mixText(float percent);  // "100 %"
juce::String scfHzText(float hz);     // "53.1 Hz", "200 Hz"
juce::String extDbText(float db);     // "+12.0 dB", "-0.0 dB"

// Text -> value of a float parameter with a plain number text: the number at the start of
// the text, limited to lo..hi. A NaN reads like no number (0) before the limit.
float rangedValue(const juce::String& text, float lo, float hi);

// The sidechain-filter frequency law: normalised 0..1 <-> Hz, logarithmic.
float scfHzFrom0to1(float start, float end, float p);
float scfHzTo0to1(float start, float end, float hz);

}  // namespace params
}  // namespace gravlin
