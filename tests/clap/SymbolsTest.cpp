// A module exports clap_entry (and, for Gravlin, its resource data) and nothing else, and
// imports nothing that forks the host or runs a shell in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// The module's dynamic symbols, defined (exports) or undefined (imports), without versions.
std::vector<std::string> dynamicSymbols(const std::string& path, bool defined) {
    std::vector<std::string> names;
    const std::string cmd =
        "nm -D " + std::string(defined ? "--defined-only" : "--undefined-only") + " '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const auto space = s.rfind(' ');
        s = space == std::string::npos ? s : s.substr(space + 1);
        names.push_back(s.substr(0, s.find('@')));
    }
    pclose(pipe);
    return names;
}

void expectOnlyEntry(const char* path) {
    const auto names = dynamicSymbols(path, true);
    bool entry = false;
    for (auto& n : names) {
        if (n == "clap_entry")
            entry = true;
        else if (n.rfind("_ZN10BinaryData", 0) != 0)
            ADD_FAILURE() << "exported: " << n;
    }
    EXPECT_TRUE(entry);
}

// Calls that would copy the host's process or run a shell in it (children start through
// posix_spawn only).
void expectNoForkImported(const char* path) {
    const auto names = dynamicSymbols(path, false);
    ASSERT_NE(std::find(names.begin(), names.end(), "malloc"), names.end()) << "imports not read";
    for (const char* call : {"fork", "vfork", "system", "popen", "daemon", "forkpty", "clone", "__clone"})
        EXPECT_EQ(std::find(names.begin(), names.end(), call), names.end()) << "imported: " << call;
}
}  // namespace

TEST(ClapSymbols, TestPluginExportsOnlyTheEntry) {
    expectOnlyEntry(CLAP_TEST_PLUGIN_PATH);
}

TEST(ClapSymbols, TestPluginImportsNoFork) {
    expectNoForkImported(CLAP_TEST_PLUGIN_PATH);
}

#ifdef GRAVLIN_CLAP_PATH
TEST(ClapSymbols, GravlinExportsOnlyTheEntryAndResources) {
    expectOnlyEntry(GRAVLIN_CLAP_PATH);
}

TEST(ClapSymbols, GravlinImportsNoFork) {
    expectNoForkImported(GRAVLIN_CLAP_PATH);
}
#endif
