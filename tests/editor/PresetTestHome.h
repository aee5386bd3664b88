// A temporary home folder for the preset tests: HOME and XDG_CONFIG_HOME point into it, and
// its ~/.config/user-dirs.dirs names its own documents folder (JUCE 7 reads that file for the
// documents folder). The old environment comes back when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "EditorFixture.h"
#include "PresetRules.h"

class TempHome {
public:
    TempHome() {
        save("HOME", oldHome);
        save("XDG_CONFIG_HOME", oldConfig);
        // ctest runs the tests as parallel processes: a name merely free at the moment of asking
        // can be taken by another process before this one makes it, and the two would then share
        // (and delete) one home. A random name per fixture cannot collide.
        root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("gravlin-home-" + juce::Uuid().toString());
        EXPECT_FALSE(root.exists());
        root.createDirectory();
        docs = root.getChildFile("My Docs");
        docs.createDirectory();
        root.getChildFile(".config").createDirectory();
        root.getChildFile(".config/user-dirs.dirs")
            .replaceWithText("# test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n");
        ::setenv("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", root.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome() {
        restore("HOME", oldHome);
        restore("XDG_CONFIG_HOME", oldConfig);
        root.deleteRecursively();
    }

    // The user preset folder this home should give.
    juce::File presetDir() const { return gv_presets::userFolderIn(docs, false); }

    // A preset file in the user folder (made with its folder) holding `text`.
    juce::File write(const juce::String& name, const juce::String& text) const {
        presetDir().createDirectory();
        const juce::File f = presetDir().getChildFile(name);
        f.replaceWithText(text, false, false, nullptr);
        return f;
    }

    juce::File root, docs;

private:
    static void save(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name))
            into = v;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> oldHome, oldConfig;
};

// An editor whose user preset folder lies in a temporary home.
class PresetFixture : public EditorFixture {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        EditorFixture::SetUp();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        home.reset();
    }

    // A minimal preset text with the given param elements.
    static juce::String presetText(const juce::String& params) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GravlinPreset version=\"1\">\n" + params
               + "</GravlinPreset>\n";
    }

    juce::String property(const char* name) const { return proc->apvts.state.getProperty(name).toString(); }

    std::unique_ptr<TempHome> home;
};
