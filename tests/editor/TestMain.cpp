// Test entry point: JUCE's message manager for the whole run (this thread is the message
// thread), without opening any window.
//
// The editor's tests paint into images and need no display. They reach no X server at all,
// whatever DISPLAY names (JUCE tries ":0" when it names none), so that a desktop's server, or
// another run's, coming and going under load cannot end them. Only a run that brings a server
// of its own (tools/with-xvfb.sh, which sets GRAVLIN_TEST_DISPLAY) keeps DISPLAY, and the tests
// that need windows run only there. The run has a home folder of its own too (HOME and
// XDG_CONFIG_HOME), so no test reads or writes the real one or its preset folder; it is removed
// when the run ends.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EditorFixture.h"

namespace {
bool displayGiven = false;

class RunHome {
public:
    RunHome() {
        char pattern[] = "/tmp/gravlin-editor-tests-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        path = pattern;
        std::filesystem::create_directory(path + "/.config");
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    }
    ~RunHome() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }

private:
    std::string path;
};
}  // namespace

bool testDisplay() {
    return displayGiven;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    displayGiven = std::getenv("GRAVLIN_TEST_DISPLAY") != nullptr && std::getenv("DISPLAY") != nullptr;
    if (!displayGiven)
        ::setenv("DISPLAY", "none", 1);  // no colon: Xlib connects nowhere
    const RunHome home;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
