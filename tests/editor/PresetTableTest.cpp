// The factory preset table and the plain rules of preset files: folders, name comparison and
// sorting on both platforms, save names and extensions.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PresetRules.h"
#include "Presets.h"

using gv_presets::kNumPresets;
using gv_presets::kPresets;

// Checks the factory table and the gv_presets helpers directly, with no editor, processor or files
// on disk. The table tests go from the overall shape, through the ranges the rows must keep, to
// exact values of chosen rows. The rule tests pass the platform in as a bool, so one build covers
// both the Linux and the Mac behaviour. No test depends on another, so they can run in any order.
TEST(PresetTable, RowsCategoriesAndNames) {
    // An assertion that ends the test, because the checks on row 55 would read past the end of a
    // shorter table.
    ASSERT_EQ(kNumPresets, 56);
    EXPECT_STREQ(kPresets[0].name, "Default");
    EXPECT_STREQ(kPresets[0].category, "");
    EXPECT_STREQ(kPresets[55].name, "Brickwall 20:1");

    // Categories come in runs, in this order, and never return.
    std::vector<std::string> runs;
    // Default has an empty category and would add a run of its own, so the loop starts at 1. A
    // category that came back later would be listed twice, as in Drums, Vocals, Drums, and fail
    // the comparison.
    for (int i = 1; i < kNumPresets; ++i)
        if (runs.empty() || runs.back() != kPresets[i].category)
            runs.push_back(kPresets[i].category);
    const std::vector<std::string> expected{
        "Drums", "Vocals", "Bass", "Guitars", "Keys & Synths", "Brass, Strings & Winds", "Bus & Mix", "FX & Utility"};
    EXPECT_EQ(runs, expected);

    std::set<std::string> names;
    // The set drops duplicates, so 56 entries mean 56 different names. A project stores its
    // factory preset by name, so two rows sharing one could not be told apart on reload.
    for (int i = 0; i < kNumPresets; ++i)
        names.insert(kPresets[i].name);
    EXPECT_EQ(names.size(), 56u);
}

TEST(PresetTable, ValueRules) {
    const std::set<float> filterHz{80.0f, 100.0f, 120.0f, 150.0f, 300.0f};
    int scfRows = 0, hfRows = 0;
    // Row 0 is left out: applying Default gives the parameters' own defaults, which PresetIdentity
    // checks.
    for (int i = 1; i < kNumPresets; ++i) {
        const auto& p = kPresets[i];
        SCOPED_TRACE(p.name);
        EXPECT_FALSE(p.punch);
        EXPECT_EQ(p.link, 1);
        if (p.scf) {
            ++scfRows;
            EXPECT_EQ(filterHz.count(p.scfhz), 1u);
        } else {
            // Applying a row sets scfhz even when its filter is off, so these rows must agree on
            // one value although matching ignores it.
            EXPECT_EQ(p.scfhz, 200.0f);
        }
        hfRows += p.hf ? 1 : 0;
        // An index into the ratio choices, not the ratio itself: Brickwall 20:1 holds 3.
        EXPECT_GE(p.ratio, 0);
        EXPECT_LE(p.ratio, 4);
        // These four are fractions with both ends allowed (Gentle Leveler has attack and release
        // at 0), while mix below goes up to 100 and may not be 0.
        for (float v : {p.input, p.output, p.attack, p.release}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        EXPECT_GT(p.mix, 0.0f);
        EXPECT_LE(p.mix, 100.0f);
    }
    // The totals catch a flag flipped in a row SampleRows does not list: it pins only 3 of the 11
    // scf rows and 1 of the 6 hf rows. Adding a preset may change them.
    EXPECT_EQ(scfRows, 11);
    EXPECT_EQ(hfRows, 6);
}

TEST(PresetTable, SampleRows) {
    struct Row {
        int index;
        const char* name;
        float input, output, attack, release;
        int ratio;
        float mix;
        bool hf, scf;
        float scfhz;
    };
    const Row rows[] = {
        {1, "Kick Punch", 0.2138f, 0.67509f, 0.33556f, 0.83333f, 0, 100.0f, false, false, 200.0f},
        {3, "Kick Smash Parallel", 0.41573f, 0.59853f, 0.50002f, 1.0f, 4, 40.0f, false, false, 200.0f},
        {17, "Vocal Pop Air", 0.20806f, 0.70571f, 0.33556f, 0.83333f, 0, 100.0f, true, true, 120.0f},
        {18, "Vocal Rock", 0.3363f, 0.64829f, 0.66557f, 1.0f, 1, 100.0f, false, false, 200.0f},
        {21, "Vocal Peak Catcher", 0.22624f, 0.63681f, 1.0f, 1.0f, 3, 100.0f, false, false, 200.0f},
        {28, "Bass Slap Control", 0.18892f, 0.72581f, 1.0f, 0.83333f, 2, 100.0f, false, false, 200.0f},
        {45, "Brass Section", 0.22433f, 0.69327f, 0.50002f, 0.83333f, 0, 100.0f, false, false, 200.0f},
        {48, "Mix Bus Parallel Punch", 0.25495f, 0.62437f, 0.33556f, 1.0f, 4, 20.0f, false, true, 80.0f},
        {53, "Lo-Fi Grit", 0.53536f, 0.42339f, 0.66557f, 0.83333f, 4, 100.0f, false, true, 300.0f},
        {54, "Gentle Leveler", 0.187f, 0.73155f, 0.0f, 0.0f, 0, 100.0f, false, false, 200.0f},
        {55, "Brickwall 20:1", 0.19944f, 0.70954f, 1.0f, 0.83333f, 3, 100.0f, false, false, 200.0f},
    };
    // Exact float comparison works because both sides come from the same decimal literals. punch
    // and link are not repeated here, since ValueRules fixes them for these rows.
    for (const auto& r : rows) {
        const auto& p = kPresets[r.index];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_EQ(p.input, r.input);
        EXPECT_EQ(p.output, r.output);
        EXPECT_EQ(p.attack, r.attack);
        EXPECT_EQ(p.release, r.release);
        EXPECT_EQ(p.ratio, r.ratio);
        EXPECT_EQ(p.mix, r.mix);
        EXPECT_EQ(p.hf, r.hf);
        EXPECT_EQ(p.scf, r.scf);
        EXPECT_EQ(p.scfhz, r.scfhz);
    }
}

// The flag changes the meaning of the first argument too: the documents folder when false, the
// home folder when true.
TEST(PresetRules, FolderPerPlatform) {
    const juce::File docs("/home/u/Documents"), home("/Users/u");
    EXPECT_EQ(gv_presets::userFolderIn(docs, false).getFullPathName(),
              "/home/u/Documents/KORVEL AUDIO/Gravlin Presets");
    EXPECT_EQ(gv_presets::userFolderIn(home, true).getFullPathName(),
              "/Users/u/Library/Audio/Presets/KORVEL AUDIO/Gravlin");
}

// The extension is matched without regard to case on both platforms, but whole paths only when the
// last argument is true.
TEST(PresetRules, NamesCompareAndSortPerPlatform) {
    EXPECT_TRUE(gv_presets::isPresetFileName("a.gvpreset"));
    EXPECT_TRUE(gv_presets::isPresetFileName("A.GVPreset"));
    EXPECT_TRUE(gv_presets::isPresetFileName(".gvpreset"));
    EXPECT_FALSE(gv_presets::isPresetFileName("a.gvpreset.txt"));
    EXPECT_FALSE(gv_presets::isPresetFileName("agvpreset"));

    EXPECT_TRUE(gv_presets::samePath("/p/Vocal.gvpreset", "/p/Vocal.gvpreset", false));
    EXPECT_FALSE(gv_presets::samePath("/p/Vocal.gvpreset", "/p/vocal.gvpreset", false));
    EXPECT_TRUE(gv_presets::samePath("/p/Vocal.gvpreset", "/p/vocal.GVPRESET", true));

    const juce::Array<juce::File> files{juce::File("/p/a.gvpreset"), juce::File("/p/B.gvpreset"),
                                        juce::File("/p/c.gvpreset"), juce::File("/p/A2.gvpreset")};
    // Sorting works in place, so each platform gets its own copy. The order matters beyond
    // display: it sets the stepping order and the menu ids, which count up from 1000.
    auto onLinux = files;
    gv_presets::sortPresetFiles(onLinux, false);  // code points: capitals first
    EXPECT_EQ(onLinux[0].getFileName(), "A2.gvpreset");
    EXPECT_EQ(onLinux[1].getFileName(), "B.gvpreset");
    EXPECT_EQ(onLinux[2].getFileName(), "a.gvpreset");
    EXPECT_EQ(onLinux[3].getFileName(), "c.gvpreset");
    auto onMac = files;
    // With case ignored, a and A2 tie on the first letter and both come before B.
    gv_presets::sortPresetFiles(onMac, true);
    EXPECT_EQ(onMac[0].getFileName(), "a.gvpreset");
    EXPECT_EQ(onMac[1].getFileName(), "A2.gvpreset");
    EXPECT_EQ(onMac[2].getFileName(), "B.gvpreset");
    EXPECT_EQ(onMac[3].getFileName(), "c.gvpreset");
}

TEST(PresetRules, SaveNamesStayInTheFolder) {
    const juce::File dir("/home/u/Docs/KORVEL AUDIO/Gravlin Presets");
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Vocal Rock", "Vocal Rock.gvpreset"},
        {"Brickwall 20:1", "Brickwall 20:1.gvpreset"},
        {"../../x", "..-..-x.gvpreset"},
        {"/etc/passwd", "-etc-passwd.gvpreset"},
        {"", "My Preset.gvpreset"},
        {".", "My Preset.gvpreset"},
        {"..", "My Preset.gvpreset"},
        {"~root", "~root.gvpreset"},
        {"~", "~.gvpreset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::File f = gv_presets::presetFileIn(dir, juce::String::fromUTF8(c.name));
        EXPECT_EQ(f.getFileName(), c.file);
        // The name alone would not prove the location: juce::File takes a child name starting with
        // ~ as an absolute path, which would leave dir.
        EXPECT_EQ(f.getParentDirectory(), dir);
    }
}

TEST(PresetRules, ExtensionIsAppended) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/p/Drums", "/p/Drums.gvpreset"},
        {"/p/Drums.txt", "/p/Drums.txt.gvpreset"},
        {"/p/Vocal 1.5 dB", "/p/Vocal 1.5 dB.gvpreset"},
        {"/p/Drums.gvpreset", "/p/Drums.gvpreset"},
        {"/p/Drums.GVPRESET", "/p/Drums.GVPRESET"},
        {"/p.d/Drums", "/p.d/Drums.gvpreset"},
    };
    // The extension is added, not swapped: replacing what follows the last dot would turn "Vocal
    // 1.5 dB" into "Vocal 1.gvpreset". A dot in a folder name does not count.
    for (const auto& c : cases)
        EXPECT_EQ(gv_presets::withPresetExtension(juce::File(c.chosen)).getFullPathName(), c.written) << c.chosen;

    // Only a file the dialog did not confirm is asked about, and only when it exists.
    const juce::File drums("/p/Drums"), drumsPreset("/p/Drums.gvpreset");
    // Arguments are the chosen file, the file to be written, whether that exists, and whether case
    // is ignored. The last flag alone decides the two drums.gvpreset checks below.
    EXPECT_TRUE(gv_presets::needsOverwriteQuestion(drums, drumsPreset, true, false));
    EXPECT_FALSE(gv_presets::needsOverwriteQuestion(drums, drumsPreset, false, false));
    EXPECT_FALSE(gv_presets::needsOverwriteQuestion(drumsPreset, drumsPreset, true, false));
    EXPECT_FALSE(gv_presets::needsOverwriteQuestion(juce::File("/p/drums.gvpreset"), drumsPreset, true, true));
    EXPECT_TRUE(gv_presets::needsOverwriteQuestion(juce::File("/p/drums.gvpreset"), drumsPreset, true, false));

    // The path must start at the root; ~/ is refused although juce::File could expand it.
    EXPECT_TRUE(gv_presets::isUsablePresetPath("/p/x.gvpreset"));
    EXPECT_FALSE(gv_presets::isUsablePresetPath("p/x.gvpreset"));
    EXPECT_FALSE(gv_presets::isUsablePresetPath("~/x.gvpreset"));
    EXPECT_FALSE(gv_presets::isUsablePresetPath(""));
}

TEST(PresetRules, UserIdsStayBelowTheCommands) {
    // User ids are the base plus the list position. If the last one reached kMenuSave, picking
    // that file would mean the save command.
    EXPECT_LT(gv_presets::kMenuUserBase + gv_presets::kMaxUserFiles - 1, gv_presets::kMenuSave);
    // Factory ids are row + 1, so they end at 56, well below the user ids.
    EXPECT_GT(gv_presets::kMenuUserBase, gv_presets::kMenuFactoryBase + kNumPresets - 1);
}
