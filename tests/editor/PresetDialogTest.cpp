// The preset Save and Load dialogs of the desktop, with stand-in zenity and kdialog programs on
// PATH that record how they were started and print a chosen path: the program chosen, its
// arguments, what it gets of this process (nothing but its own pipe), what this process keeps
// (its working folder, its environment, no fork), the answer's handling, and the end of a
// dialog that is replaced or whose editor closes, also where the host collects every child; and
// which window a dialog belongs to.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "DialogOwner.h"
#include "DialogStandIns.h"
#include "HostHabits.h"
#include "PresetTestHome.h"

namespace {

juce::String workingFolder() {
    return juce::File::getCurrentWorkingDirectory().getFullPathName();
}

// An environment variable set (or removed, for null) for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(name))
            old = v;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> old;
};

}  // namespace

class PresetDialogs : public PresetFixture {
protected:
    void SetUp() override {
        PresetFixture::SetUp();
        forksSoFar();  // registers the count before anything can fork
        standIns = std::make_unique<DialogStandIns>(home->root);
    }
    void TearDown() override {
        standIns.reset();
        PresetFixture::TearDown();
    }

    // Waits for the program's record, then for the dialog's end (its answer handed over).
    bool ran(const char* name) {
        if (!pumpUntil([this, name] { return standIns->record(name).isDirectory(); }, 20000))
            return false;
        return pumpUntil([this] { return editor->dialog == nullptr || editor->dialog->runningPid() == 0; }, 20000);
    }

    std::unique_ptr<DialogStandIns> standIns;
};

TEST_F(PresetDialogs, SaveAndLoadThroughZenity) {
    standIns->add("zenity");
    ScopedPath scopedPath(standIns->path());
    HostHabits habits(home->root.getChildFile("host file"));
    const juce::File dir = home->presetDir();
    const juce::File picked = home->write("Picked.gvpreset", presetText("  <param id=\"mix\" value=\"20\"/>\n"));

    struct Case {
        const char* what;
        bool save;
        juce::String answer;  // printed by the program; nothing: cancelled
        const char* result;   // the file saved or loaded; null: nothing
    };
    const Case cases[] = {
        {"save", true, dir.getChildFile("Chosen").getFullPathName() + "\n", "Chosen.gvpreset"},
        {"save of a name that ends in a space", true, dir.getChildFile("Spaced ").getFullPathName() + "\n",
         "Spaced .gvpreset"},
        {"save cancelled", true, {}, nullptr},
        {"save closed with an empty line", true, "\n", nullptr},
        {"load of a relative answer", false, "Picked.gvpreset\n", "Picked.gvpreset"},
        {"load without the newline", false, "Picked.gvpreset", "Picked.gvpreset"},
        {"load cancelled", false, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIns->forget();
        standIns->answerFile.deleteFile();
        if (c.answer.isNotEmpty())
            standIns->answerFile.replaceWithText(c.answer, false, false, "\n");
        editor->applyPreset(18);
        setParam(*proc, "mix", 10.0f);
        const int forks = forksSoFar();
        const juce::String cwd = workingFolder();
        const auto env = environment();

        editor->presetMenuResult(c.save ? gv_presets::kMenuSave : gv_presets::kMenuLoad, {});
        ASSERT_TRUE(ran("zenity"));

        // This process: not forked, its working folder and environment as they were.
        EXPECT_EQ(forksSoFar(), forks);
        EXPECT_EQ(workingFolder(), cwd);
        EXPECT_TRUE(environment() == env);

        // The program: JUCE's arguments, with the start named by its full path.
        const juce::StringArray expected =
            c.save ? juce::StringArray{"--file-selection",
                                       "--confirm-overwrite",
                                       "--title=Save Gravlin preset",
                                       "--save",
                                       "--file-filter=*.gvpreset",
                                       "--filename=" + dir.getChildFile("Vocal Rock.gvpreset").getFullPathName()}
                   : juce::StringArray{"--file-selection", "--title=Load Gravlin preset", "--file-filter=*.gvpreset",
                                       "--filename=" + dir.getFullPathName() + "/"};
        EXPECT_EQ(standIns->args("zenity").joinIntoString("|"), expected.joinIntoString("|"));
        EXPECT_EQ(standIns->recorded("zenity", "cwd"), dir.getFullPathName());
        EXPECT_EQ(standIns->recorded("zenity", "windowid"), "none");  // the editor is on no desktop

        // A child of this process, with /dev/null for input and errors, our pipe for its output,
        // nothing else of this process's, and no signal of the host's blocked or ignored.
        const auto stat = juce::StringArray::fromTokens(standIns->recorded("zenity", "stat"), false);
        ASSERT_GE(stat.size(), 3);
        EXPECT_EQ(stat[2].getIntValue(), static_cast<int>(::getpid()));
        expectOnlyItsOwnDescriptors(standIns->record("zenity"), "pipe:", standIns->program("zenity"));
        expectNoSignalOfTheHosts(standIns->record("zenity"));

        // Collected once it has answered: no child left.
        EXPECT_EQ(childStates(), "");

        // The answer.
        if (c.save && c.result != nullptr) {
            const juce::File saved = dir.getChildFile(c.result);
            EXPECT_EQ(editor->presetIndex, -2);
            EXPECT_EQ(editor->userPresetPath, saved.getFullPathName());
            gv_presets::Preset r;
            SkinEditor::UserExt x;
            ASSERT_TRUE(SkinEditor::readPreset(saved, r, &x));
            EXPECT_NEAR(r.mix, 10.0f, 1e-4f);
        } else if (!c.save && c.result != nullptr) {
            EXPECT_EQ(editor->presetIndex, -2);
            EXPECT_EQ(editor->userPresetPath, picked.getFullPathName());
            EXPECT_NEAR(getParam(*proc, "mix"), 20.0f, 1e-4f);
        } else {
            EXPECT_EQ(editor->presetIndex, 18);
            EXPECT_NEAR(getParam(*proc, "mix"), 10.0f, 1e-4f);
        }
        EXPECT_EQ(SkinEditor::userFiles().size(), c.save && c.result != nullptr ? 2 : 1);
        if (c.save && c.result != nullptr)
            dir.getChildFile(c.result).deleteFile();
    }
}

TEST_F(PresetDialogs, ZenityOrKdialogAsTheDesktopHas) {
    const juce::File dir = home->presetDir();
    struct Case {
        bool zenity, kdialog;
        const char* kdeFullSession;  // null: not set
        const char* expected;
    };
    const Case cases[] = {
        {true, false, nullptr, "zenity"},  {false, true, nullptr, "kdialog"}, {true, true, nullptr, "zenity"},
        {true, true, "TRUE", "kdialog"},   {true, true, "true", "kdialog"},   {true, true, "false", "zenity"},
        {false, true, "false", "kdialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(juce::String(c.zenity ? "zenity " : "") + (c.kdialog ? "kdialog " : "")
                     + (c.kdeFullSession != nullptr ? c.kdeFullSession : "(no KDE_FULL_SESSION)"));
        standIns->removeAll();
        if (c.zenity)
            standIns->add("zenity");
        if (c.kdialog)
            standIns->add("kdialog");
        ScopedPath scopedPath(standIns->path());
        ScopedVariable session("KDE_FULL_SESSION", c.kdeFullSession);
        const int forks = forksSoFar();

        for (const bool save : {true, false}) {
            standIns->forget();
            editor->presetMenuResult(save ? gv_presets::kMenuSave : gv_presets::kMenuLoad, {});
            ASSERT_TRUE(ran(c.expected));
            EXPECT_FALSE(standIns->record(std::strcmp(c.expected, "zenity") == 0 ? "kdialog" : "zenity").exists());
            const juce::String title = save ? "--title=Save Gravlin preset" : "--title=Load Gravlin preset";
            const juce::StringArray expected =
                std::strcmp(c.expected, "kdialog") == 0
                    ? juce::StringArray{title, save ? "--getsavefilename" : "--getopenfilename", dir.getFullPathName(),
                                        "(*.gvpreset)"}
                    : (save
                           ? juce::StringArray{"--file-selection", "--confirm-overwrite", title, "--save",
                                               "--file-filter=*.gvpreset",
                                               "--filename=" + dir.getChildFile("My Preset.gvpreset").getFullPathName()}
                           : juce::StringArray{"--file-selection", title, "--file-filter=*.gvpreset",
                                               "--filename=" + dir.getFullPathName() + "/"});
            EXPECT_EQ(standIns->args(c.expected).joinIntoString("|"), expected.joinIntoString("|"))
                << (save ? "save" : "load");
        }
        EXPECT_EQ(forksSoFar(), forks);  // found along PATH, not by running a program
        EXPECT_EQ(childStates(), "");
    }
}

TEST_F(PresetDialogs, ReplacedDialogAndClosedEditorEndTheProgram) {
    standIns->add("zenity");
    ScopedPath scopedPath(standIns->path());
    standIns->holdFile.replaceWithText("");

    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(pumpUntil([this] { return standIns->record("zenity").isDirectory(); }, 20000));
    const int first = standIns->pidOf("zenity");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(pumpUntil([first] { return children().count(first) == 1 && children().at(first) == 'S'; }, 20000));

    // A new dialog: the one open is ended and collected before the new one starts.
    standIns->forget();
    editor->presetMenuResult(gv_presets::kMenuLoad, {});
    ASSERT_TRUE(pumpUntil([this] { return standIns->record("zenity").isDirectory(); }, 20000));
    const int second = standIns->pidOf("zenity");
    EXPECT_NE(second, first);
    auto now = children();
    EXPECT_EQ(now.count(first), 0u);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->first, second);

    // The editor closes with the dialog open: ended and collected at once; nothing answers.
    editor->applyPreset(18);
    editor.reset();
    EXPECT_EQ(childStates(), "");
    standIns->answerFile.replaceWithText(home->write("Late.gvpreset", presetText("")).getFullPathName());
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(property("preset"), "Vocal Rock");
}

TEST_F(PresetDialogs, HostThatCollectsEveryChild) {
    standIns->add("zenity");
    ScopedPath scopedPath(standIns->path());
    ChildrenCollectedElsewhere collectedElsewhere;
    const juce::File dir = home->presetDir();

    // The answer still comes: the program's end shows in its output.
    standIns->answerFile.replaceWithText(dir.getChildFile("Kept").getFullPathName());
    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(ran("zenity"));
    ASSERT_TRUE(pumpUntil([this] { return editor->presetIndex == -2; }, 20000));
    EXPECT_TRUE(dir.getChildFile("Kept.gvpreset").existsAsFile());

    // A dialog open when the editor closes is still ended.
    standIns->forget();
    standIns->holdFile.replaceWithText("");
    editor->presetMenuResult(gv_presets::kMenuLoad, {});
    ASSERT_TRUE(pumpUntil([this] { return standIns->record("zenity").isDirectory(); }, 20000));
    const int held = standIns->pidOf("zenity");
    editor.reset();
    EXPECT_TRUE(pumpUntil([held] { return ::kill(held, 0) != 0 && errno == ESRCH; }, 20000));
}

TEST(DialogOwner, FirstManagedWindowElseTheRootsChild) {
    using gv_dialog::Ancestor;
    struct Case {
        const char* what;
        std::vector<Ancestor> chain;  // from the editor's window up to the root's child
        juce::uint64 owner;
    };
    const Case cases[] = {
        {"embedded in a managed window's child", {{11, false}, {12, false}, {13, true}, {14, false}}, 13},
        {"the nearest managed window", {{11, false}, {12, true}, {13, true}}, 12},
        {"nothing managed: the root's child", {{11, false}, {12, false}, {13, false}}, 13},
        {"a top-level window itself", {{11, false}}, 11},
        {"nothing found", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gv_dialog::ownerOf(c.chain), c.owner) << c.what;
}
