// The GUI cycle through the ABI under a (virtual) X server: create, embed,
// show, hide, scale, a resize the editor makes itself, destroy.

#include "TestHost.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include "X11Parent.h"
#include <X11/extensions/XTest.h>

#include <map>

using namespace clapt;

namespace {
void expectReadOnly(const TestHost& host) {
    for (auto& [fd, flags] : host.fds)
        EXPECT_EQ(flags, (std::uint32_t) kFdRead) << fd;
}

// create, embed, show, hide, show, destroy; returns the size after create.
std::pair<std::uint32_t, std::uint32_t> cycle(TestHost& host, const PluginGui& gui, ::Window parent) {
    std::pair<std::uint32_t, std::uint32_t> size{};
    const auto fdsBefore = host.fds.size();
    EXPECT_TRUE(gui.create(host.plugin, kWindowApiX11, false));
    EXPECT_GE(host.fds.size(), fdsBefore);  // the X connection joins once JUCE opens it
    EXPECT_TRUE(gui.setScale(host.plugin, 1.0));
    EXPECT_TRUE(gui.getSize(host.plugin, &size.first, &size.second));
    gvclap::Window w{};
    w.api = kWindowApiX11;
    w.x11 = parent;
    EXPECT_TRUE(gui.setParent(host.plugin, &w));
    EXPECT_TRUE(gui.show(host.plugin));
    host.pump(10);
    EXPECT_TRUE(gui.hide(host.plugin));
    host.pump(2);
    EXPECT_TRUE(gui.show(host.plugin));
    host.pump(5);
    expectReadOnly(host);
    gui.destroy(host.plugin);
    host.pump(2);
    return size;
}
}  // namespace

TEST(ClapGui, EditorCycleOnTheTestPlugin) {
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";

    TestHost host(CLAP_TEST_PLUGIN_PATH);
    ASSERT_TRUE(host.create("com.korvelaudio.claptest"));
    const auto* gui = host.ext<PluginGui>(kExtGui);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->isApiSupported(host.plugin, kWindowApiX11, false));
    EXPECT_FALSE(gui->isApiSupported(host.plugin, kWindowApiX11, true));
    EXPECT_FALSE(gui->isApiSupported(host.plugin, "wayland", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->getPreferredApi(host.plugin, &api, &floating));
    EXPECT_STREQ(api, kWindowApiX11);
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui->canResize(host.plugin));

    // Twice, to prove the editor is really gone after destroy.
    for (int i = 0; i < 2; ++i) {
        const auto size = cycle(host, *gui, parent.window);
        EXPECT_EQ(size.first, 320u);
        EXPECT_EQ(size.second, 200u);
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;

    // The editor resizes itself: the host is asked to follow.
    ASSERT_TRUE(gui->create(host.plugin, kWindowApiX11, false));
    EXPECT_FALSE(gui->create(host.plugin, kWindowApiX11, false));  // twice: refused and logged
    EXPECT_EQ(host.misbehaviourCount(), 1);
    gvclap::Window w{};
    w.api = kWindowApiX11;
    w.x11 = parent.window;
    ASSERT_TRUE(gui->setParent(host.plugin, &w));
    ASSERT_TRUE(gui->show(host.plugin));
    const auto* params = host.ext<PluginParams>(kExtParams);
    EventList ev;
    OutputList out;
    ev.paramValue(0, hashOf("big"), 1.0);
    params->flush(host.plugin, ev.input(), out.output());
    ASSERT_TRUE(host.pumpUntil([&] { return !host.resizeRequests.empty(); }));
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(320u, 360u));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
    EXPECT_EQ(height, 360u);

    // A host that refuses: the editor goes back to the size the host's window has.
    host.acceptResize = false;
    ev.clear();
    ev.paramValue(0, hashOf("big"), 0.0);
    params->flush(host.plugin, ev.input(), out.output());
    ASSERT_TRUE(host.pumpUntil([&] { return host.resizeRequests.back() == std::make_pair(320u, 200u); }));
    host.pump(2);
    ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 360u);
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(320u, 200u));  // asked once, not again
    host.acceptResize = true;

    // The host's scale reaches the editor; that is no request of the editor's own.
    const auto requests = host.resizeRequests.size();
    ASSERT_TRUE(gui->setScale(host.plugin, 2.0));
    ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 720u);
    EXPECT_EQ(host.resizeRequests.size(), requests);
    EXPECT_FALSE(gui->setSize(host.plugin, 100, 100));
    EXPECT_TRUE(gui->setSize(host.plugin, 640, 720));
    host.pump(5);

    // Destroying the instance with the GUI open deletes the editor first.
    host.destroy();
    EXPECT_TRUE(host.fds.empty());
}

#ifdef GRAVLIN_CLAP_PATH
TEST(ClapGui, EditorCycleOnGravlin) {
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    TestHost host(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
    const auto* gui = host.ext<PluginGui>(kExtGui);
    ASSERT_NE(gui, nullptr);
    for (int i = 0; i < 2; ++i) {
        const auto size = cycle(host, *gui, parent.window);
        EXPECT_GT(size.first, 0u);
        EXPECT_GT(size.second, 0u);
    }
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
}

namespace {
// The saved state with the editor's drawer property set.
std::vector<std::uint8_t> withDrawer(const std::vector<std::uint8_t>& saved, bool open) {
    std::string xml = stateXml(saved);
    const auto old = xml.find(" analyzer=\"");
    if (old != std::string::npos)
        xml.erase(old, xml.find('"', old + 11) + 1 - old);
    xml.insert(xml.find("<Gravlin") + 8, open ? " analyzer=\"1\"" : " analyzer=\"0\"");
    return stateBytes(xml);
}

// Gravlin's editor at scale 1 in the parent window, shown.
void embed(TestHost& host, const PluginGui& gui, ::Window parent) {
    ASSERT_TRUE(gui.create(host.plugin, kWindowApiX11, false));
    ASSERT_TRUE(gui.setScale(host.plugin, 1.0));
    gvclap::Window w{};
    w.api = kWindowApiX11;
    w.x11 = parent;
    ASSERT_TRUE(gui.setParent(host.plugin, &w));
    ASSERT_TRUE(gui.show(host.plugin));
    host.pump(5);
}
}  // namespace

// The drawer opens and closes through a loaded state (as the ANALYZER tab does through the
// same call): the host is asked to follow; a refusal leaves the editor at the host's size.
TEST(ClapGui, GravlinDrawerResizesTheWindow) {
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    TestHost host(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
    const auto* gui = host.ext<PluginGui>(kExtGui);
    const auto* state = host.ext<PluginState>(kExtState);
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(state, nullptr);
    ByteWriter saved(1 << 20);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));

    ASSERT_NO_FATAL_FAILURE(embed(host, *gui, parent.window));
    EXPECT_FALSE(gui->canResize(host.plugin));
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->getSize(host.plugin, &width, &height));
    EXPECT_EQ(width, 1159u);
    EXPECT_EQ(height, 496u);

    const auto load = [&](bool open) {
        ByteReader r(withDrawer(saved.bytes, open), 1 << 20);
        return state->load(host.plugin, &r.stream);
    };
    const auto size = [&] {
        std::uint32_t sw = 0, sh = 0;
        EXPECT_TRUE(gui->getSize(host.plugin, &sw, &sh));
        return std::make_pair(sw, sh);
    };

    // Open: asked for and granted.
    ASSERT_TRUE(load(true));
    ASSERT_TRUE(host.pumpUntil([&] { return !host.resizeRequests.empty(); }));
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(1159u, 736u));
    EXPECT_EQ(size(), std::make_pair(1159u, 736u));
    std::uint32_t aw = 10, ah = 10;
    ASSERT_TRUE(gui->adjustSize(host.plugin, &aw, &ah));
    EXPECT_EQ(std::make_pair(aw, ah), std::make_pair(1159u, 736u));
    EXPECT_TRUE(gui->setSize(host.plugin, 1159, 736));
    EXPECT_FALSE(gui->setSize(host.plugin, 1159, 496));

    // Close, refused: the editor stays at the window's size, drawer open.
    host.acceptResize = false;
    ASSERT_TRUE(load(false));
    ASSERT_TRUE(host.pumpUntil([&] { return host.resizeRequests.size() == 2; }));
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(1159u, 496u));
    host.pump(5);
    EXPECT_EQ(size(), std::make_pair(1159u, 736u));
    EXPECT_EQ(host.resizeRequests.size(), 2u);

    // Close, granted.
    host.acceptResize = true;
    ASSERT_TRUE(load(false));
    ASSERT_TRUE(host.pumpUntil([&] { return host.resizeRequests.size() == 3; }));
    EXPECT_EQ(host.resizeRequests.back(), std::make_pair(1159u, 496u));
    EXPECT_EQ(size(), std::make_pair(1159u, 496u));

    // Open, refused: nothing changes for the host.
    host.acceptResize = false;
    ASSERT_TRUE(load(true));
    ASSERT_TRUE(host.pumpUntil([&] { return host.resizeRequests.size() == 4; }));
    host.pump(5);
    EXPECT_EQ(size(), std::make_pair(1159u, 496u));

    // Twice the scale: twice the physical size, no request of the editor's own.
    ASSERT_TRUE(gui->setScale(host.plugin, 2.0));
    EXPECT_EQ(size(), std::make_pair(2318u, 992u));
    EXPECT_EQ(host.resizeRequests.size(), 4u);

    gui->destroy(host.plugin);
    host.pump(2);
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
}

namespace {
// A left click at (x, y) of the plug-in's window, delivered as the X server delivers a user's.
void click(Display* display, ::Window parent, int x, int y) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    const ::Window target = count > 0 ? children[count - 1] : parent;
    if (children != nullptr)
        XFree(children);
    for (const int type : {ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.display = display;
        e.xbutton.window = target;
        e.xbutton.root = root;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.button = Button1;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        XSendEvent(display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XFlush(display);
}
}  // namespace

// A host that started processing and then calls nothing (a transport at rest): a click in
// the editor marks the host's state as changed at once and asks for a flush; more clicks
// mark nothing more until the host takes the changes or saves the state; the next block
// carries every change.
TEST(ClapGui, GravlinEditsReachAHostAtRest) {
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    TestHost host(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
    const auto* gui = host.ext<PluginGui>(kExtGui);
    const auto* state = host.ext<PluginState>(kExtState);
    const auto* params = host.ext<PluginParams>(kExtParams);
    ASSERT_TRUE(gui != nullptr && state != nullptr && params != nullptr);
    ASSERT_NO_FATAL_FAILURE(embed(host, *gui, parent.window));
    host.pump(15);
    ASSERT_TRUE(host.activate(48000, 1, 256));
    Audio a(256);
    EventList none;
    OutputList first;
    host.processAudio(a, none, first);
    EXPECT_TRUE(first.items.empty());

    // The ratio buttons' centres, in editor pixels at scale 1: 4:1 and 8:1.
    constexpr int kRatioX = 816, kRatio4Y = 254, kRatio8Y = 212;
    const Id ratio = hashOf("ratio");
    const auto ratioNow = [&] {
        double v = -1.0;
        EXPECT_TRUE(params->getValue(host.plugin, ratio, &v));
        return v;
    };
    click(parent.display, parent.window, kRatioX, kRatio8Y);
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() > 0; }));
    host.pump(50);
    EXPECT_EQ(host.markDirty.load(), 1);
    EXPECT_EQ(host.flushRequests.load(), 1);
    EXPECT_NEAR(ratioNow(), 0.25, 1e-6);

    click(parent.display, parent.window, kRatioX, kRatio4Y);
    ASSERT_TRUE(host.pumpUntil([&] { return ratioNow() == 0.0; }));
    host.pump(20);
    EXPECT_EQ(host.markDirty.load(), 1);

    // Saved: the next edit marks again.
    ByteWriter saved(1 << 20);
    ASSERT_TRUE(state->save(host.plugin, &saved.stream));
    click(parent.display, parent.window, kRatioX, kRatio8Y);
    ASSERT_TRUE(host.pumpUntil([&] { return host.markDirty.load() > 1; }));
    host.pump(20);
    EXPECT_EQ(host.markDirty.load(), 2);
    EXPECT_EQ(host.flushRequests.load(), 1);  // the first request still stands

    // The next block carries the three changes, each inside its gesture, the last one 8:1.
    OutputList taken;
    host.processAudio(a, none, taken);
    std::vector<double> values;
    for (auto& item : taken.items) {
        EXPECT_EQ(item.paramId, ratio);
        if (item.type == kEventParamValue)
            values.push_back(item.value);
    }
    EXPECT_EQ(values, (std::vector<double>{0.25, 0.0, 0.25}));
    EXPECT_EQ(taken.items.size(), 9u);

    host.deactivate();
    gui->destroy(host.plugin);
    host.pump(2);
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
}

namespace {
// The user's pointer and left button, through XTest, in screen coordinates.
struct UserPointer {
    Display* display;
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XSync(display, False);
    }
    // From where it is by (dx, dy), in a few steps as a hand moves.
    void moveBy(int x, int y, int dx, int dy) {
        for (int i = 1; i <= 5; ++i)
            moveTo(x + dx * i / 5, y + dy * i / 5);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
        XSync(display, False);
    }
};

// The plug-in's window in the host's window: its origin on the screen.
std::pair<int, int> editorOrigin(Display* display, ::Window parent) {
    ::Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    const ::Window child = count > 0 ? children[count - 1] : parent;
    if (children != nullptr)
        XFree(children);
    int x = 0, y = 0;
    ::Window unused = 0;
    XTranslateCoordinates(display, child, root, 0, 0, &x, &y, &unused);
    return {x, y};
}

// What the host heard from its flush calls: gestures begun and ended per parameter, and values.
struct Heard {
    std::map<Id, int> begins, ends, values;
    void take(const OutputList& out) {
        for (auto& item : out.items) {
            if (item.type == kEventParamGestureBegin)
                ++begins[item.paramId];
            else if (item.type == kEventParamGestureEnd)
                ++ends[item.paramId];
            else if (item.type == kEventParamValue)
                ++values[item.paramId];
        }
    }
    bool empty() const { return begins.empty() && ends.empty() && values.empty(); }
};
}  // namespace

// The host destroys the editor while the user holds a knob or a button: the press ends with the
// editor, every gesture the host was told of ends, a held button does not click, and the next
// editor in the same window takes the pointer afresh: plain motion is no drag, and the first drag
// moves its knob in one gesture. The same for the next instance's editor when the host destroys
// the whole instance during a drag (the mouse's state is the module's, not an instance's), and
// for an editor that the host only hides during a drag and shows again, or moves into another
// window of its own and back.
TEST(ClapGui, GravlinEditorClosedDuringAPress) {
    X11Parent parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(parent.display, &event, &error, &major, &minor))
        GTEST_SKIP() << "no XTest extension";

    // Editor pixels at scale 1: the input knob's centre and the 8:1 ratio button's.
    constexpr int kInputX = 136, kInputY = 185, kRatio8X = 816, kRatio8Y = 212;
    struct Case {
        const char* what;
        int x, y;
        int dragUp;  // pixels, with the button held
        enum { Editor, Instance, Hidden, Moved } gone;
    };
    const Case cases[] = {{"a knob in a drag", kInputX, kInputY, 40, Case::Editor},
                          {"a ratio button", kRatio8X, kRatio8Y, 0, Case::Editor},
                          {"a knob in a drag, the instance destroyed", kInputX, kInputY, 40, Case::Instance},
                          {"a knob in a drag, the editor hidden", kInputX, kInputY, 40, Case::Hidden},
                          {"a knob in a drag, the editor moved to another window", kInputX, kInputY, 40, Case::Moved}};
    X11Parent elsewhere(NoEventMask, false);  // the host's other window, not shown
    const auto setParent = [](TestHost& host, const PluginGui& gui, ::Window window) {
        gvclap::Window w{};
        w.api = kWindowApiX11;
        w.x11 = window;
        return gui.setParent(host.plugin, &w);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHost host(GRAVLIN_CLAP_PATH);
        ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
        const auto* gui = host.ext<PluginGui>(kExtGui);
        const auto* params = host.ext<PluginParams>(kExtParams);
        ASSERT_TRUE(gui != nullptr && params != nullptr);
        const auto valueOf = [&](const char* id) {
            double v = -1.0;
            EXPECT_TRUE(params->getValue(host.plugin, hashOf(id), &v));
            return v;
        };
        Heard heard;
        const auto flush = [&] {
            OutputList out;
            params->flush(host.plugin, nullptr, out.output());
            heard.take(out);
        };
        const double input0 = valueOf("input"), ratio0 = valueOf("ratio");
        UserPointer user{parent.display};

        // Pressed (and dragged), then the editor goes with the button still down.
        ASSERT_NO_FATAL_FAILURE(embed(host, *gui, parent.window));
        auto [ox, oy] = editorOrigin(parent.display, parent.window);
        user.moveTo(ox + c.x, oy + c.y);
        host.pump(5);
        user.button(true);
        if (c.dragUp > 0) {
            user.moveBy(ox + c.x, oy + c.y, 0, -c.dragUp);
            ASSERT_TRUE(host.pumpUntil([&] { return valueOf("input") > input0; }));
        } else {
            host.pump(20);
        }
        if (c.gone == Case::Instance) {
            host.destroy();
            user.button(false);
            ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
            host.pump(5);
        } else {
            if (c.gone == Case::Hidden)
                gui->hide(host.plugin);
            else if (c.gone == Case::Moved)
                ASSERT_TRUE(setParent(host, *gui, elsewhere.window));
            else
                gui->destroy(host.plugin);
            host.pump(2);
            user.button(false);
            host.pump(5);
            for (int i = 0; i < 3; ++i)
                flush();
            if (c.dragUp > 0) {
                EXPECT_EQ(heard.begins[hashOf("input")], 1);
            }
            EXPECT_EQ(heard.begins, heard.ends);
            EXPECT_EQ(valueOf("ratio"), ratio0);  // no click on close
        }
        const double input1 = valueOf("input");

        // The next editor: the pointer crosses a knob without a press, then drags it.
        heard = {};
        if (c.gone == Case::Hidden) {
            ASSERT_TRUE(gui->show(host.plugin));
            host.pump(5);
        } else if (c.gone == Case::Moved) {
            ASSERT_TRUE(setParent(host, *gui, parent.window));
            host.pump(5);
        } else {
            ASSERT_NO_FATAL_FAILURE(embed(host, *gui, parent.window));
        }
        std::tie(ox, oy) = editorOrigin(parent.display, parent.window);
        user.moveTo(ox + kInputX, oy + kInputY + 20);
        user.moveBy(ox + kInputX, oy + kInputY + 20, 0, -40);
        host.pump(20);
        flush();
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ(valueOf("input"), input1);

        user.button(true);
        user.moveBy(ox + kInputX, oy + kInputY - 20, 0, -40);
        user.button(false);
        const Id input = hashOf("input");
        EXPECT_TRUE(host.pumpUntil([&] {
            flush();
            return heard.ends[input] > 0;
        }));
        host.pump(5);
        flush();
        EXPECT_GT(valueOf("input"), input1);
        EXPECT_EQ(heard.begins[input], 1);
        EXPECT_EQ(heard.ends[input], 1);
        EXPECT_GT(heard.values[input], 0);
        EXPECT_EQ(heard.begins.size(), 1u);

        gui->destroy(host.plugin);
        host.pump(2);
        EXPECT_EQ(host.misbehaviourCount(), 0);
        for (auto& line : host.logLines())
            ADD_FAILURE() << line;
    }
}
#endif
