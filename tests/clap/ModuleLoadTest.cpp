// What loading and unloading a module leaves in the host's process: the open-file limit as
// it was, and the module's code mapped, so that a thread of the plug-in's that is still on
// its way out cannot run into unmapped memory.

#include "TestHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <string>
#include <utility>
#include <vector>

using namespace clapt;

namespace {
struct Module {
    const char* path;
    const char* pluginId;
};

std::vector<Module> modules() {
    std::vector<Module> all{{CLAP_TEST_PLUGIN_PATH, "com.korvelaudio.claptest"}};
#ifdef GRAVLIN_CLAP_PATH
    all.push_back({GRAVLIN_CLAP_PATH, "com.korvelaudio.gravlin"});
#endif
    return all;
}

// The probe's lines, "<step> <soft> <hard>", and its exit status.
std::pair<std::vector<std::string>, int> probe(const Module& m, unsigned long soft, unsigned long hard) {
    const std::string cmd = std::string("'") + CLAP_LIMIT_PROBE_PATH + "' '" + m.path + "' " + m.pluginId + " "
                            + std::to_string(soft) + " " + std::to_string(hard);
    std::vector<std::string> lines;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return {lines, -1};
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        lines.push_back(s);
    }
    const int status = pclose(pipe);
    return {lines, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool mapped(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real) == nullptr)
        return false;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= std::strlen(real)
            && line.compare(line.size() - std::strlen(real), std::string::npos, real) == 0)
            return true;
    return false;
}
}  // namespace

// A desktop's limits, below what the test runs with: a scan (dlopen, init, the factory), an
// instance and the unload all leave both as they were. Each load runs in a fresh process, so
// that the module's static initialisers run there and a change cannot reach other tests.
TEST(ClapModule, LoadingLeavesTheOpenFileLimit) {
    constexpr unsigned long kSoft = 1024, kHard = 20000;
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.path);
        const auto [lines, status] = probe(m, kSoft, kHard);
        if (status == 2)
            GTEST_SKIP() << "this process cannot set its open-file limits to " << kSoft << " / " << kHard;
        EXPECT_EQ(status, 0);
        const std::string both = " " + std::to_string(kSoft) + " " + std::to_string(kHard);
        const std::vector<std::string> expected{"set" + both, "dlopen" + both, "init" + both, "instance" + both,
                                                "unload" + both};
        EXPECT_EQ(lines, expected);
    }
}

// Instances made and destroyed, clap_entry.deinit, dlclose: the module stays mapped, and
// loading it again gives a working entry, factory and instance.
TEST(ClapModule, StaysMappedAfterTheHostUnloadsIt) {
    for (const auto& m : modules()) {
        SCOPED_TRACE(m.path);
        {
            TestHost host(m.path);
            ASSERT_TRUE(host.library.ok());
            ASSERT_TRUE(host.create(m.pluginId));
            ASSERT_TRUE(host.activate(48000, 1, 256));
            host.deactivate();
        }  // destroy, deinit, dlclose
        EXPECT_TRUE(mapped(m.path));

        TestHost again(m.path);
        ASSERT_TRUE(again.library.ok());
        ASSERT_TRUE(again.create(m.pluginId));
        ASSERT_TRUE(again.activate(48000, 1, 256));
        Audio audio(256);
        EventList none;
        OutputList out;
        EXPECT_NE(again.processAudio(audio, none, out), kProcessError);
        again.deactivate();
        EXPECT_EQ(again.misbehaviourCount(), 0);
    }
}
