// What the host receives of the plug-in's own changes, the class alone: a queue of four entries
// so that a few changes overflow it into the per-parameter records. Each case adds changes,
// loads a state or lets the host take them, and compares everything the host got, in order.

#include "OutgoingChanges.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using gvclap::OutgoingChanges;
using gvclap::ParamChange;

namespace {
// A script of one character per step, with a parameter index (0 or 1) after b, e and v:
//   b0 / e0  gesture begin / end;   v0  a value (the parameter's current value moves on by 0.1
//   and is added);   L  a state load;   T  the host takes the changes (a '|' in the output).
// The output: B0, E0 and V0=<value> for what the host got, and | for each of its turns.
std::string run(const char* script) {
    OutgoingChanges changes(4);
    changes.prepare(2);
    double current[3] = {0.0, 0.0, 0.0};  // the third is no parameter of the plug-in's
    std::string got;
    const auto put = [&got](const std::string& s) { got += got.empty() ? s : " " + s; };
    struct Sink {
        decltype(put)& out;
        void value(std::uint32_t i, double v) const {
            char text[32];
            std::snprintf(text, sizeof text, "V%u=%.1f", i, v);
            out(text);
        }
        void gesture(std::uint32_t i, bool begin) const { out((begin ? "B" : "E") + std::to_string(i)); }
    };
    for (const char* s = script; *s != 0; ++s) {
        switch (*s) {
            case 'b':
            case 'e':
            case 'v': {
                const auto i = static_cast<std::uint32_t>(s[1] - '0');
                ++s;
                if (*(s - 1) == 'v') {
                    current[i] += 0.1;
                    changes.add({ParamChange::valueChange, i, current[i]});
                } else {
                    changes.add({*(s - 1) == 'b' ? ParamChange::gestureBegin : ParamChange::gestureEnd, i, 0.0});
                }
                break;
            }
            case 'L': changes.dropQueuedValues(); break;
            case 'T':
                changes.take(Sink{put}, [&current](std::uint32_t i) { return current[i]; });
                put("|");
                break;
            default: break;
        }
    }
    return got;
}
}  // namespace

TEST(OutgoingChanges, WhatTheHostReceives) {
    struct Case {
        const char* what;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"a click through the queue", "b0 v0 e0 T", "B0 V0=0.1 E0 |"},
        {"nothing twice", "b0 v0 e0 T T", "B0 V0=0.1 E0 | |"},
        // Gestures begun while the queue refuses merge into one, with the latest value.
        {"two clicks past a full queue", "v1 v1 v1 v1 b0 v0 e0 b0 v0 e0 T",
         "V1=0.1 V1=0.2 V1=0.3 V1=0.4 B0 V0=0.2 E0 |"},
        // Still open when the host takes the changes: its end comes with a later turn, once.
        {"a drag open across the host's turn", "v1 v1 v1 v1 b0 v0 T v0 e0 T",
         "V1=0.1 V1=0.2 V1=0.3 V1=0.4 B0 V0=0.1 | V0=0.2 E0 |"},
        {"a drag open when the queue is full", "b0 v0 v0 v0 v0 T e0 T", "B0 V0=0.1 V0=0.2 V0=0.3 V0=0.4 | E0 |"},
        // Begun through the queue, ended in the records: the latest value, then the owed end.
        {"a drag longer than the queue", "b0 v0 v0 v0 v0 v0 e0 T", "B0 V0=0.1 V0=0.2 V0=0.3 V0=0.5 E0 |"},
        {"a drag longer than the queue, then a click", "b0 v0 v0 v0 v0 e0 b0 v0 e0 T",
         "B0 V0=0.1 V0=0.2 V0=0.3 E0 B0 V0=0.5 E0 |"},
        {"a drag ended in the records, another begun", "b0 v0 v0 v0 v0 e0 b0 v0 T e0 T",
         "B0 V0=0.1 V0=0.2 V0=0.3 E0 B0 V0=0.5 | E0 |"},
        {"values only, past a full queue", "v0 v0 v0 v0 v0 v1 T", "V0=0.1 V0=0.2 V0=0.3 V0=0.4 V0=0.5 V1=0.1 |"},
        // A state load: the values from before it are stale, their gestures still go out.
        {"a value from before a load", "v0 L T", "|"},
        {"a click from before a load", "b0 v0 e0 L T", "B0 E0 |"},
        {"a click after a load", "v0 L b0 v0 e0 T", "B0 V0=0.2 E0 |"},
        {"past a full queue, before a load", "v1 v1 v1 v1 b0 v0 e0 L T", "B0 E0 |"},
        {"past a full queue, before and after a load", "v1 v1 v1 v1 v0 L v0 T", "V0=0.2 |"},
        {"a drag longer than the queue across a load", "b0 v0 v0 v0 v0 L v0 e0 T", "B0 V0=0.5 E0 |"},
        // The queue takes changes again once the host has taken the records.
        {"the queue again after an overflow", "v1 v1 v1 v1 v1 T b0 v0 e0 T",
         "V1=0.1 V1=0.2 V1=0.3 V1=0.4 V1=0.5 | B0 V0=0.1 E0 |"},
        {"changes for an unknown parameter", "v2 b2 e2 T", "|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.what << ": " << c.script;
}
