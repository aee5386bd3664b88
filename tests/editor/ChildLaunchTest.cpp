// Starting helper programs: a child's output read without waiting, its working folder and
// environment its own, and the detached start where the host collects every child itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildLaunch.h"
#include "ChildWatch.h"

namespace {

// Polls the child until it has ended (a generous limit as a safety net only).
bool pumpUntilEnded(gv_launch::Child& child) {
    for (int i = 0; i < 20000; ++i) {
        if (child.poll())
            return true;
        juce::Thread::sleep(1);
    }
    return false;
}

}  // namespace

TEST(ChildLaunch, OutputFolderAndEnvironmentAreTheChildsAlone) {
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    const juce::String cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    const auto env = environment();
    const int forks = forksSoFar();

    // More output than a pipe holds: it is read in pieces by polls that never wait.
    gv_launch::Spawn s;
    s.args = {gv_launch::findOnPath("sh").getFullPathName(), "-c",
              "pwd -P; printf '%s|%s\\n' \"$GRAVLIN_CHILD\" \"$HOME\"; head -c 300000 /dev/zero | tr '\\0' x"};
    s.workingDir = folder;
    s.environment = {"GRAVLIN_CHILD=its own", "HOME=/nowhere"};
    s.captureOutput = true;
    ASSERT_NE(s.args[0], "");
    auto child = gv_launch::Child::start(s);
    ASSERT_NE(child, nullptr);
    const bool ended = pumpUntilEnded(*child);
    ASSERT_TRUE(ended);

    const juce::String out = child->output().toString();
    const juce::StringArray lines = juce::StringArray::fromLines(out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], folder.getLinkedTarget().getFullPathName());
    EXPECT_EQ(lines[1], "its own|/nowhere");
    EXPECT_EQ(lines[2].length(), 300000);
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory().getFullPathName(), cwd);
    EXPECT_TRUE(environment() == env);
    EXPECT_EQ(forksSoFar(), forks);
    EXPECT_EQ(childStates(), "");
}

TEST(ChildLaunch, ChildStillRunningIsEndedAndCollectedWithItsObject) {
    gv_launch::Spawn s;
    s.args = {gv_launch::findOnPath("sleep").getFullPathName(), "600"};
    for (const bool capture : {false, true}) {
        s.captureOutput = capture;
        auto child = gv_launch::Child::start(s);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->poll());
        EXPECT_EQ(children().count(child->pid()), 1u);
        child.reset();
        EXPECT_EQ(childStates(), "");
    }
}

TEST(ChildLaunch, DetachedStartWhereTheHostCollectsEveryChild) {
    ChildrenCollectedElsewhere collectedElsewhere;
    // The intermediate is collected by the kernel before our waitpid: it started all the same.
    EXPECT_TRUE(gv_launch::startDetached(juce::StringArray{"true"}));
    // A dialog's child is seen to end, its output complete.
    gv_launch::Spawn s;
    s.args = {gv_launch::findOnPath("sh").getFullPathName(), "-c", "echo answered"};
    s.captureOutput = true;
    auto child = gv_launch::Child::start(s);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pumpUntilEnded(*child));
    EXPECT_EQ(child->output().toString(), "answered\n");
}
