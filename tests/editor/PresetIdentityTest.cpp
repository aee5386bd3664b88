// Preset identity: applying factory presets, recognising them within the tolerances,
// stepping through factory rows and user files, and the preset carried by the project.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "PresetTestHome.h"

using gv_presets::kNumPresets;
using gv_presets::kPresets;

namespace {

float normalised(GravlinProcessor& p, const char* id) {
    return p.apvts.getParameter(id)->getValue();
}

void setNormalised(GravlinProcessor& p, const char* id, float v) {
    p.apvts.getParameter(id)->setValueNotifyingHost(v);
}

const char* const kTwelve[] = {"input", "output", "attack", "release", "ratio", "mix",
                               "hf",    "punch",  "scf",    "scfhz",   "link",  "ext"};

}  // namespace

class PresetIdentity : public PresetFixture {};

TEST_F(PresetIdentity, EveryRowAppliesAndIsRecognised) {
    for (int i = 0; i < kNumPresets; ++i) {
        SCOPED_TRACE(kPresets[i].name);
        setParam(*proc, "ext", 1.0f);
        setParam(*proc, "extdb", 7.0f);
        editor->applyPreset(i);
        EXPECT_EQ(editor->presetIndex, i);
        EXPECT_FALSE(editor->presetModified);
        EXPECT_TRUE(editor->presetMatches());
        EXPECT_EQ(property("preset"), juce::String::fromUTF8(kPresets[i].name));
        EXPECT_TRUE(proc->apvts.state.hasProperty("presetFile"));
        EXPECT_EQ(property("presetFile"), "");
        EXPECT_EQ(getParam(*proc, "ext"), 0.0f);
        EXPECT_NEAR(getParam(*proc, "extdb"), 7.0f, 1e-5f);  // never touched
        if (i == 0) {
            for (const char* id : kTwelve)
                EXPECT_EQ(normalised(*proc, id), proc->apvts.getParameter(id)->getDefaultValue()) << id;
            continue;
        }
        const auto now = editor->currentValues();
        const auto& row = kPresets[i];
        EXPECT_EQ(now.input, row.input);
        EXPECT_EQ(now.output, row.output);
        EXPECT_EQ(now.attack, row.attack);
        EXPECT_EQ(now.release, row.release);
        EXPECT_EQ(now.ratio, row.ratio);
        EXPECT_NEAR(now.mix, row.mix, 1e-4f);
        EXPECT_EQ(now.hf, row.hf);
        EXPECT_EQ(now.punch, row.punch);
        EXPECT_EQ(now.scf, row.scf);
        EXPECT_NEAR(now.scfhz, row.scfhz, row.scfhz * 1e-5f);
        EXPECT_EQ(now.link, row.link);
        EXPECT_EQ(now.category, nullptr);
        EXPECT_EQ(now.name, nullptr);
    }
}

TEST_F(PresetIdentity, ApplyGivesOneGesturePerParameter) {
    GestureCounter counter;
    proc->addListener(&counter);
    editor->applyPreset(18);
    proc->removeListener(&counter);
    EXPECT_EQ(counter.begins, 12);
    EXPECT_EQ(counter.ends, 12);
    EXPECT_FALSE(counter.changeOutsideGesture);

    editor->applyPreset(56);
    editor->applyPreset(-1);
    EXPECT_EQ(editor->presetIndex, 18);
}

TEST_F(PresetIdentity, WhatEachRowCompares) {
    // Vocal Pop Air: extdb is not compared, ext is; scfhz is compared (its filter is on).
    editor->applyPreset(17);
    EXPECT_TRUE(getParam(*proc, "hf") > 0.5f && getParam(*proc, "scf") > 0.5f);
    EXPECT_NEAR(getParam(*proc, "scfhz"), 120.0f, 1e-3f);
    setParam(*proc, "extdb", -20.0f);
    EXPECT_TRUE(editor->presetMatches());
    setParam(*proc, "ext", 1.0f);
    EXPECT_FALSE(editor->presetMatches());
    setParam(*proc, "ext", 0.0f);
    setParam(*proc, "scfhz", 400.0f);
    EXPECT_FALSE(editor->presetMatches());

    // Kick Punch: its filter is off, so its 200 Hz is set but not compared.
    editor->applyPreset(1);
    EXPECT_NEAR(getParam(*proc, "scfhz"), 200.0f, 1e-3f);
    setParam(*proc, "scfhz", 1000.0f);
    EXPECT_TRUE(editor->presetMatches());

    // Default compares against the defaults but not scfhz.
    editor->applyPreset(0);
    setParam(*proc, "scfhz", 1000.0f);
    EXPECT_TRUE(editor->presetMatches());
    setParam(*proc, "link", 0.0f);
    EXPECT_FALSE(editor->presetMatches());
}

TEST_F(PresetIdentity, ToleranceJustInsideAndOutside) {
    const char* const ids[] = {"input", "output", "attack", "release", "mix", "scfhz"};
    for (const char* id : ids) {
        for (float step : {0.0004f, -0.0004f, 0.0006f, -0.0006f}) {
            SCOPED_TRACE(juce::String(id) + " " + juce::String(step, 4));
            // Vocal Pop Air has its filter on; Vocal Parallel Thick a mix away from the top.
            editor->applyPreset(std::strcmp(id, "mix") == 0 ? 22 : 17);
            const float base = normalised(*proc, id);
            setNormalised(*proc, id, base + step);
            EXPECT_EQ(editor->presetMatches(), std::fabs(step) < 0.0005f);
        }
    }
    // ratio: any other choice fails.
    editor->applyPreset(18);
    setParam(*proc, "ratio", 2.0f);
    EXPECT_FALSE(editor->presetMatches());

    // extdb of a user preset whose ext was on.
    auto values = editor->currentValues();
    setParam(*proc, "ext", 1.0f);
    setParam(*proc, "extdb", 0.0f);
    const float db0 = normalised(*proc, "extdb");
    SkinEditor::UserExt ext{true, 0.0f, true};
    setNormalised(*proc, "extdb", db0 + 0.0004f);
    EXPECT_TRUE(editor->matches(values, false, &ext));
    setNormalised(*proc, "extdb", db0 + 0.0006f);
    EXPECT_FALSE(editor->matches(values, false, &ext));
    // A file that held no extdb does not pin the level.
    ext.hasDb = false;
    EXPECT_TRUE(editor->matches(values, false, &ext));
    ext.on = false;
    EXPECT_FALSE(editor->matches(values, false, &ext));  // ext is on, the preset's is off
}

TEST_F(PresetIdentity, SessionPresetByName) {
    const struct {
        const char* name;
        int index;
    } cases[] = {{"Default", 0},     {"Vocal Rock", 18},  {"Kick Punch", 1}, {"Brickwall 20:1", 55},
                 {"vocal rock", -1}, {"Vocal Rock ", -1}, {"", -1},          {"Nothing", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proc->apvts.state.setProperty("preset", c.name, nullptr);
        proc->apvts.state.setProperty("presetFile", "", nullptr);
        editor->presetModified = true;
        editor->readSessionPreset();
        EXPECT_EQ(editor->presetIndex, c.index);
        EXPECT_FALSE(editor->presetModified);
    }

    // A project with its preset and those values is recognised; moved values are not.
    editor->applyPreset(1);
    editor->readSessionPreset();
    EXPECT_EQ(editor->presetIndex, 1);
    EXPECT_TRUE(editor->presetMatches());
    setParam(*proc, "attack", 0.9f);
    EXPECT_FALSE(editor->presetMatches());
}

TEST_F(PresetIdentity, SessionPresetFromFile) {
    const juce::File file = home->write("Lead.gvpreset", presetText("  <param id=\"input\" value=\"0.3\"/>\n"
                                                                    "  <param id=\"ext\" value=\"1\"/>\n"));
    proc->apvts.state.setProperty("presetFile", file.getFullPathName(), nullptr);

    // The project's name is shown, even when it names a factory row.
    proc->apvts.state.setProperty("preset", "Vocal Rock", nullptr);
    editor->readSessionPreset();
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetPath, file.getFullPathName());
    EXPECT_EQ(editor->userPresetName, "Vocal Rock");
    EXPECT_FLOAT_EQ(editor->baseline.input, 0.3f);
    EXPECT_EQ(editor->baseline.output, editor->currentValues().output);  // missing: current value
    EXPECT_TRUE(editor->baselineExt.on);
    EXPECT_FALSE(editor->baselineExt.hasDb);

    // An empty name shows the file's name.
    proc->apvts.state.setProperty("preset", "", nullptr);
    editor->readSessionPreset();
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetName, "Lead");

    // A relative path is never used, even where it would name a file; the name decides.
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    home->root.setAsCurrentWorkingDirectory();
    home->root.getChildFile("Rel.gvpreset").replaceWithText(presetText(""));
    proc->apvts.state.setProperty("presetFile", "Rel.gvpreset", nullptr);
    proc->apvts.state.setProperty("preset", "Vocal Rock", nullptr);
    editor->readSessionPreset();
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ(editor->presetIndex, 18);

    // A file that is gone falls back to the row of that name, else to none.
    file.deleteFile();
    proc->apvts.state.setProperty("presetFile", file.getFullPathName(), nullptr);
    editor->readSessionPreset();
    EXPECT_EQ(editor->presetIndex, 18);
    proc->apvts.state.setProperty("preset", "Lead", nullptr);
    editor->readSessionPreset();
    EXPECT_EQ(editor->presetIndex, -1);
    EXPECT_FALSE(editor->presetModified);
}

TEST_F(PresetIdentity, StepWithoutUserFiles) {
    editor->presetIndex = -1;
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);
    editor->stepPreset(-1);
    EXPECT_EQ(editor->presetIndex, 55);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 1);
    EXPECT_EQ(property("preset"), "Kick Punch");
    editor->presetIndex = -1;
    editor->stepPreset(-1);
    EXPECT_EQ(editor->presetIndex, 55);
}

TEST_F(PresetIdentity, StepThroughThreeUserFiles) {
    // Listed in code point order: B, a, c.
    const juce::File b = home->write("B.gvpreset", presetText("  <param id=\"mix\" value=\"20\"/>\n"));
    const juce::File a = home->write("a.gvpreset", presetText("  <param id=\"mix\" value=\"30\"/>\n"));
    const juce::File c = home->write("c.GVPRESET", presetText("  <param id=\"mix\" value=\"40\"/>\n"));
    ASSERT_EQ(SkinEditor::userFiles().size(), 3);

    editor->applyPreset(55);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetPath, b.getFullPathName());
    EXPECT_NEAR(getParam(*proc, "mix"), 20.0f, 1e-4f);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->userPresetPath, a.getFullPathName());
    editor->stepPreset(+1);
    EXPECT_EQ(editor->userPresetPath, c.getFullPathName());
    EXPECT_EQ(editor->userPresetName, "c");
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);
    editor->stepPreset(-1);
    EXPECT_EQ(editor->userPresetPath, c.getFullPathName());
    editor->stepPreset(-1);
    EXPECT_EQ(editor->userPresetPath, a.getFullPathName());
    editor->stepPreset(-1);
    editor->stepPreset(-1);
    EXPECT_EQ(editor->presetIndex, 55);

    // No current preset: forward gives Default, back the last file.
    editor->presetIndex = -1;
    editor->stepPreset(-1);
    EXPECT_EQ(editor->userPresetPath, c.getFullPathName());

    // A current user preset outside the folder (or differing in case on Linux) is no place.
    const juce::File outside = home->root.getChildFile("Elsewhere.gvpreset");
    outside.replaceWithText(presetText(""));
    editor->loadUserPreset(outside);
    ASSERT_EQ(editor->presetIndex, -2);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);
    editor->loadUserPreset(outside);
    editor->stepPreset(-1);
    EXPECT_EQ(editor->userPresetPath, c.getFullPathName());
    editor->userPresetPath = a.getFullPathName().toUpperCase();
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);

    // The list is made at each step: with B deleted, the step after row 55 is a, and loading
    // the deleted file leaves the identity as it was.
    b.deleteFile();
    editor->applyPreset(55);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->userPresetPath, a.getFullPathName());
    editor->loadUserPreset(b);
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetPath, a.getFullPathName());
}

TEST_F(PresetIdentity, StepPassesFilesThatFailToLoad) {
    // Places 56.. are the user files in listing order ("u0", "u1", ...); 'g' a good file,
    // anything else a kind of file that fails to load. A start or result below 0 is "no place".
    const struct Case {
        const char* name;
        const char* files;
        int start, dir, expected;
    } cases[] = {
        {"good, broken, good: forward", "gxg", 56, +1, 58},
        {"good, broken, good: back", "gxg", 58, -1, 56},
        {"good, broken, good: onward to Default", "gxg", 58, +1, 0},
        {"good, broken, good: back from Default", "gxg", 0, -1, 58},
        {"every file broken: forward wraps", "xbf", 55, +1, 0},
        {"every file broken: back wraps", "xbf", 0, -1, 55},
        {"every file broken: back from no place", "xbf", -1, -1, 55},
        {"broken last before the wrap: forward", "gx", 56, +1, 0},
        {"broken last before the wrap: back from Default", "gx", 0, -1, 56},
        {"broken last before the wrap: back from no place", "gx", -1, -1, 56},
    };
    const juce::String good = presetText("  <param id=\"mix\" value=\"20\"/>\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home->presetDir().deleteRecursively();
        home->presetDir().createDirectory();
        juce::Array<juce::File> made;
        for (int k = 0; c.files[k] != 0; ++k) {
            const juce::File f = home->presetDir().getChildFile("u" + juce::String(k) + ".gvpreset");
            switch (c.files[k]) {
                case 'g': f.replaceWithText(good); break;
                case 'x': f.replaceWithText("not xml"); break;  // also a root of another name below
                case 'b':
                    f.replaceWithText(juce::String::repeatedString(" ", gv_presets::kMaxPresetBytes) + good);
                    break;
                case 'f': ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); break;
            }
            made.add(f);
        }
        ASSERT_EQ(SkinEditor::userFiles().size(), made.size());

        if (c.start >= kNumPresets)
            ASSERT_TRUE(editor->loadUserPreset(made[c.start - kNumPresets]));
        else if (c.start >= 0)
            editor->applyPreset(c.start);
        else
            editor->presetIndex = -1;
        editor->stepPreset(c.dir);

        if (c.expected >= kNumPresets) {
            EXPECT_EQ(editor->presetIndex, -2);
            EXPECT_EQ(editor->userPresetPath, made[c.expected - kNumPresets].getFullPathName());
            EXPECT_EQ(property("presetFile"), made[c.expected - kNumPresets].getFullPathName());
        } else {
            EXPECT_EQ(editor->presetIndex, c.expected);
            EXPECT_EQ(property("presetFile"), "");
        }
        EXPECT_FALSE(editor->presetModified);
    }

    // A file with another root counts as broken too, and a second press goes on from where the
    // first landed.
    home->presetDir().deleteRecursively();
    const juce::File a = home->write("a.gvpreset", good);
    home->write("b.gvpreset", "<Other/>");
    const juce::File c = home->write("c.gvpreset", good);
    editor->applyPreset(55);
    editor->stepPreset(+1);
    EXPECT_EQ(editor->userPresetPath, a.getFullPathName());
    editor->stepPreset(+1);
    EXPECT_EQ(editor->userPresetPath, c.getFullPathName());
    editor->stepPreset(+1);
    EXPECT_EQ(editor->presetIndex, 0);
}
