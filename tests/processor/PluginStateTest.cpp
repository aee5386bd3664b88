/*
 * Saves and loads plugin state as bytes and checks what is written, what is accepted and what is
 * left alone. A state is a four-byte marker, a four-byte length, XML text and a closing zero byte;
 * the helpers build and take apart that layout. Most of the tests give a processor a stream and
 * then compare parameter values, saved bytes or the stateLoads counter, which goes up when a
 * stream is accepted. The number writer, the XML check and the UTF-8 check are also tested
 * directly.
 */
#include <cmath>
#include <cstring>
#include <optional>

#include "NumberText.h"
#include "PlainXml.h"
#include "Utf8.h"
#include "ProcessorFixture.h"

namespace {

juce::MemoryBlock save(GravlinProcessor& p) {
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Skips the 8 header bytes and leaves out the closing zero, 9 bytes in total, so the block must
// hold at least 9 bytes.
juce::String xmlText(const juce::MemoryBlock& b) {
    return juce::String::fromUTF8(static_cast<const char*>(b.getData()) + 8, static_cast<int>(b.getSize()) - 9);
}

// A stream around the given XML text, with the length word given or, by default, right.
juce::MemoryBlock stream(const juce::String& xml, std::optional<std::int32_t> length = std::nullopt) {
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    // writeInt is little-endian, so the marker lands in memory as 56 43 32 21, the order that
    // FreshStateBytes checks.
    out.writeInt(0x21324356);
    const auto bytes = xml.toRawUTF8();
    const auto n = std::strlen(bytes);
    // The length counts UTF-8 bytes without the closing zero. A wrong value changes this word
    // alone; the full text is still written.
    out.writeInt(length ? *length : static_cast<int>(n));
    out.write(bytes, n);
    out.writeByte(0);
    // The stream may have grown the block beyond what was written. Flushing trims it to the real
    // size before it is returned, and the tests depend on that size.
    out.flush();
    return b;
}

void load(GravlinProcessor& p, const juce::MemoryBlock& b) {
    p.setStateInformation(b.getData(), static_cast<int>(b.getSize()));
}

// The exact text of an untouched processor. Entries are sorted by ID, not in host order, and
// values are floats widened to double, which is why 0.199982 appears as 0.1999820023775101.
// Changing a default, an ID or the number format changes this text.
const char* const kFresh =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Gravlin>"
    "<PARAM id=\"attack\" value=\"0.5\"/>"
    "<PARAM id=\"bypass\" value=\"0.0\"/>"
    "<PARAM id=\"ext\" value=\"0.0\"/>"
    "<PARAM id=\"extdb\" value=\"0.0\"/>"
    "<PARAM id=\"hf\" value=\"0.0\"/>"
    "<PARAM id=\"input\" value=\"0.1999820023775101\"/>"
    "<PARAM id=\"link\" value=\"1.0\"/>"
    "<PARAM id=\"match\" value=\"0.0\"/>"
    "<PARAM id=\"meter\" value=\"0.0\"/>"
    "<PARAM id=\"mix\" value=\"100.0\"/>"
    "<PARAM id=\"output\" value=\"0.6259160041809082\"/>"
    "<PARAM id=\"punch\" value=\"0.0\"/>"
    "<PARAM id=\"ratio\" value=\"0.0\"/>"
    "<PARAM id=\"release\" value=\"0.6659550070762634\"/>"
    "<PARAM id=\"scf\" value=\"0.0\"/>"
    "<PARAM id=\"scfhz\" value=\"200.0000152587891\"/>"  // the default through the log range
    "<PARAM id=\"track\" value=\"0.0\"/>"
    "</Gravlin>";

}  // namespace

TEST(PluginState, FreshStateBytes) {
    GravlinProcessor p;
    const auto b = save(p);
    const auto* bytes = static_cast<const unsigned char*>(b.getData());
    // The fixed offsets below need the header, at least one byte of text and the closing zero.
    ASSERT_GT(b.getSize(), 9u);
    EXPECT_EQ(bytes[0], 0x56);
    EXPECT_EQ(bytes[1], 0x43);
    EXPECT_EQ(bytes[2], 0x32);
    EXPECT_EQ(bytes[3], 0x21);
    // Assembled byte by byte, so the result does not depend on the machine's byte order. The top
    // byte is made unsigned first because shifting it as an int could reach the sign bit.
    const std::uint32_t n =
        bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
    EXPECT_EQ(n, b.getSize() - 9);
    EXPECT_EQ(bytes[b.getSize() - 1], 0);
    EXPECT_EQ(xmlText(b), juce::String(kFresh));
}

TEST(PluginState, BytesIgnoreACommaLocale) {
    GravlinProcessor p;
    // A fractional property beside the fractional parameter, so both kinds of value in the state
    // are tested for a decimal comma.
    p.apvts.state.setProperty("histSpan", 20.5, nullptr);
    setParam(p, "extdb", -12.5f);
    juce::String reference;
    {
        // The reference must be taken before the comma locale starts, or both texts could carry
        // the same mistake.
        juce::MemoryBlock b = save(p);
        reference = xmlText(b);
    }
    CommaLocale comma;
    ASSERT_EQ(juce::String(0.5, 2), "0,50");
    EXPECT_EQ(xmlText(save(p)), reference);
    EXPECT_TRUE(reference.contains("value=\"-12.5\""));
    EXPECT_TRUE(reference.contains("histSpan=\"20.5\""));

    // Reading happens under the comma locale too. A parser that follows the locale would stop at
    // the point and give -12 instead of -12.5.
    GravlinProcessor q;
    load(q, save(p));
    EXPECT_EQ(getParam(q, "extdb"), -12.5f);
}

TEST(PluginState, SerialiseMatchesJuceInTheClassicLocale) {
    // The fixed seed gives the same 2000 values in every run, so a failure can be repeated.
    juce::Random rng(7);
    for (int i = 0; i < 2000; ++i) {
        const double mags[] = {1e-9, 1e-5, 1e-3, 0.1, 1, 10, 1e3, 1e5, 1e6, 1e12};
        // Cycles through the ten magnitudes with either sign, up to 1.5 times each, so sizes from
        // below 1e-9 to 1.5e12 are compared with JUCE's own text.
        const double v = (rng.nextDouble() - 0.5) * mags[i % 10] * 3.0;
        ASSERT_EQ(gravlin::text::serialise(v), juce::var(v).toString()) << v;
    }
    // Whole numbers, powers of ten and floats widened to double, such as 53.1f, which random
    // values would hardly hit.
    for (double v : {0.0, 1.0, -1.0, 100.0, 200.0, 0.5, 1e6, 1e-5, 53.099998474121094, 0.19998200237751007})
        EXPECT_EQ(gravlin::text::serialise(v), juce::var(v).toString()) << v;
}

TEST(PluginState, RoundTripKeepsValuesAndEditorProperties) {
    GravlinProcessor a;
    // These values differ from the defaults, so a parameter that failed to load would show up in
    // the comparison.
    setParam(a, "input", 0.3f);
    setParam(a, "ratio", 3);
    setParam(a, "link", 0);
    setParam(a, "mix", 42.0f);
    setParam(a, "scfhz", 777.0f);
    setParam(a, "extdb", -3.5f);
    setParam(a, "track", 1);
    setParam(a, "meter", 2);
    a.apvts.state.setProperty("preset", "Vocal Glue", nullptr);
    a.apvts.state.setProperty("presetFile", "", nullptr);
    a.apvts.state.setProperty("analyzer", true, nullptr);
    a.apvts.state.setProperty("histSpan", 20, nullptr);

    GravlinProcessor b;
    load(b, save(a));
    EXPECT_EQ(b.stateLoads.load(), 1);
    for (const char* id : {"input", "output", "attack", "release", "ratio", "bypass", "link", "mix", "hf", "punch",
                           "scf", "scfhz", "ext", "extdb", "meter", "match", "track"})
        EXPECT_EQ(getParam(b, id), getParam(a, id)) << id;
    // XML attributes are text, so the editor's properties are compared after conversion rather
    // than by their stored type.
    EXPECT_EQ(b.apvts.state.getProperty("preset").toString(), "Vocal Glue");
    EXPECT_TRUE(b.apvts.state.hasProperty("presetFile"));
    EXPECT_TRUE(static_cast<bool>(b.apvts.state.getProperty("analyzer")));
    EXPECT_EQ(static_cast<int>(b.apvts.state.getProperty("histSpan")), 20);
    // Latency is 4 samples with track mode on and 86 with it off, so loading must update it as
    // well as the parameter.
    EXPECT_EQ(b.getLatencySamples(), 4);  // track mode came with the state
    // Saving what was loaded gives the same text again, so repeated saves and loads do not drift.
    EXPECT_EQ(xmlText(save(b)), xmlText(save(a)));
}

TEST(PluginState, RejectedStreamsChangeNothing) {
    // Sets mix to 10 where the default is 100, so an accepted stream can be told from a refused
    // one.
    const juce::String good =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Gravlin><PARAM id=\"mix\" value=\"10\"/></Gravlin>";
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back("size 0", juce::MemoryBlock());
    {
        auto b = stream(good);
        // Leaves the header alone, with a length word that promises text that is not there.
        b.setSize(8);
        cases.emplace_back("size 8", b);
    }
    {
        auto b = stream(good);
        // Leaves the header and one byte of text, still far short of the stated length.
        b.setSize(9);
        cases.emplace_back("size 9", b);
    }
    {
        auto b = stream(good);
        static_cast<unsigned char*>(b.getData())[0] = 0x57;
        cases.emplace_back("bad magic", b);
    }
    cases.emplace_back("length 0", stream(good, 0));
    cases.emplace_back("negative length", stream(good, -5));
    // The XML declaration alone takes 38 bytes, so 30 cuts the text off before the root begins.
    cases.emplace_back("length short of the root", stream(good, 30));
    cases.emplace_back("wrong root", stream("<Other><PARAM id=\"mix\" value=\"10\"/></Other>"));
    cases.emplace_back("garbage", stream("<Gravlin <PARAM/>"));
    cases.emplace_back("unclosed root", stream("<Gravlin><PARAM id=\"mix\" value=\"10\"/>"));
    cases.emplace_back("not xml", stream("hello"));
    cases.emplace_back("processing instruction inside",
                       stream("<Gravlin><?p?>text<PARAM id=\"mix\" value=\"10\"/></Gravlin>"));
    {
        // Malformed UTF-8 inside an otherwise good state.
        juce::MemoryBlock b = stream(good);
        // The text is plain ASCII, so a character index is also a byte offset, and 8 skips the
        // header. The byte f0 announces a four-byte sequence and ff cannot occur in UTF-8.
        auto* text = static_cast<char*>(b.getData()) + 8 + good.indexOf("mix");
        text[0] = '\xf0';
        text[1] = '\xff';
        cases.emplace_back("malformed UTF-8", b);
    }

    for (auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        GravlinProcessor p;
        // Gives the processor a parameter and a property to lose; otherwise a stream that reset
        // everything to defaults would go unnoticed.
        setParam(p, "input", 0.7f);
        p.apvts.state.setProperty("preset", "Keep", nullptr);
        const auto before = save(p);
        // For the size 0 case the block has no storage, so this call passes a null pointer with a
        // length of 0.
        p.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        EXPECT_EQ(p.stateLoads.load(), 0);
        // Comparing the saved bytes covers every saved parameter and property at once, including a
        // partial load.
        EXPECT_EQ(save(p), before);
    }

    // For contrast: the good stream is accepted.
    GravlinProcessor p;
    load(p, stream(good));
    EXPECT_EQ(p.stateLoads.load(), 1);
    EXPECT_EQ(getParam(p, "mix"), 10.0f);
}

// "<?" inside a comment, a CDATA section or an attribute value is no processing instruction:
// such states load. What JUCE's parser would hang on (a processing instruction in an element
// that text follows, also when hidden from a naive scan by an entity or a close tag that
// swallows a comment) or crash on (deep nesting) never reaches it.
TEST(PluginState, OnlyPlainXmlReachesTheParser) {
    const std::string mix = "<PARAM id=\"mix\" value=\"10\"/>";
    // The root holding `levels` more levels of elements.
    const auto nested = [&](int levels, bool closed) {
        // The root counts as a level of its own, so kMaxXmlDepth - 1 further levels reach the
        // limit exactly and kMaxXmlDepth levels go one past it.
        std::string s = "<Gravlin>" + mix;
        for (int i = 0; i < levels; ++i)
            s += "<a>";
        // With closed false the inner elements stay open, so the 100000-level text is both too
        // deep and badly formed.
        for (int i = 0; closed && i < levels; ++i)
            s += "</a>";
        return s + "</Gravlin>";
    };
    struct Row {
        const char* name;
        std::string xml;
        bool loads;
    };
    // The refused rows include texts that two readers can split differently. In
    // "x&<!--;<a><?p?>x</a>-->" a simple scan skips everything from "<!--" to "-->" as a comment,
    // but a reader that takes "&<!--;" as an entity goes on to meet the processing instruction.
    const Row rows[] = {
        {"comment holding <?", "<Gravlin><!-- a <? b -->" + mix + "</Gravlin>", true},
        {"CDATA holding <?", "<Gravlin><![CDATA[ <?x?> ]]>" + mix + "</Gravlin>", true},
        {"attribute holding <?", "<Gravlin preset=\"a<?b\" presetFile='c?>'>" + mix + "</Gravlin>", true},
        {"comments around the root", "<?xml version=\"1.0\"?><!-- <?x?> --> <Gravlin>" + mix + "</Gravlin><?after?>",
         true},
        {"references", "<Gravlin preset=\"R&amp;B &#233;&#x1F3B5; &LT;\">" + mix + " &quot;x&gt;</Gravlin>", true},
        {"nested 64 deep", nested(gravlin::text::kMaxXmlDepth - 1, true), true},
        {"processing instruction in an element", "<Gravlin><?p?>text" + mix + "</Gravlin>", false},
        {"processing instruction before the root", "<?xml version=\"1.0\"?><?p?><Gravlin>" + mix + "</Gravlin>", false},
        {"declaration ending where JUCE does not",
         "<?><!-- ?><Gravlin><?p?>x</Gravlin> --><Gravlin>" + mix + "</Gravlin>", false},
        {"entity naming a comment", "<Gravlin>x&<!--;<a><?p?>x</a>-->" + mix + "</Gravlin>", false},
        {"close tag swallowing a comment", "<Gravlin><a></a <!-->x<?p?>y-->" + mix + "</Gravlin>", false},
        {"quotes outside an attribute", "<Gravlin><a \"<?p?>\"text</a>" + mix + "</Gravlin>", false},
        {"entity running past the quote", "<Gravlin a=\"x&y\" b=\"<?p?>;\">" + mix + "</Gravlin>", false},
        {"document type", "<!DOCTYPE x [<!ENTITY e \"&#60;a&#62;\">]><Gravlin>&e;" + mix + "</Gravlin>", false},
        {"unknown entity", "<Gravlin>&nbsp;" + mix + "</Gravlin>", false},
        {"reference to a surrogate", "<Gravlin preset=\"&#xD800;\">" + mix + "</Gravlin>", false},
        {"unterminated comment", "<Gravlin><!-- " + mix + "</Gravlin>", false},
        {"nested 65 deep", nested(gravlin::text::kMaxXmlDepth, true), false},
        {"nested 100000 deep", nested(100000, false), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The check is tested by itself first and then through a real load, so a load that
        // bypassed it would show up in the results below.
        EXPECT_EQ(gravlin::text::isPlainXml(row.xml.data(), row.xml.size()), row.loads);
        GravlinProcessor p;
        load(p, stream(juce::String::fromUTF8(row.xml.c_str())));
        EXPECT_EQ(p.stateLoads.load(), row.loads ? 1 : 0);
        EXPECT_EQ(getParam(p, "mix"), row.loads ? 10.0f : 100.0f);
    }
}

TEST(PluginState, RepairsNonFiniteAndMissingValues) {
    GravlinProcessor p;
    // Track and mix move off their defaults and are left out of the stream, which shows that a
    // missing entry resets its parameter instead of keeping the old value.
    setParam(p, "track", 1);
    setParam(p, "mix", 20.0f);
    load(p, stream("<?xml version=\"1.0\"?><gravlin preset=\"X\">"
                   "<PARAM id=\"input\" value=\"nan\"/>"
                   "<PARAM id=\"extdb\" value=\"inf\"/>"
                   "<PARAM id=\"scfhz\" value=\"-5\"/>"
                   "<PARAM id=\"attack\" value=\"1e999\"/>"
                   "<PARAM id=\"release\" value=\"0.25\"/>"
                   "<PARAM id=\"output\" value=\"0e99999999999\"/>"
                   "<PARAM id=\"nosuch\" value=\"3\"/>"
                   "<OTHER id=\"ratio\" value=\"4\"/>"
                   "</gravlin>"));
    EXPECT_EQ(p.stateLoads.load(), 1);
    EXPECT_EQ(getParam(p, "input"), 0.199982f);
    EXPECT_EQ(getParam(p, "extdb"), 0.0f);
    // -5 lies below the range and becomes the default, not the lower bound of 53.1 that typed text
    // gives. The tolerance is for the logarithmic range.
    EXPECT_FLOAT_EQ(getParam(p, "scfhz"), 200.0f);
    EXPECT_EQ(getParam(p, "attack"), 0.5f);
    EXPECT_EQ(getParam(p, "release"), 0.25f);
    EXPECT_EQ(getParam(p, "output"), 0.625916f);  // reads as infinite, like 1e999
    EXPECT_EQ(getParam(p, "ratio"), 0.0f);        // only PARAM elements set parameters
    EXPECT_EQ(getParam(p, "track"), 0.0f);        // missing: default
    EXPECT_EQ(getParam(p, "mix"), 100.0f);        // missing: default
    // Track mode fell back to off, so the latency must be the 86 samples of that mode again.
    EXPECT_EQ(p.getLatencySamples(), 86);
    for (auto* param : p.getParameters())
        EXPECT_TRUE(std::isfinite(param->getValue())) << param->getName(50);

    const auto saved = xmlText(save(p));
    EXPECT_TRUE(saved.contains("<PARAM id=\"nosuch\" value=\"3\"/>"));  // unknown IDs are kept
    EXPECT_TRUE(saved.contains("preset=\"X\""));
    // The stream's root was "gravlin" in lower case. It is accepted, but saving writes the name as
    // "Gravlin".
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Gravlin "));
}

TEST(PluginState, Utf8Validation) {
    struct Row {
        const char* bytes;
        bool ok;
    };
    // Valid rows have sequences of one to four bytes. The others are a bad continuation, a cut-off
    // sequence, an overlong form (c0 af would be "/"), a surrogate (ed a0 80 is U+D800), a code
    // point past U+10FFFF (f4 90 80 80 is U+110000) and a continuation byte with no lead.
    const Row rows[] = {
        {"plain", true},
        {"\xc3\xa9t\xc3\xa9", true},
        {"\xe2\x88\x9e", true},
        {"\xf0\x9f\x8e\xb5", true},
        {"\xf0\xff\xff\xff", false},
        {"\xc3", false},
        {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\x80", false},
        {"\xe2\x88", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(gravlin::text::isValidUtf8(r.bytes, std::strlen(r.bytes)), r.ok) << r.bytes;
}
