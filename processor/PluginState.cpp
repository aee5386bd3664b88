// Saving and restoring the plug-in state: the parameter tree as one-line XML behind a small
// header (magic 0x21324356, XML length), closed by a zero byte.
//
// Numbers are written in the classic "C" form whatever locale the host installed, and
// loading is tolerant: unreadable data changes nothing; non-finite values become defaults.
#include <cmath>
#include <cstring>

#include "NumberText.h"
#include "PlainXml.h"
#include "PluginProcessor.h"

namespace {

constexpr std::uint32_t kMagic = 0x21324356;
constexpr const char* kStateType = "Gravlin";

std::uint32_t readLE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeLE32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xff);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xff);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xff);
}

// juce::var writes doubles through juce::String, which follows the global C++ locale. Every
// double of the tree (recursively) is turned into its classic text before the tree becomes
// XML, so a comma locale cannot corrupt the project.
void classicNumbers(juce::ValueTree tree) {
    for (int i = 0; i < tree.getNumProperties(); ++i) {
        const juce::Identifier name = tree.getPropertyName(i);
        const juce::var& v = tree.getProperty(name);
        if (v.isDouble())
            tree.setProperty(name, gravlin::text::serialise(static_cast<double>(v)), nullptr);
    }
    for (int i = 0; i < tree.getNumChildren(); ++i)
        classicNumbers(tree.getChild(i));
}

}  // namespace

void GravlinProcessor::getStateInformation(juce::MemoryBlock& dest) {
    juce::ValueTree state = apvts.copyState();
    classicNumbers(state);
    const std::unique_ptr<juce::XmlElement> xml = state.createXml();
    if (xml == nullptr)
        return;

    juce::MemoryOutputStream out(dest, false);
    out.writeInt(static_cast<int>(kMagic));
    out.writeInt(0);
    xml->writeTo(out, juce::XmlElement::TextFormat().singleLine());
    out.writeByte(0);
    out.flush();

    const auto size = dest.getSize();
    writeLE32(static_cast<unsigned char*>(dest.getData()) + 4, static_cast<std::uint32_t>(size - 9));
}

void GravlinProcessor::setStateInformation(const void* data, int sizeInBytes) {
    if (data == nullptr || sizeInBytes <= 8)
        return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (readLE32(bytes) != kMagic)
        return;
    const auto n = static_cast<std::int32_t>(readLE32(bytes + 4));
    if (n < 1)
        return;

    // The text ends at the length word, the end of the data or a zero byte, whichever
    // comes first. Malformed UTF-8 and XML beyond the plain kind our states use (JUCE's
    // parser can hang on it) make the state unreadable.
    const int len = std::min(n, sizeInBytes - 8);
    const auto* textStart = reinterpret_cast<const char*>(bytes + 8);
    const auto* zero = static_cast<const char*>(std::memchr(textStart, 0, static_cast<std::size_t>(len)));
    const std::size_t textLen =
        zero != nullptr ? static_cast<std::size_t>(zero - textStart) : static_cast<std::size_t>(len);
    std::unique_ptr<juce::XmlElement> xml = gravlin::text::parsePlainXml(textStart, textLen);
    if (xml == nullptr || !xml->hasTagName(kStateType))
        return;
    xml->setTagName(kStateType);  // "gravlin" is accepted; the tree keeps its own spelling

    // Repair before the tree sees the values. Only PARAM elements with the ID of one of our
    // parameters set a parameter: another element naming a parameter would be bound by the
    // tree in its place, so it is dropped. A non-finite value (or a filter frequency at or
    // below 0, which the logarithmic range turns into NaN) becomes the default.
    for (int i = xml->getNumChildElements(); --i >= 0;) {
        juce::XmlElement* child = xml->getChildElement(i);
        const juce::String id = child->getStringAttribute("id");
        auto* param = child->hasAttribute("id") ? apvts.getParameter(id) : nullptr;
        if (param == nullptr)
            continue;  // unknown ID: kept as it is, applies to nothing
        if (!child->getTagName().equalsIgnoreCase("PARAM")) {
            xml->removeChildElement(child, true);
            continue;
        }
        if (!child->hasAttribute("value"))
            continue;
        const juce::String valueText = child->getStringAttribute("value");
        bool clamped = false;
        const double v = gravlin::text::readDouble(valueText, &clamped);
        if (!std::isfinite(v) || (id == "scfhz" && v <= 0.0)) {
            const double def = static_cast<double>(param->convertFrom0to1(param->getDefaultValue()));
            child->setAttribute("value", gravlin::text::serialise(def));
        } else if (clamped) {
            // Only an absurd exponent reads differently: the tree gets the plain number.
            child->setAttribute("value", gravlin::text::serialise(v));
        }
    }

    apvts.replaceState(juce::ValueTree::fromXml(*xml));

    // Parameters the state does not mention return to their defaults (and the host hears).
    for (auto* p : getParameters()) {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        bool found = false;
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute("id") == ranged->getParameterID() && child->hasAttribute("id")) {
                found = true;
                break;
            }
        if (!found)
            ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }

    stateLoads.fetch_add(1, std::memory_order_acq_rel);
}
