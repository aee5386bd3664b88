// The GUI cycle through the ABI under a (virtual) X server: create, embed,
// show, hide, scale, a resize the editor makes itself, destroy.

#include "TestHost.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace clapt;

namespace
{
// Like any host, the test host handles X errors itself instead of letting
// Xlib exit the process (without a window manager some atoms do not exist).
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

class X11Parent
{
public:
    X11Parent()
    {
        XSetErrorHandler (ignoreXError);
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 900, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
    }
    ~X11Parent()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
    Display* display = nullptr;
    ::Window window = 0;
};

void expectReadOnly (const TestHost& host)
{
    for (auto& [fd, flags] : host.fds)
        EXPECT_EQ (flags, (std::uint32_t) kFdRead) << fd;
}

// create, embed, show, hide, show, destroy; returns the size after create.
std::pair<std::uint32_t, std::uint32_t> cycle (TestHost& host, const PluginGui& gui, ::Window parent)
{
    std::pair<std::uint32_t, std::uint32_t> size {};
    const auto fdsBefore = host.fds.size();
    EXPECT_TRUE (gui.create (host.plugin, kWindowApiX11, false));
    EXPECT_GE (host.fds.size(), fdsBefore); // the X connection joins once JUCE opens it
    EXPECT_TRUE (gui.setScale (host.plugin, 1.0));
    EXPECT_TRUE (gui.getSize (host.plugin, &size.first, &size.second));
    gvclap::Window w {};
    w.api = kWindowApiX11;
    w.x11 = parent;
    EXPECT_TRUE (gui.setParent (host.plugin, &w));
    EXPECT_TRUE (gui.show (host.plugin));
    host.pump (10);
    EXPECT_TRUE (gui.hide (host.plugin));
    host.pump (2);
    EXPECT_TRUE (gui.show (host.plugin));
    host.pump (5);
    expectReadOnly (host);
    gui.destroy (host.plugin);
    host.pump (2);
    return size;
}
} // namespace

TEST (ClapGui, EditorCycleOnTheTestPlugin)
{
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";

    TestHost host (CLAP_TEST_PLUGIN_PATH);
    ASSERT_TRUE (host.create ("com.korvelaudio.claptest"));
    const auto* gui = host.ext<PluginGui> (kExtGui);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->isApiSupported (host.plugin, kWindowApiX11, false));
    EXPECT_FALSE (gui->isApiSupported (host.plugin, kWindowApiX11, true));
    EXPECT_FALSE (gui->isApiSupported (host.plugin, "wayland", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->getPreferredApi (host.plugin, &api, &floating));
    EXPECT_STREQ (api, kWindowApiX11);
    EXPECT_FALSE (floating);
    EXPECT_FALSE (gui->canResize (host.plugin));

    // Twice, to prove the editor is really gone after destroy.
    for (int i = 0; i < 2; ++i)
    {
        const auto size = cycle (host, *gui, parent.window);
        EXPECT_EQ (size.first, 320u);
        EXPECT_EQ (size.second, 200u);
    }
    EXPECT_EQ (host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;

    // The editor resizes itself: the host is asked to follow.
    ASSERT_TRUE (gui->create (host.plugin, kWindowApiX11, false));
    EXPECT_FALSE (gui->create (host.plugin, kWindowApiX11, false)); // twice: refused and logged
    EXPECT_EQ (host.misbehaviourCount(), 1);
    gvclap::Window w {};
    w.api = kWindowApiX11;
    w.x11 = parent.window;
    ASSERT_TRUE (gui->setParent (host.plugin, &w));
    ASSERT_TRUE (gui->show (host.plugin));
    const auto* params = host.ext<PluginParams> (kExtParams);
    EventList ev;
    OutputList out;
    ev.paramValue (0, hashOf ("big"), 1.0);
    params->flush (host.plugin, ev.input(), out.output());
    ASSERT_TRUE (host.pumpUntil ([&] { return ! host.resizeRequests.empty(); }));
    EXPECT_EQ (host.resizeRequests.back(), std::make_pair (320u, 360u));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->getSize (host.plugin, &width, &height));
    EXPECT_EQ (height, 360u);

    // The host's scale reaches the editor; that is no request of the editor's own.
    const auto requests = host.resizeRequests.size();
    ASSERT_TRUE (gui->setScale (host.plugin, 2.0));
    ASSERT_TRUE (gui->getSize (host.plugin, &width, &height));
    EXPECT_EQ (width, 640u);
    EXPECT_EQ (height, 720u);
    EXPECT_EQ (host.resizeRequests.size(), requests);
    EXPECT_FALSE (gui->setSize (host.plugin, 100, 100));
    EXPECT_TRUE (gui->setSize (host.plugin, 640, 720));
    host.pump (5);

    // Destroying the instance with the GUI open deletes the editor first.
    host.destroy();
    EXPECT_TRUE (host.fds.empty());
}

#ifdef GRAVLIN_CLAP_PATH
TEST (ClapGui, EditorCycleOnGravlin)
{
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    TestHost host (GRAVLIN_CLAP_PATH);
    ASSERT_TRUE (host.create ("com.korvelaudio.gravlin"));
    const auto* gui = host.ext<PluginGui> (kExtGui);
    ASSERT_NE (gui, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        const auto size = cycle (host, *gui, parent.window);
        EXPECT_GT (size.first, 0u);
        EXPECT_GT (size.second, 0u);
    }
    EXPECT_EQ (host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
}
#endif
