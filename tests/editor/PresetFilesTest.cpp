// User preset files: the folder in a temporary home, the listing, the exact text written,
// the reader's rules, and files that must be refused without hanging or crashing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "NumberText.h"
#include "PresetTestHome.h"

// AddressSanitizer reserves far more address space than any sane limit: no limit then.
#if defined(__SANITIZE_ADDRESS__)
#define PRESET_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces the sanitizer with a macro, Clang through __has_feature. The query sits in an
// inner #if because a preprocessor without __has_feature could not parse the call, even behind a
// defined() test on the same line.
#define PRESET_TEST_ASAN 1
#endif
#endif

// Programs linked with JUCE send fork() to a stand-in that fails; this test's own child is
// started with the real one.
extern "C" pid_t __real_fork();

namespace {

// Runs `fn` in a child process with a time and (without sanitizers) a memory limit. Returns
// the child's exit code, or -1 when it crashed, hung or ran out of memory.
template <typename Fn>
int inChild(Fn fn, int seconds = 10) {
    // The child starts as a copy of the running test, so `fn` can use whatever it captured without
    // passing anything across. It leaves through _exit, which skips destructors and exit handlers;
    // the temporary home and the test report stay the parent's business.
    const pid_t pid = __real_fork();
    if (pid == 0) {
#if !defined(PRESET_TEST_ASAN)
        // 512u << 20 is 536870912 bytes, or 512 MiB, which still fits in 32 unsigned bits. The
        // limit is set after the fork, so it binds the child and leaves the test program itself
        // alone.
        const rlimit mem{512u << 20, 512u << 20};
        ::setrlimit(RLIMIT_AS, &mem);
#endif
        ::alarm(static_cast<unsigned>(seconds));
        ::_exit(fn() ? 1 : 0);
    }
    // A failed fork gives the same -1 as a crash, so the caller's expected 0 or 1 fails instead of
    // passing unrun.
    if (pid < 0)
        return -1;
    int status = 0;
    // The child's own alarm should fire first: with the default 10 seconds it ends at 10 and the
    // parent waits until 15. The spare five seconds cover a child that the alarm did not stop. A
    // steady clock keeps the wait independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 5);
    // WNOHANG makes waitpid return 0 while the child still runs, which lets the parent check its
    // deadline between polls. A blocking wait could hang along with the child.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking waitpid after SIGKILL collects the dead child, so no zombie is left
            // behind for the rest of the run.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // WIFEXITED is false for a child ended by a signal, so SIGALRM, SIGSEGV and SIGABRT all come
    // out as -1, distinct from the 0 and 1 that `fn` can produce.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text as UTF-16 with its byte-order mark, little- or big-endian.
std::string utf16(const juce::String& text, bool littleEndian) {
    std::string out = littleEndian ? "\xff\xfe" : "\xfe\xff";
    // Appends one 16-bit unit in the chosen byte order: 0x4e2d becomes 2d 4e in little-endian and
    // 4e 2d in big-endian.
    const auto put = [&out, littleEndian](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xff);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    };
    // getAndAdvance steps by whole code points, whatever encoding the string uses inside, so
    // surrogates have to be made here.
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const auto c = static_cast<unsigned>(p.getAndAdvance());
        // Code points above 0xffff need two units. For U+1D11E the remainder is 0xd11e: its upper
        // bits give 0xd800 + 0x34 = 0xd834, its lower ten bits 0xdc00 + 0x11e = 0xdd1e.
        if (c >= 0x10000) {
            put(0xd800 + ((c - 0x10000) >> 10));
            put(0xdc00 + ((c - 0x10000) & 0x3ff));
        } else {
            put(c);
        }
    }
    return out;
}

// The strings go in unescaped, so a value with a quote or an ampersand would change the XML. Each
// result is a full line, which lets callers join several with +.
juce::String param(const char* id, const char* value) {
    return juce::String("  <param id=\"") + id + "\" value=\"" + value + "\"/>\n";
}

}  // namespace

class PresetFiles : public PresetFixture {
protected:
    // Reads `params` (inside a root element) starting from a record of known values.
    bool read(const juce::String& text, gv_presets::Preset& r, SkinEditor::UserExt& x) {
        // Both outputs are reset before every read, so a value left from an earlier file cannot
        // satisfy a check. After a refused read, `r` should still equal start().
        r = start();
        x = SkinEditor::UserExt{};
        const juce::File f = home->write("t.gvpreset", text);
        return SkinEditor::readPreset(f, r, &x);
    }

    // The values lie inside the accepted ranges but differ from what a missing number turns into
    // (ratio 0, filter 53.1, link 0). That way a field the reader touched can be told from one it
    // left alone. The switches not set here keep the record's own defaults.
    static gv_presets::Preset start() {
        gv_presets::Preset r;
        r.input = r.output = r.attack = r.release = 0.25f;
        r.ratio = 1;
        r.mix = 50.0f;
        r.scfhz = 500.0f;
        r.link = 1;
        return r;
    }
};

TEST_F(PresetFiles, FolderFromUserDirs) {
    EXPECT_EQ(SkinEditor::userDir(), home->presetDir());
    EXPECT_FALSE(SkinEditor::userDir().exists());  // made only when needed
    EXPECT_TRUE(SkinEditor::userFiles().isEmpty());

    // A documents entry naming no folder falls back to ~/Documents.
    home->root.getChildFile(".config/user-dirs.dirs").replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n");
    // The same process asked for the folder a moment ago, so this also requires userDir() to look
    // at the configuration again on each call instead of keeping its first answer.
    EXPECT_EQ(SkinEditor::userDir().getFullPathName(),
              home->root.getFullPathName() + "/Documents/KORVEL AUDIO/Gravlin Presets");
}

// The extension matches in any letter case, hidden files count, and a link to a regular file
// counts even when its target lies outside the folder. Other extensions and directories are left
// out.
TEST_F(PresetFiles, Listing) {
    // This name and the next differ in case alone, so the test needs a case-sensitive file system
    // to hold both.
    home->write("b.gvpreset", "x");
    home->write("B.gvpreset", "x");
    home->write("a.GVPRESET", "x");
    home->write(".hidden.gvpreset", "x");
    home->write("notes.txt", "x");
    home->write("x.gvpreset.bak", "x");
    home->presetDir().getChildFile("folder.gvpreset").createDirectory();
    const juce::File target = home->root.getChildFile("target.gvpreset");
    target.replaceWithText("x");
    ASSERT_TRUE(target.createSymbolicLink(home->presetDir().getChildFile("link.gvpreset"), true));

    juce::StringArray names;
    for (const auto& f : SkinEditor::userFiles())
        names.add(f.getFileName());
    // Joining the names checks the order too. It follows character codes: '.' (0x2e), 'B' (0x42),
    // 'a' (0x61), 'b' (0x62), 'l' (0x6c). An order that ignored case would put a.GVPRESET before
    // B.gvpreset.
    EXPECT_EQ(names.joinIntoString("|"), ".hidden.gvpreset|B.gvpreset|a.GVPRESET|b.gvpreset|link.gvpreset");
}

TEST_F(PresetFiles, ListingIsCapped) {
    const int n = gv_presets::kMaxUserFiles + 3;
    home->presetDir().createDirectory();
    // Padding to five digits makes name order equal number order: 00010 sorts after 00009, while
    // plain "10" would sort before "9".
    for (int i = 0; i < n; ++i)
        home->presetDir().getChildFile(juce::String(i).paddedLeft('0', 5) + ".gvpreset").create();
    const auto files = SkinEditor::userFiles();
    ASSERT_EQ(files.size(), gv_presets::kMaxUserFiles);
    // The last name shows which files the cap drops: the three highest. Cutting the list before
    // sorting it would keep whatever the directory happened to return first.
    EXPECT_EQ(files.getLast().getFileName(),
              juce::String(gv_presets::kMaxUserFiles - 1).paddedLeft('0', 5) + ".gvpreset");
}

TEST_F(PresetFiles, SaveWritesTheExactTextAndLoadsBack) {
    // The knob values are sums of powers of two, so they have exact float and decimal forms and
    // can be compared with == after the round trip.
    setParam(*proc, "input", 0.5f);
    setParam(*proc, "output", 0.25f);
    setParam(*proc, "attack", 0.75f);
    setParam(*proc, "release", 0.125f);
    setParam(*proc, "ratio", 3.0f);
    setParam(*proc, "mix", 62.5f);
    setParam(*proc, "hf", 1.0f);
    setParam(*proc, "punch", 0.0f);
    setParam(*proc, "scf", 1.0f);
    setParam(*proc, "scfhz", 1000.0f);
    setParam(*proc, "link", 0.0f);
    setParam(*proc, "ext", 1.0f);
    setParam(*proc, "extdb", 17.5f);
    // The frequency is read back instead of assumed to be 1000, since the parameter may not return
    // exactly the number it was given. The expected text and the final check both use this value.
    const float hz = editor->currentValues().scfhz;

    const juce::File file = home->presetDir().getChildFile("Vocal 1.5 dB.gvpreset");
    editor->saveUserPreset(file);
    ASSERT_TRUE(file.existsAsFile());

    juce::MemoryBlock bytes;
    // Raw bytes are loaded so that the CRLF line ends, the blank line after the declaration and
    // the final line end are part of the comparison.
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<GravlinPreset version=\"1\">\r\n"
        "  <param id=\"input\" value=\"0.5\"/>\r\n"
        "  <param id=\"output\" value=\"0.25\"/>\r\n"
        "  <param id=\"attack\" value=\"0.75\"/>\r\n"
        "  <param id=\"release\" value=\"0.125\"/>\r\n"
        "  <param id=\"ratio\" value=\"3.0\"/>\r\n"
        "  <param id=\"mix\" value=\"62.5\"/>\r\n"
        "  <param id=\"hf\" value=\"1.0\"/>\r\n"
        "  <param id=\"punch\" value=\"0.0\"/>\r\n"
        "  <param id=\"scf\" value=\"1.0\"/>\r\n"
        "  <param id=\"scfhz\" value=\"" + gravlin::text::serialise(hz) + "\"/>\r\n"
        "  <param id=\"link\" value=\"0.0\"/>\r\n"
        "  <param id=\"ext\" value=\"1.0\"/>\r\n"
        "  <param id=\"extdb\" value=\"17.5\"/>\r\n"
        "</GravlinPreset>\r\n";
    EXPECT_EQ(bytes.toString(), expected);

    // Right after the save: that file is current, by its name, unmodified.
    EXPECT_EQ(editor->presetIndex, -2);
    // The dot inside the name matters: only the last extension may be cut off, or the name would
    // end at "Vocal 1".
    EXPECT_EQ(editor->userPresetName, "Vocal 1.5 dB");
    EXPECT_EQ(editor->userPresetPath, file.getFullPathName());
    EXPECT_FALSE(editor->presetModified);
    EXPECT_TRUE(editor->presetMatches());
    EXPECT_EQ(property("preset"), "Vocal 1.5 dB");
    EXPECT_EQ(property("presetFile"), file.getFullPathName());

    // Everything else first, then load: all thirteen values come back.
    editor->applyPreset(0);
    // Any level other than the saved 17.5 will do; without the change, the check after loading
    // would pass even if the file's extdb were ignored.
    setParam(*proc, "extdb", -3.0f);
    editor->loadUserPreset(file);
    const auto v = editor->currentValues();
    EXPECT_EQ(v.input, 0.5f);
    EXPECT_EQ(v.output, 0.25f);
    EXPECT_EQ(v.attack, 0.75f);
    EXPECT_EQ(v.release, 0.125f);
    EXPECT_EQ(v.ratio, 3);
    EXPECT_EQ(v.mix, 62.5f);
    EXPECT_TRUE(v.hf);
    EXPECT_FALSE(v.punch);
    EXPECT_TRUE(v.scf);
    // Exact equality demands that the written decimal text parses back to the very same float, not
    // merely a close one.
    EXPECT_EQ(v.scfhz, hz);
    EXPECT_EQ(v.link, 0);
    // ext and extdb are not part of the record that currentValues returns here, so they are read
    // from the processor.
    EXPECT_EQ(getParam(*proc, "ext"), 1.0f);
    EXPECT_EQ(getParam(*proc, "extdb"), 17.5f);
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetName, "Vocal 1.5 dB");
    EXPECT_TRUE(editor->presetMatches());
}

TEST_F(PresetFiles, SaveThatCannotWriteChangesNothing) {
    // Preset 18 gives a known current state; a failed save must leave both its index and its
    // stored name in place.
    editor->applyPreset(18);
    home->presetDir().getParentDirectory().createDirectory();
    // A regular file at the folder's path blocks creating the folder as well as anything inside
    // it, and does so for root too, unlike the permission check further down.
    home->presetDir().replaceWithText("a file where the folder should be");
    editor->saveUserPreset(home->presetDir().getChildFile("x.gvpreset"));
    EXPECT_EQ(editor->presetIndex, 18);
    EXPECT_EQ(property("preset"), "Vocal Rock");

    // An existing preset survives a write that fails (the temporary file is never renamed).
    home->presetDir().deleteFile();
    // Mode 0500 on the folder forbids new entries while Kept.gvpreset itself stays writable, so
    // overwriting it in place would succeed and lose the old value. The mode goes back to 0700 at
    // the end so the folder can be emptied again.
    const juce::File kept = home->write("Kept.gvpreset", presetText(param("mix", "20")));
    ::chmod(home->presetDir().getFullPathName().toRawUTF8(), 0500);
    if (::geteuid() != 0) {  // root writes anyway
        editor->saveUserPreset(kept);
        EXPECT_EQ(editor->presetIndex, 18);
        EXPECT_TRUE(kept.loadFileAsString().contains("\"20\""));
    }
    ::chmod(home->presetDir().getFullPathName().toRawUTF8(), 0700);
}

TEST_F(PresetFiles, ReaderTable) {
    // Each row is read on its own from start(), so columns a row does not target repeat the
    // starting values: ratio 1, mix 50, filter 500, input 0.25, link 1.
    const struct Case {
        const char* name;
        // Tag names match in any letter case, but ids and attribute names must match exactly. Of
        // duplicates the later one wins, so mix 20 then 30 gives 30. Unknown elements, loose text
        // and children of a param are skipped.
        juce::String params;
        // The ratio is rounded with ties going to the even number (2.5 gives 2, 3.5 gives 4) and
        // held to 0..4. 1e30 gives 4, so the range must be applied before the conversion to int,
        // where such a number does not fit.
        int ratio;
        // Mix stops at 100 and the filter at 53.1 and 2000, but the input knob is taken as it is,
        // even 1.5. Text is read up to the first character that fits no number: "0.7x" gives 0.7
        // and "loud" gives 0. Values that are not finite as a float, such as 1e39, nan or inf, are
        // dropped and the old value stays; they are not clamped.
        float mix, scfhz, input;
        // Switches turn on at 0.5, so 0.49 is off. A param without a value counts as 0, which is
        // then clamped like any other number: the filter goes to 53.1, not 0. hasDb tells a
        // missing extdb from one that really says 0.
        bool hf, extOn, hasDb;
        float db;
        int link;
    } cases[] = {
        {"nothing", "", 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"ratio 2.5", param("ratio", "2.5"), 2, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"ratio 3.5", param("ratio", "3.5"), 4, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"ratio 7", param("ratio", "7"), 4, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"ratio -1", param("ratio", "-1"), 0, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"ratio 1e30", param("ratio", "1e30"), 4, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"mix 150", param("mix", "150"), 1, 100.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"scfhz 20", param("scfhz", "20"), 1, 50.0f, 53.1f, 0.25f, false, false, false, 0.0f, 1},
        {"scfhz 5000", param("scfhz", "5000"), 1, 50.0f, 2000.0f, 0.25f, false, false, false, 0.0f, 1},
        {"extdb -40", param("extdb", "-40"), 1, 50.0f, 500.0f, 0.25f, false, false, true, -35.0f, 1},
        {"ext and extdb", param("ext", "1") + param("extdb", "4.5"), 1, 50.0f, 500.0f, 0.25f, false, true, true, 4.5f,
         1},
        {"hf 0.49", param("hf", "0.49"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"hf 0.5", param("hf", "0.5"), 1, 50.0f, 500.0f, 0.25f, true, false, false, 0.0f, 1},
        {"link 0.49", param("link", "0.49"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 0},
        {"no value attribute",
         "  <param id=\"ratio\"/>\n  <param id=\"scfhz\"/>\n  <param id=\"link\"/>\n  <param id=\"hf\"/>\n", 0, 50.0f,
         53.1f, 0.25f, false, false, false, 0.0f, 0},
        {"not a number", param("mix", "loud") + param("input", "0.7x"), 1, 0.0f, 500.0f, 0.7f, false, false, false,
         0.0f, 1},
        {"1e39", param("mix", "1e39") + param("input", "-1e39"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"nan and inf", param("mix", "nan") + param("input", "inf"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f,
         1},
        {"huge exponent", param("input", "1e99999999999999999999"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f,
         1},
        {"knob not clamped", param("input", "1.5"), 1, 50.0f, 500.0f, 1.5f, false, false, false, 0.0f, 1},
        {"duplicates", param("mix", "20") + param("mix", "30"), 1, 30.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"tag case", "  <PARAM id=\"mix\" value=\"20\"/>\n  <Param id=\"hf\" value=\"1\"/>\n", 1, 20.0f, 500.0f, 0.25f,
         true, false, false, 0.0f, 1},
        {"id case", param("Input", "0.9") + param("MIX", "10"), 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f, 1},
        {"attribute case", "  <param ID=\"mix\" VALUE=\"10\"/>\n", 1, 50.0f, 500.0f, 0.25f, false, false, false, 0.0f,
         1},
        {"other children and text",
         "  <other id=\"mix\" value=\"10\"/>\n  text\n  <param id=\"mix\" value=\"70\"><x/></param>\n", 1, 70.0f,
         500.0f, 0.25f, false, false, false, 0.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gv_presets::Preset r;
        SkinEditor::UserExt x;
        ASSERT_TRUE(read(presetText(c.params), r, x));
        EXPECT_EQ(r.ratio, c.ratio);
        // EXPECT_FLOAT_EQ allows a few units in the last place, since values like 0.7 have no
        // exact binary form.
        EXPECT_FLOAT_EQ(r.mix, c.mix);
        EXPECT_FLOAT_EQ(r.scfhz, c.scfhz);
        EXPECT_FLOAT_EQ(r.input, c.input);
        EXPECT_EQ(r.hf, c.hf);
        EXPECT_EQ(r.link, c.link);
        EXPECT_EQ(x.on, c.extOn);
        EXPECT_EQ(x.hasDb, c.hasDb);
        EXPECT_FLOAT_EQ(x.db, c.db);
        EXPECT_EQ(r.output, 0.25f);  // never named: untouched
    }
    // The lower filter bound is the float nearest 53.1.
    gv_presets::Preset r;
    SkinEditor::UserExt x;
    ASSERT_TRUE(read(presetText(param("scfhz", "1")), r, x));
    // The table's comparison would let a neighbouring float through; this one does not.
    EXPECT_EQ(r.scfhz, 53.1f);

    // Roots: any letter case of the name; anything else is refused and changes nothing.
    const juce::String mix20 = param("mix", "20");
    EXPECT_TRUE(read("<gravlinpreset>" + mix20 + "</gravlinpreset>", r, x));
    EXPECT_EQ(r.mix, 20.0f);
    // The unclosed root and the one with a processing instruction hold a valid mix of 20 before or
    // around the fault. Mix staying at 50 shows that nothing is applied until the whole text has
    // been accepted.
    for (const juce::String& bad :
         {juce::String("<Preset>" + mix20 + "</Preset>"), juce::String("not xml"), juce::String(""),
          juce::String("<GravlinPreset>" + mix20),
          juce::String("<?xml version=\"1.0\"?><GravlinPreset><?pi x?>" + mix20 + "t</GravlinPreset>")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(read(bad, r, x));
        EXPECT_EQ(r.mix, 50.0f);
    }
    // Malformed UTF-8 never reaches JUCE's decoder.
    const char bytes[] = "<GravlinPreset><param id=\"mix\" value=\"20\"/>\xc0\xaf</GravlinPreset>";
    r = start();
    // Passing the bytes directly keeps them from being converted on the way to a file. The - 1
    // leaves out the literal's closing zero.
    EXPECT_FALSE(SkinEditor::readPresetData(bytes, sizeof(bytes) - 1, r, &x));
    EXPECT_EQ(r.mix, 50.0f);

    // Byte-order marks, as text editors write them: UTF-8's is dropped, and UTF-16 with its
    // mark (either byte order) is read as UTF-16. The size limit is on the file's own bytes.
    const juce::String mixed =
        presetText(juce::String::fromUTF8("  <!-- S\xc3\xa4nger \xf0\x9d\x84\x9e -->\n") + mix20);
    const juce::String doctype = "<!DOCTYPE GravlinPreset>\n" + presetText(mix20);
    // The repeated character takes three bytes in UTF-8 and two in UTF-16. With n = 3800 that is
    // 11400 against 7600 bytes plus markup, so the same text can fall on either side of the limit
    // depending on its encoding.
    const auto wide = [](int n) {
        return presetText("  <!-- " + juce::String::repeatedString(juce::String::charToString(0x4e2d), n) + " -->\n"
                          + param("mix", "20"));
    };
    const std::size_t limit = gv_presets::kMaxPresetBytes;
    // These three conditions are what the size cases below rely on; if the limit changes, the test
    // stops here instead of checking something else.
    ASSERT_LE(utf16(wide(3800), true).size(), limit);
    ASSERT_GT(wide(3800).getNumBytesAsUTF8(), limit);
    ASSERT_GT(utf16(wide(4100), true).size(), limit);
    const std::string utf8Mark = "\xef\xbb\xbf";
    const struct MarkCase {
        const char* name;
        // Strings with zero bytes are built with an explicit length, as a plain literal would end
        // at the first zero. In the zero-unit case the eight extra bytes are a zero unit, a lone
        // surrogate and junk: acceptance proves that reading stops before the surrogate.
        std::string bytes;
        // A mark changes how the bytes are decoded, not what is allowed: a document type is still
        // refused behind either kind, and a second UTF-8 mark is not dropped.
        bool accepted;
    } marks[] = {
        {"UTF-8 mark", utf8Mark + mixed.toStdString(), true},
        {"UTF-16 LE with mark", utf16(mixed, true), true},
        {"UTF-16 BE with mark", utf16(mixed, false), true},
        {"UTF-16 ends at a zero unit", utf16(mixed, true) + std::string("\0\0\x00\xd8junk", 8), true},
        {"UTF-16 within the limit, larger as UTF-8", utf16(wide(3800), true), true},
        {"UTF-16 over the limit", utf16(wide(4100), false), false},
        {"UTF-8 mark, then a document type", utf8Mark + doctype.toStdString(), false},
        {"UTF-16 mark, then a document type", utf16(doctype, true), false},
        {"two UTF-8 marks", utf8Mark + utf8Mark + mixed.toStdString(), false},
        {"UTF-16 with an unpaired surrogate", utf16(mixed, false) + std::string("\xdc\x00", 2), false},
        {"UTF-16 with an odd byte at the end", utf16(mixed, true) + "<", false},
        {"UTF-16 without a mark", utf16(mixed, true).substr(2), false},
    };
    for (const auto& m : marks) {
        SCOPED_TRACE(m.name);
        const juce::File f = home->presetDir().getChildFile("marked.gvpreset");
        // replaceWithData stores the bytes untouched, which matters because several cases are not
        // valid text in any one encoding.
        ASSERT_TRUE(f.replaceWithData(m.bytes.data(), m.bytes.size()));
        r = start();
        x = SkinEditor::UserExt{};
        EXPECT_EQ(SkinEditor::readPreset(f, r, &x), m.accepted);
        EXPECT_EQ(r.mix, m.accepted ? 20.0f : 50.0f);
    }
}

TEST_F(PresetFiles, LoadKeepsWhatTheFileLacks) {
    // The starting values are deliberately set by hand, so a value that survives loading can be
    // told from one the file supplied.
    setParam(*proc, "mix", 40.0f);
    setParam(*proc, "ext", 1.0f);
    setParam(*proc, "extdb", 6.0f);
    const juce::File bare = home->write("Bare.gvpreset", presetText(""));
    editor->loadUserPreset(bare);
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(getParam(*proc, "mix"), 40.0f);
    EXPECT_EQ(getParam(*proc, "ext"), 0.0f);  // no ext in the file: off
    EXPECT_EQ(getParam(*proc, "extdb"), 6.0f);
    // The comparison must use the values in force after loading; an absent mix counts as the kept
    // 40, not as a difference.
    EXPECT_TRUE(editor->presetMatches());

    // ext on without extdb: the level stays, and the preset counts as unmodified at once.
    const juce::File extOnly = home->write("ExtOnly.gvpreset", presetText(param("ext", "1")));
    editor->loadUserPreset(extOnly);
    EXPECT_EQ(getParam(*proc, "ext"), 1.0f);
    EXPECT_EQ(getParam(*proc, "extdb"), 6.0f);
    EXPECT_FALSE(editor->presetModified);
    EXPECT_TRUE(editor->presetMatches());
    EXPECT_EQ(editor->userPresetName, "ExtOnly");
    EXPECT_EQ(property("preset"), "ExtOnly");

    // A file that cannot be read changes nothing.
    editor->loadUserPreset(home->presetDir().getChildFile("Missing.gvpreset"));
    // One path does not exist and the other file has a wrong root, so both ways of failing are
    // tried while ExtOnly is current.
    editor->loadUserPreset(home->write("Bad.gvpreset", "<nope/>"));
    EXPECT_EQ(editor->userPresetName, "ExtOnly");
}

TEST_F(PresetFiles, HostileFilesAreRefusedQuickly) {
    home->presetDir().createDirectory();
    const juce::File dir = home->presetDir();
    // 1 accepted, 0 refused, -1 crashed or hung.
    auto accepted = [](const juce::File& f) {
        return inChild([f] {
            gv_presets::Preset r;
            SkinEditor::UserExt x;
            return SkinEditor::readPreset(f, r, &x);
        });
    };

    // A FIFO nobody writes to (opening it for reading would block).
    const juce::File fifo = dir.getChildFile("fifo.gvpreset");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(accepted(fifo), 0);

    // Devices, by path and behind a link with the right extension.
    EXPECT_EQ(accepted(juce::File("/dev/zero")), 0);
    // Ordinary links are allowed in the listing, so the refusal has to depend on what the link
    // points to, not on its being a link.
    const juce::File zeroLink = dir.getChildFile("zero.gvpreset");
    ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(zeroLink, true));
    EXPECT_EQ(accepted(zeroLink), 0);
    EXPECT_EQ(accepted(dir), 0);

    // A document type pulling in /dev/zero, and an entity bomb.
    const juce::File dtd = home->write("dtd.gvpreset",
                                       "<?xml version=\"1.0\"?>\n<!DOCTYPE GravlinPreset SYSTEM \"/dev/zero\">\n"
                                       "<GravlinPreset/>\n");
    EXPECT_EQ(accepted(dtd), 0);
    // The entities would expand to just 8 * 8 = 64 characters, so this checks that the declaration
    // itself is refused, not that a big expansion is survived. The lower-case doctype shows that
    // letter case does not matter.
    const juce::File entity =
        home->write("entity.gvpreset",
                    "<?xml version=\"1.0\"?>\n<!doctype g [<!ENTITY a \"aaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<GravlinPreset>&b;</GravlinPreset>\n");
    EXPECT_EQ(accepted(entity), 0);

    // Deep nesting within the size limit, and just within the depth limit (accepted).
    juce::String deep;
    // 2000 tags of three characters make about 6000 bytes, small enough to pass as a size, yet a
    // recursive parser would go 2000 calls deep.
    for (int i = 0; i < 2000; ++i)
        deep << "<a>";
    EXPECT_EQ(accepted(home->write("deep.gvpreset", "<GravlinPreset>" + deep + "</GravlinPreset>")), 0);
    juce::String ok = "<GravlinPreset>", close;
    // Counting from 1 leaves room for the root: kMaxPresetDepth - 1 nested elements plus the root
    // make exactly the permitted depth.
    for (int i = 1; i < gv_presets::kMaxPresetDepth; ++i) {
        ok << "<a>";
        close = "</a>" + close;
    }
    EXPECT_EQ(accepted(home->write("ok.gvpreset", ok + close + "</GravlinPreset>")), 1);
    // A "/>" inside a quoted value does not close the element; tags inside comments and
    // CDATA are no levels.
    juce::String quoted, commented;
    // Each tag is 17 characters, 6800 in all. A scan that took the quoted "/>" for the end of an
    // empty element would see no nesting here and let the text through to the parser.
    for (int i = 0; i < 400; ++i)  // still within the size limit
        quoted << "<a x=\"/>\" y='/>'>";
    // Counted as real tags, these would leave 200 levels open; acceptance shows they are skipped.
    for (int i = 0; i < 100; ++i)
        commented << "<!-- <a> --><![CDATA[<a>]]>";
    EXPECT_EQ(accepted(home->write("quoted.gvpreset", "<GravlinPreset>" + quoted + "</GravlinPreset>")), 0);
    EXPECT_EQ(accepted(home->write("commented.gvpreset", "<GravlinPreset>" + commented + "</GravlinPreset>")), 1);

    // Too large: 10 MB, and one byte over the limit.
    const juce::File big = dir.getChildFile("big.gvpreset");
    {
        // The inner scope closes the stream, and so flushes it, before the child opens the file.
        juce::FileOutputStream out(big);
        out << "<GravlinPreset>";
        // A block is 27000 bytes of valid params, so the finished file is well formed and just
        // over 10 MB; its size is the reason to refuse it.
        const juce::String block = juce::String::repeatedString("<param id=\"mix\" value=\"1\"/>", 1000);
        while (out.getPosition() < 10 * 1024 * 1024)
            out << block;
        out << "</GravlinPreset>";
    }
    EXPECT_EQ(accepted(big), 0);
    const juce::String head = "<GravlinPreset>", tail = "</GravlinPreset>";
    // Head and tail are plain ASCII, so their lengths in characters (15 and 16) are also their
    // bytes, and the padded text lands exactly on the limit. The limit itself is allowed; one more
    // space is not.
    const int pad = gv_presets::kMaxPresetBytes - head.length() - tail.length();
    EXPECT_EQ(accepted(home->write("limit.gvpreset", head + juce::String::repeatedString(" ", pad) + tail)), 1);
    EXPECT_EQ(accepted(home->write("over.gvpreset", head + juce::String::repeatedString(" ", pad + 1) + tail)), 0);
}
