// JUCE's own ways of starting a program fail in a program linked with JUCE, as in the host:
// no fork, no shell, no child; each reports that nothing started.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

#include "ChildWatch.h"

namespace juce {
void juce_runSystemCommand(const String&);  // juce_core's shell call (no header declares it)
}

TEST(JuceChild, NoWayOfJucesStartsAProcess) {
    const juce::TemporaryFile dir;
    ASSERT_TRUE(dir.getFile().createDirectory());
    const auto marker = dir.getFile().getChildFile("ran");
    const auto script = dir.getFile().getChildFile("touch.sh");
    ASSERT_TRUE(script.replaceWithText("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n"));
    ASSERT_TRUE(script.setExecutePermission(true));
    const juce::String touch = "/bin/sh " + script.getFullPathName().quoted();

    struct Case {
        const char* what;
        std::function<bool()> start;  // true: JUCE says the program started
    };
    const Case cases[] = {
        {"ChildProcess", [&] { return juce::ChildProcess().start(touch, juce::ChildProcess::wantStdOut); }},
        {"File::startAsProcess", [&] { return script.startAsProcess(); }},
        {"the shell call",
         [&] {
             juce::juce_runSystemCommand(touch);
             return marker.exists();
         }},
    };
    forksSoFar();  // counting from here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int forks = forksSoFar();
        EXPECT_FALSE(c.start());
        EXPECT_EQ(forksSoFar(), forks);
        EXPECT_EQ(childStates(), "");
        EXPECT_FALSE(marker.exists());
    }
}
