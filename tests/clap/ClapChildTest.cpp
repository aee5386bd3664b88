// Opening an editor starts no process in the host's. JUCE's desktop probes (the theme and the
// display scale, asked of gsettings or dconf where the X server's settings lack them) run when
// the first editor of a module opens in a process, so this binary opens nothing before: each
// module's first editor is opened here, through the ABI, with a host that counts its forks. The
// probes only start where /usr/bin/gsettings (or dconf) exists: tools/setup-debian.sh installs it.

#include "TestHost.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "X11Parent.h"

using namespace clapt;

namespace {
std::atomic<int> forks{0};

// True when the process has no child at all, running or ended (an ended one is not collected).
bool noChild() {
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG | __WALL) == -1 && errno == ECHILD;
}

struct Module {
    const char* path;
    const char* id;
    std::pair<std::uint32_t, std::uint32_t> sizeAtScaleOne;
};
}  // namespace

TEST(ClapChildren, OpeningEditorsStartsNoProcess) {
    ASSERT_EQ(::pthread_atfork([] { ++forks; }, nullptr, nullptr), 0);
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(noChild());

    const Module modules[] = {
        {CLAP_TEST_PLUGIN_PATH, "com.korvelaudio.claptest", {320u, 200u}},
#ifdef GRAVLIN_CLAP_PATH
        {GRAVLIN_CLAP_PATH, "com.korvelaudio.gravlin", {1159u, 496u}},
#endif
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.id);
        TestHost host(m.path);
        ASSERT_TRUE(host.create(m.id));
        const auto* gui = host.ext<PluginGui>(kExtGui);
        ASSERT_NE(gui, nullptr);
        ASSERT_TRUE(gui->create(host.plugin, kWindowApiX11, false));
        gvclap::Window w{};
        w.api = kWindowApiX11;
        w.x11 = parent.window;
        ASSERT_TRUE(gui->setParent(host.plugin, &w));
        ASSERT_TRUE(gui->show(host.plugin));
        host.pump(10);

        // Without the desktop's answer JUCE takes the display's scale from its DPI (1 on the
        // virtual server); the host's scale still reaches the editor.
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height), m.sizeAtScaleOne);
        ASSERT_TRUE(gui->setScale(host.plugin, 2.0));
        ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height),
                  std::make_pair(2 * m.sizeAtScaleOne.first, 2 * m.sizeAtScaleOne.second));

        EXPECT_EQ(forks.load(), 0);
        EXPECT_TRUE(noChild());
        gui->destroy(host.plugin);
        host.pump(2);
        host.destroy();
        EXPECT_EQ(forks.load(), 0);
        EXPECT_TRUE(noChild());
    }
}
