// The preset Save and Load dialogs of the desktop, with stand-in zenity and kdialog programs on
// PATH that record how they were started and print a chosen path: the program chosen, its
// arguments, what it gets of this process (nothing but its own pipe), what this process keeps
// (its working folder, its environment, no fork), the answer's handling, and the end of a
// dialog that is replaced or whose editor closes, also where the host collects every child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ChildLaunch.h"
#include "ChildWatch.h"
#include "PresetTestHome.h"

namespace {

juce::String workingFolder() {
    return juce::File::getCurrentWorkingDirectory().getFullPathName();
}

// What a host may hold when the menu is used: a file opened without close-on-exec, a signal
// blocked on the calling thread and another ignored.
class HostHabits {
public:
    explicit HostHabits(const juce::File& file) {
        file.replaceWithText("the host's");
        fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &oldPipe);
    }
    ~HostHabits() {
        ::sigaction(SIGPIPE, &oldPipe, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        ::close(fd);
    }
    int fd = -1;

private:
    sigset_t oldMask{};
    struct sigaction oldPipe = {};
};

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
        bin = home->root.getChildFile("bin");
        bin.createDirectory();
        // Earlier on PATH: a "zenity" that may not be run and a folder called "kdialog".
        decoys = home->root.getChildFile("decoys");
        decoys.getChildFile("kdialog").createDirectory();
        decoys.getChildFile("zenity").replaceWithText("#!/bin/sh\necho decoy\n");
        recordBase = home->root.getChildFile("record");
        answerFile = home->root.getChildFile("answer");
        holdFile = home->root.getChildFile("hold");
        tools = home->root.getChildFile("tools");
        tools.createDirectory();
        for (const char* name : {"mkdir", "find", "mv", "cat", "sleep", "setsid", "true", "which"}) {
            const juce::File program = gv_launch::findOnPath(name);
            ASSERT_NE(program, juce::File()) << name;
            ASSERT_TRUE(program.createSymbolicLink(tools.getChildFile(name), false)) << name;
        }
    }

    // A stand-in dialog program in bin: its record (record-<name>, see recordingScript) also
    // holds its working folder and WINDOWID. Then it prints the answer file, or holds the dialog
    // open while `hold` exists.
    void standIn(const char* name) const {
        const juce::File program = bin.getChildFile(name);
        program.replaceWithText(recordingScript(record(name),
                                                "pwd -P > \"$part/cwd\"\n"
                                                "printf '%s' \"${WINDOWID-none}\" > \"$part/windowid\"\n",
                                                "if [ -e '" + holdFile.getFullPathName()
                                                    + "' ]; then exec sleep 600; fi\n"
                                                      "if [ -e '"
                                                    + answerFile.getFullPathName() + "' ]; then cat '"
                                                    + answerFile.getFullPathName() + "'; fi\n"),
                                false, false, "\n");
        ASSERT_TRUE(program.setExecutePermission(true));
    }

    // The decoys, the stand-ins, then the few system programs the stand-ins use (and not a
    // zenity or kdialog that the system may have).
    juce::String path() const {
        return decoys.getFullPathName() + ":" + bin.getFullPathName() + ":" + tools.getFullPathName();
    }
    juce::File record(const char* name) const { return recordBase.getFullPathName() + "-" + name; }
    void forget() const {
        for (const char* name : {"zenity", "kdialog"})
            record(name).deleteRecursively();
    }

    // Waits for the program's record, then for the dialog's end (its answer handed over).
    bool ran(const char* name) {
        if (!pumpUntil([this, name] { return record(name).isDirectory(); }, 20000))
            return false;
        return pumpUntil([this] { return editor->dialog == nullptr || editor->dialog->runningPid() == 0; }, 20000);
    }

    juce::StringArray args(const char* name) const {
        juce::MemoryBlock data;
        record(name).getChildFile("args").loadFileAsData(data);
        juce::StringArray out;
        const char* p = static_cast<const char*>(data.getData());
        for (std::size_t i = 0, start = 0; i < data.getSize(); ++i)
            if (p[i] == 0) {
                out.add(juce::String::fromUTF8(p + start, static_cast<int>(i - start)));
                start = i + 1;
            }
        return out;
    }
    juce::String recorded(const char* name, const char* what) const {
        return record(name).getChildFile(what).loadFileAsString().trimEnd();
    }
    int pidOf(const char* name) const { return recorded(name, "stat").getIntValue(); }

    juce::File bin, decoys, tools, recordBase, answerFile, holdFile;
};

TEST_F(PresetDialogs, SaveAndLoadThroughZenity) {
    standIn("zenity");
    ScopedPath scopedPath(path());
    HostHabits habits(home->root.getChildFile("host file"));
    const juce::File dir = home->presetDir();
    const juce::File picked = home->write("Picked.gvpreset", presetText("  <param id=\"mix\" value=\"20\"/>\n"));

    struct Case {
        const char* what;
        bool save;
        juce::String answer;  // printed by the program; nothing: cancelled
    };
    const Case cases[] = {
        {"save", true, dir.getChildFile("Chosen").getFullPathName() + "\n"},
        {"save cancelled", true, {}},
        {"load of a relative answer", false, "Picked.gvpreset\n"},
        {"load cancelled", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        answerFile.deleteFile();
        if (c.answer.isNotEmpty())
            answerFile.replaceWithText(c.answer);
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
        EXPECT_EQ(args("zenity").joinIntoString("|"), expected.joinIntoString("|"));
        EXPECT_EQ(recorded("zenity", "cwd"), dir.getFullPathName());
        EXPECT_EQ(recorded("zenity", "windowid"), "none");  // no window of ours is active

        // A child of this process, with /dev/null for input and errors, our pipe for its output,
        // and nothing else but the stand-in shell's own script.
        const auto stat = juce::StringArray::fromTokens(recorded("zenity", "stat"), false);
        ASSERT_GE(stat.size(), 3);
        EXPECT_EQ(stat[2].getIntValue(), static_cast<int>(::getpid()));
        juce::StringArray fds;
        fds.addLines(recorded("zenity", "fds"));
        fds.sortNatural();
        ASSERT_GE(fds.size(), 3);
        EXPECT_EQ(fds[0], "0 /dev/null");
        EXPECT_TRUE(fds[1].startsWith("1 pipe:")) << fds[1];
        EXPECT_EQ(fds[2], "2 /dev/null");
        for (int i = 3; i < fds.size(); ++i)
            EXPECT_EQ(fds[i].fromFirstOccurrenceOf(" ", false, false), bin.getChildFile("zenity").getFullPathName())
                << fds[i];

        // Nothing blocked, nothing ignored (the host's SIGPIPE included), but for glibc's own two
        // signals (32 and 33), which its spawn leaves ignored in every child it starts.
        const juce::String signals = recorded("zenity", "signals");
        const auto mask = [&signals](const char* key) {
            return signals.fromFirstOccurrenceOf(key, false, false).upToFirstOccurrenceOf("\n", false, false).trim();
        };
        constexpr juce::uint64 glibcOwn = (1ull << (32 - 1)) | (1ull << (33 - 1));
        EXPECT_EQ(mask("SigBlk:"), "0000000000000000") << signals;
        EXPECT_EQ(static_cast<juce::uint64>(mask("SigIgn:").getHexValue64()) & ~glibcOwn, 0u) << signals;

        // Collected once it has answered: no child left.
        EXPECT_EQ(childStates(), "");

        // The answer.
        if (c.save && c.answer.isNotEmpty()) {
            EXPECT_EQ(editor->presetIndex, -2);
            EXPECT_EQ(editor->userPresetPath, dir.getChildFile("Chosen.gvpreset").getFullPathName());
            gv_presets::Preset r;
            SkinEditor::UserExt x;
            ASSERT_TRUE(SkinEditor::readPreset(dir.getChildFile("Chosen.gvpreset"), r, &x));
            EXPECT_NEAR(r.mix, 10.0f, 1e-4f);
        } else if (!c.save && c.answer.isNotEmpty()) {
            EXPECT_EQ(editor->presetIndex, -2);
            EXPECT_EQ(editor->userPresetPath, picked.getFullPathName());
            EXPECT_NEAR(getParam(*proc, "mix"), 20.0f, 1e-4f);
        } else {
            EXPECT_EQ(editor->presetIndex, 18);
            EXPECT_NEAR(getParam(*proc, "mix"), 10.0f, 1e-4f);
        }
        EXPECT_EQ(SkinEditor::userFiles().size(), c.save && c.answer.isNotEmpty() ? 2 : 1);
        dir.getChildFile("Chosen.gvpreset").deleteFile();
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
        bin.deleteRecursively();
        bin.createDirectory();
        if (c.zenity)
            standIn("zenity");
        if (c.kdialog)
            standIn("kdialog");
        ScopedPath scopedPath(path());
        ScopedVariable session("KDE_FULL_SESSION", c.kdeFullSession);
        const int forks = forksSoFar();

        for (const bool save : {true, false}) {
            forget();
            editor->presetMenuResult(save ? gv_presets::kMenuSave : gv_presets::kMenuLoad, {});
            ASSERT_TRUE(ran(c.expected));
            EXPECT_FALSE(record(std::strcmp(c.expected, "zenity") == 0 ? "kdialog" : "zenity").exists());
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
            EXPECT_EQ(args(c.expected).joinIntoString("|"), expected.joinIntoString("|")) << (save ? "save" : "load");
        }
        EXPECT_EQ(forksSoFar(), forks);  // found along PATH, not by running a program
        EXPECT_EQ(childStates(), "");
    }
}

TEST_F(PresetDialogs, ReplacedDialogAndClosedEditorEndTheProgram) {
    standIn("zenity");
    ScopedPath scopedPath(path());
    holdFile.replaceWithText("");

    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(pumpUntil([this] { return record("zenity").isDirectory(); }, 20000));
    const int first = pidOf("zenity");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(pumpUntil([first] { return children().count(first) == 1 && children().at(first) == 'S'; }, 20000));

    // A new dialog: the one open is ended and collected before the new one starts.
    forget();
    editor->presetMenuResult(gv_presets::kMenuLoad, {});
    ASSERT_TRUE(pumpUntil([this] { return record("zenity").isDirectory(); }, 20000));
    const int second = pidOf("zenity");
    EXPECT_NE(second, first);
    auto now = children();
    EXPECT_EQ(now.count(first), 0u);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->first, second);

    // The editor closes with the dialog open: ended and collected at once; nothing answers.
    editor->applyPreset(18);
    editor.reset();
    EXPECT_EQ(childStates(), "");
    answerFile.replaceWithText(home->write("Late.gvpreset", presetText("")).getFullPathName());
    pumpUntil([] { return false; }, 300);
    EXPECT_EQ(property("preset"), "Vocal Rock");
}

TEST_F(PresetDialogs, HostThatCollectsEveryChild) {
    standIn("zenity");
    ScopedPath scopedPath(path());
    ChildrenCollectedElsewhere collectedElsewhere;
    const juce::File dir = home->presetDir();

    // The answer still comes: the program's end shows in its output.
    answerFile.replaceWithText(dir.getChildFile("Kept").getFullPathName());
    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(ran("zenity"));
    ASSERT_TRUE(pumpUntil([this] { return editor->presetIndex == -2; }, 20000));
    EXPECT_TRUE(dir.getChildFile("Kept.gvpreset").existsAsFile());

    // A dialog open when the editor closes is still ended.
    forget();
    holdFile.replaceWithText("");
    editor->presetMenuResult(gv_presets::kMenuLoad, {});
    ASSERT_TRUE(pumpUntil([this] { return record("zenity").isDirectory(); }, 20000));
    const int held = pidOf("zenity");
    editor.reset();
    EXPECT_TRUE(pumpUntil([held] { return ::kill(held, 0) != 0 && errno == ESRCH; }, 20000));
}
