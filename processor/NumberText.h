// Numbers as text in the classic "C" form (a point as decimal separator, no digit grouping),
// whatever global C++ or C locale the host has installed. Parameter texts and the saved
// state use these instead of juce::String's double constructors, which follow the global
// C++ locale and would write "0,5" under a comma locale.
#pragma once

#include <juce_core/juce_core.h>

namespace gravlin {
namespace text {

// v in fixed notation with exactly `decimals` digits after the point ("%.*f").
juce::String fixed(double v, int decimals);

// v in the general form with at most six significant digits and no trailing zeros ("%g").
juce::String general(double v);

// v as juce::var writes a double into XML in the classic locale: the shortest form JUCE's
// own serialiser gives (15 significant decimals in scientific notation for very large or
// small magnitudes, otherwise fixed notation with trailing zeros removed).
juce::String serialise(double v);

// The number at the start of the text, read like juce::String::getDoubleValue (classic
// form, words inf and nan, 0 when there is none) but safe with absurdly long exponents,
// which make JUCE's reader overflow an int. `clamped` (optional) tells whether the text had
// such an exponent.
double readDouble(const juce::String& text, bool* clamped = nullptr);

}  // namespace text
}  // namespace gravlin
