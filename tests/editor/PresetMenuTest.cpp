// The preset menu: what the builder lists (ids, ticks, submenus, disabled rows), what the
// result handler does with each kind of id, the save suggestion and the save dialog's answer,
// and the menu's look.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BinaryData.h"
#include "ChildWatch.h"
#include "HostHabits.h"
#include "PresetTestHome.h"

namespace {

struct Entry {
    int id = 0;
    juce::String text;
    bool enabled = false, ticked = false, separator = false;
    std::vector<Entry> sub;
    bool hasSub = false;
};

std::vector<Entry> walk(const juce::PopupMenu& menu) {
    std::vector<Entry> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        Entry e;
        e.id = item.itemID;
        e.text = item.text;
        e.enabled = item.isEnabled;
        e.ticked = item.isTicked;
        e.separator = item.isSeparator;
        if (item.subMenu != nullptr) {
            e.hasSub = true;
            e.sub = walk(*item.subMenu);
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Every ticked entry, submenus included, as "text" paths.
void ticks(const std::vector<Entry>& entries, const juce::String& prefix, juce::StringArray& out) {
    for (const auto& e : entries) {
        if (e.ticked)
            out.add(prefix + e.text);
        ticks(e.sub, prefix + e.text + "/", out);
    }
}

juce::StringArray ticksOf(const juce::PopupMenu& menu) {
    juce::StringArray out;
    ticks(walk(menu), "", out);
    return out;
}

}  // namespace

class PresetMenu : public PresetFixture {};

TEST_F(PresetMenu, LayoutWithoutUserFiles) {
    editor->presetIndex = -1;
    const auto top = walk(editor->buildPresetMenu({}));
    ASSERT_EQ(top.size(), 16u);  // Default, |, 8 categories, |, User, |, 3 commands
    EXPECT_EQ(top[0].id, 1);
    EXPECT_EQ(top[0].text, "Default");
    EXPECT_TRUE(top[0].enabled);
    EXPECT_TRUE(top[1].separator);

    const char* const categories[] = {
        "Drums", "Vocals", "Bass", "Guitars", "Keys & Synths", "Brass, Strings & Winds", "Bus & Mix", "FX & Utility"};
    int row = 1;
    for (int c = 0; c < 8; ++c) {
        const Entry& e = top[static_cast<std::size_t>(2 + c)];
        EXPECT_TRUE(e.hasSub);
        EXPECT_TRUE(e.enabled);
        EXPECT_EQ(e.id, 0);  // no choice: JUCE triggers any other id on a click or Return
        EXPECT_EQ(e.text, categories[c]);
        for (const Entry& item : e.sub) {
            EXPECT_EQ(item.id, row + 1);
            EXPECT_EQ(item.text, juce::String::fromUTF8(gv_presets::kPresets[row].name));
            EXPECT_TRUE(item.enabled);
            ++row;
        }
    }
    EXPECT_EQ(row, 56);

    EXPECT_TRUE(top[10].separator);
    const Entry& user = top[11];
    EXPECT_EQ(user.text, "User");
    EXPECT_TRUE(user.enabled);
    EXPECT_EQ(user.id, 0);
    ASSERT_EQ(user.sub.size(), 1u);
    EXPECT_EQ(user.sub[0].id, -1);
    EXPECT_EQ(user.sub[0].text, "(no saved presets yet)");
    EXPECT_FALSE(user.sub[0].enabled);
    EXPECT_FALSE(user.sub[0].ticked);
    EXPECT_TRUE(top[12].separator);
    EXPECT_EQ(top[13].id, 9001);
    EXPECT_EQ(top[13].text, "Save Preset...");
    EXPECT_EQ(top[14].id, 9002);
    EXPECT_EQ(top[14].text, "Load Preset...");
    EXPECT_EQ(top[15].id, 9003);
    EXPECT_EQ(top[15].text, "Show Presets Folder");
    EXPECT_TRUE(top[13].enabled && top[14].enabled && top[15].enabled);
    EXPECT_TRUE(ticksOf(editor->buildPresetMenu({})).isEmpty());
}

TEST_F(PresetMenu, Ticks) {
    editor->applyPreset(18);
    editor->presetModified = true;  // the mark does not change the ticks
    EXPECT_EQ(ticksOf(editor->buildPresetMenu({})).joinIntoString("|"), "Vocals|Vocals/Vocal Rock");
    editor->applyPreset(0);
    EXPECT_EQ(ticksOf(editor->buildPresetMenu({})).joinIntoString("|"), "Default");

    const juce::File a = home->write("A.gvpreset", presetText(""));
    const juce::File b = home->write("b.gvpreset", presetText(""));
    const auto files = SkinEditor::userFiles();
    editor->loadUserPreset(b);
    const auto top = walk(editor->buildPresetMenu(files));
    const Entry& user = top[11];
    ASSERT_EQ(user.sub.size(), 2u);
    EXPECT_EQ(user.sub[0].id, 1000);
    EXPECT_EQ(user.sub[0].text, "A");
    EXPECT_EQ(user.sub[1].id, 1001);
    EXPECT_EQ(user.sub[1].text, "b");
    EXPECT_EQ(ticksOf(editor->buildPresetMenu(files)).joinIntoString("|"), "User|User/b");

    // On Linux a path differing in case is another file.
    editor->userPresetPath = b.getFullPathName().replace("b.gvpreset", "B.gvpreset");
    EXPECT_TRUE(ticksOf(editor->buildPresetMenu(files)).isEmpty());
}

TEST_F(PresetMenu, ResultHandler) {
    const juce::File a = home->write("A.gvpreset", presetText("  <param id=\"mix\" value=\"20\"/>\n"));
    const juce::File b = home->write("B.gvpreset", presetText("  <param id=\"mix\" value=\"30\"/>\n"));
    const auto files = SkinEditor::userFiles();
    ASSERT_EQ(files.size(), 2);

    editor->applyPreset(18);
    for (int id : {0, -1, -5, 57, 999, 1002, 1999, 9000, 9004}) {
        editor->presetMenuResult(id, files);
        EXPECT_EQ(editor->presetIndex, 18) << id;
        EXPECT_EQ(property("preset"), "Vocal Rock") << id;
    }
    editor->presetMenuResult(1, files);
    EXPECT_EQ(editor->presetIndex, 0);
    editor->presetMenuResult(56, files);
    EXPECT_EQ(editor->presetIndex, 55);
    editor->presetMenuResult(1001, files);
    EXPECT_EQ(editor->presetIndex, -2);
    EXPECT_EQ(editor->userPresetPath, b.getFullPathName());
    EXPECT_NEAR(getParam(*proc, "mix"), 30.0f, 1e-4f);

    // The list the menu was built from counts, and a file deleted since changes nothing.
    a.deleteFile();
    editor->presetMenuResult(1000, files);
    EXPECT_EQ(editor->userPresetPath, b.getFullPathName());
    EXPECT_NEAR(getParam(*proc, "mix"), 30.0f, 1e-4f);
}

TEST_F(PresetMenu, SaveSuggestion) {
    const juce::File dir = home->presetDir();
    editor->presetIndex = -1;
    EXPECT_EQ(editor->suggestedSaveFile(), dir.getChildFile("My Preset.gvpreset"));
    editor->applyPreset(0);
    EXPECT_EQ(editor->suggestedSaveFile(), dir.getChildFile("My Preset.gvpreset"));
    editor->applyPreset(55);
    EXPECT_EQ(editor->suggestedSaveFile(), dir.getChildFile("Brickwall 20:1.gvpreset"));

    // A user preset's name comes from the project and may be anything.
    editor->presetIndex = -2;
    editor->userPresetName = "Lead";
    EXPECT_EQ(editor->suggestedSaveFile(), dir.getChildFile("Lead.gvpreset"));
    for (const char* hostile : {"../../x", "/tmp/x", "..", ""}) {
        editor->userPresetName = hostile;
        EXPECT_EQ(editor->suggestedSaveFile().getParentDirectory(), dir) << hostile;
    }
}

TEST_F(PresetMenu, SaveAnswerGetsTheExtensionAppended) {
    const juce::File dir = home->presetDir();
    dir.createDirectory();
    editor->applyPreset(18);
    editor->saveChosen(dir.getChildFile("Drums"));
    EXPECT_TRUE(dir.getChildFile("Drums.gvpreset").existsAsFile());
    EXPECT_EQ(editor->userPresetName, "Drums");
    editor->saveChosen(dir.getChildFile("Drums.txt"));
    EXPECT_TRUE(dir.getChildFile("Drums.txt.gvpreset").existsAsFile());
    editor->saveChosen(dir.getChildFile("Vocal 1.5 dB"));
    EXPECT_TRUE(dir.getChildFile("Vocal 1.5 dB.gvpreset").existsAsFile());
    EXPECT_EQ(editor->userPresetName, "Vocal 1.5 dB");
    EXPECT_FALSE(dir.getChildFile("Vocal 1.gvpreset").exists());

    // The file the dialog confirmed is written as it is.
    setParam(*proc, "mix", 10.0f);
    editor->saveChosen(dir.getChildFile("Drums.gvpreset"));
    gv_presets::Preset r;
    SkinEditor::UserExt x;
    ASSERT_TRUE(SkinEditor::readPreset(dir.getChildFile("Drums.gvpreset"), r, &x));
    EXPECT_NEAR(r.mix, 10.0f, 1e-4f);
}

TEST_F(PresetMenu, LookOfTheMenu) {
    juce::Typeface::Ptr inter =
        juce::Typeface::createSystemTypefaceFor(BinaryData::Inter_ttf, BinaryData::Inter_ttfSize);
    auto lnf = SkinEditor::makePresetMenuLnf(inter);
    EXPECT_EQ(lnf->findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0xff01294fu));
    EXPECT_EQ(lnf->findColour(juce::PopupMenu::textColourId), juce::Colour(0xffe2ecffu));
    EXPECT_EQ(lnf->findColour(juce::PopupMenu::highlightedBackgroundColourId), juce::Colour(0xff1f4c76u));
    EXPECT_EQ(lnf->findColour(juce::PopupMenu::highlightedTextColourId), juce::Colour(0xffffffffu));
    EXPECT_EQ(lnf->findColour(juce::PopupMenu::headerTextColourId), juce::Colour(0xff96b9e6u));
    {
        const juce::Font font = lnf->getPopupMenuFont();
        EXPECT_FLOAT_EQ(font.getHeight(), 15.0f);
        EXPECT_EQ(font.getTypefacePtr(), inter);
    }
    lnf.reset();
    EXPECT_EQ(inter->getReferenceCount(), 1);  // the look let go of its typeface
}

TEST_F(PresetMenu, ShowFolderLeavesNoProcessToReap) {
    // A stand-in xdg-open on PATH records what it was started with (see recordingScript).
    const juce::File bin = home->root.getChildFile("bin");
    bin.createDirectory();
    const juce::File record = home->root.getChildFile("opened");
    const juce::File opener = bin.getChildFile("xdg-open");
    opener.replaceWithText(recordingScript(record), false, false, "\n");
    ASSERT_TRUE(opener.setExecutePermission(true));
    ScopedPath path(bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable("PATH", {}));

    // A documents folder whose name a shell would expand.
    const juce::File docs = home->root.getChildFile("Docs $(touch pwned)");
    docs.createDirectory();
    home->root.getChildFile(".config/user-dirs.dirs")
        .replaceWithText("XDG_DOCUMENTS_DIR=\"$HOME/Docs $(touch pwned)\"\n");
    const juce::String folder = gv_presets::userFolderIn(docs, false).getFullPathName();
    ASSERT_EQ(SkinEditor::userDir().getFullPathName(), folder);

    // What a host may hold when the menu is used; its SIGCHLD handling must stay as it is too.
    HostHabits habits(home->root.getChildFile("host file"));
    struct sigaction childBefore = {}, childAfter = {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &childBefore), 0);

    for (const bool closeEditor : {false, true}) {
        SCOPED_TRACE(closeEditor ? "editor closed at once" : "editor stays open");
        record.deleteRecursively();
        if (editor == nullptr)
            make();
        editor->presetMenuResult(gv_presets::kMenuShowFolder, {});
        if (closeEditor)
            editor.reset();

        ASSERT_TRUE(pumpUntil([&record] { return record.isDirectory(); }, 20000));
        juce::MemoryBlock args;
        ASSERT_TRUE(record.getChildFile("args").loadFileAsData(args));
        EXPECT_EQ(args.toString(), folder + juce::String::charToString(0));  // one argument, as it is

        // Standard streams on /dev/null, nothing else of this process's, and no signal of the
        // host's blocked or ignored.
        expectOnlyItsOwnDescriptors(record, "/dev/null", opener);
        expectNoSignalOfTheHosts(record);

        // A session of its own, which it leads: "pid state ppid pgrp session ...".
        const auto stat = juce::StringArray::fromTokens(record.getChildFile("stat").loadFileAsString(), false);
        ASSERT_GE(stat.size(), 5);
        EXPECT_EQ(stat[4], stat[0]);
        EXPECT_NE(stat[4].getIntValue(), static_cast<int>(::getsid(0)));

        // Once the opener has ended, no child of this process is left: none running, no zombie.
        EXPECT_TRUE(pumpUntil([] { return childStates().find_first_not_of('Z') == std::string::npos; }, 20000));
        EXPECT_EQ(childStates(), "");
    }
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &childAfter), 0);
    EXPECT_EQ(childAfter.sa_handler, childBefore.sa_handler);
    EXPECT_EQ(childAfter.sa_flags, childBefore.sa_flags);

    EXPECT_FALSE(home->root.getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
}
