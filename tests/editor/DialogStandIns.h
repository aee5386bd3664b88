// Stand-in zenity and kdialog programs for the preset dialogs, in a folder of their own on a
// PATH that holds nothing else of the system's but the few programs they use: each records how
// it was started (record-<name>, see recordingScript; also its working folder and WINDOWID),
// then prints the answer file, or holds the dialog open while the hold file exists, or does
// what the test asks.
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "ChildLaunch.h"
#include "ChildWatch.h"

class DialogStandIns {
public:
    explicit DialogStandIns(const juce::File& root)
        : bin(root.getChildFile("bin")),
          decoys(root.getChildFile("decoys")),
          tools(root.getChildFile("tools")),
          recordBase(root.getChildFile("record")),
          answerFile(root.getChildFile("answer")),
          holdFile(root.getChildFile("hold")) {
        bin.createDirectory();
        // Earlier on PATH: a "zenity" that may not be run and a folder called "kdialog".
        decoys.getChildFile("kdialog").createDirectory();
        decoys.getChildFile("zenity").replaceWithText("#!/bin/sh\necho decoy\n");
        tools.createDirectory();
        for (const char* name : {"mkdir", "find", "mv", "cat", "sleep", "setsid", "true", "which"}) {
            const juce::File program = gv_launch::findOnPath(name);
            EXPECT_NE(program, juce::File()) << name;
            EXPECT_TRUE(program.createSymbolicLink(tools.getChildFile(name), false)) << name;
        }
    }

    // The stand-in `name`; `then` (shell lines) replaces what it does once it has recorded.
    void add(const char* name, const juce::String& then = {}) const {
        const juce::String answer = answerFile.getFullPathName();
        const juce::String standard = "if [ -e '" + holdFile.getFullPathName() + "' ]; then exec sleep 600; fi\n"
                                      + "if [ -e '" + answer + "' ]; then cat '" + answer + "'; fi\n";
        const juce::File program = bin.getChildFile(name);
        program.replaceWithText(recordingScript(record(name),
                                                "pwd -P > \"$part/cwd\"\n"
                                                "printf '%s' \"${WINDOWID-none}\" > \"$part/windowid\"\n",
                                                then.isNotEmpty() ? then : standard),
                                false, false, "\n");
        EXPECT_TRUE(program.setExecutePermission(true));
    }
    void removeAll() const {
        bin.deleteRecursively();
        bin.createDirectory();
    }

    // The decoys, the stand-ins, then the few system programs the stand-ins use (and not a
    // zenity or kdialog that the system may have).
    juce::String path() const {
        return decoys.getFullPathName() + ":" + bin.getFullPathName() + ":" + tools.getFullPathName();
    }
    juce::File program(const char* name) const { return bin.getChildFile(name); }
    juce::File record(const char* name) const { return recordBase.getFullPathName() + "-" + name; }
    void forget() const {
        for (const char* name : {"zenity", "kdialog"})
            record(name).deleteRecursively();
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

    const juce::File bin, decoys, tools, recordBase, answerFile, holdFile;
};
