// A strict first reading of XML text from outside (a host's saved state) before JUCE's parser
// sees it. JUCE 7.0.5's XmlDocument loops forever on a processing instruction inside an
// element that text follows, reads the name of an unknown entity in text as markup, and
// recurses once per nesting level; none of that can happen with the plain XML our states use.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace gravlin {
namespace text {

// Deepest element nesting accepted (our states nest two levels).
constexpr int kMaxXmlDepth = 64;

// True when the n bytes are plain XML: an optional declaration, comments, then one root
// element of elements with quoted attributes, text, comments and CDATA sections, with only
// the five named and numeric character references, nested at most kMaxXmlDepth deep. Any
// text may stand inside comments, CDATA sections and attribute values (a "<?" too).
// Anything else (a processing instruction after the declaration, a DOCTYPE, another entity,
// markup that JUCE would read differently) makes the text unreadable. Whatever follows the
// root element is not looked at, as JUCE does not read it either.
bool isPlainXml(const char* bytes, std::size_t n);

// Parses n bytes of XML from outside (a saved state, a preset file): null unless they are
// well-formed UTF-8 (JUCE's decoder is not safe with anything else) and plain XML as above.
std::unique_ptr<juce::XmlElement> parsePlainXml(const char* bytes, std::size_t n);

}  // namespace text
}  // namespace gravlin
