// A module exports clap_entry (and, for Gravlin, its resource data) and nothing else.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
std::vector<std::string> exportedSymbols(const std::string& path) {
    std::vector<std::string> names;
    const std::string cmd = "nm -D --defined-only '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const auto space = s.rfind(' ');
        names.push_back(space == std::string::npos ? s : s.substr(space + 1));
    }
    pclose(pipe);
    return names;
}

void expectOnlyEntry(const char* path) {
    const auto names = exportedSymbols(path);
    bool entry = false;
    for (auto& n : names) {
        if (n == "clap_entry")
            entry = true;
        else if (n.rfind("_ZN10BinaryData", 0) != 0)
            ADD_FAILURE() << "exported: " << n;
    }
    EXPECT_TRUE(entry);
}
}  // namespace

TEST(ClapSymbols, TestPluginExportsOnlyTheEntry) {
    expectOnlyEntry(CLAP_TEST_PLUGIN_PATH);
}

#ifdef GRAVLIN_CLAP_PATH
TEST(ClapSymbols, GravlinExportsOnlyTheEntryAndResources) {
    expectOnlyEntry(GRAVLIN_CLAP_PATH);
}
#endif
