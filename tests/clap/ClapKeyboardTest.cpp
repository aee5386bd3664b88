// The keyboard stays with the host while Gravlin's editor is embedded, through the ABI under
// a (virtual) X server: the host's window, wider than the editor, has the input focus, and
// real key presses (XTest) reach it with the pointer beside the editor, over it, and after a
// click in it. Meanwhile the process's locale never moves (the host runs in "C" with a
// UTF-8 locale in its environment). The editor's own menus keep their keys while they are
// open, and the editor follows the host into a new parent window.

#include "TestHost.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include "X11Parent.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace clapt;

#ifdef GRAVLIN_CLAP_PATH
namespace {
// The host's window: takes key presses and holds the input focus.
class HostWindow : public X11Parent {
public:
    explicit HostWindow(bool mapped = true) : X11Parent(KeyPressMask, mapped) {
        int event = 0, error = 0, major = 0, minor = 0;
        xtest = display != nullptr && XTestQueryExtension(display, &event, &error, &major, &minor) == True;
    }

    void focus() {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    ::Window focused() const {
        ::Window w = 0;
        int revertTo = 0;
        XGetInputFocus(display, &w, &revertTo);
        return w;
    }

    // The plug-in's window in the host's window (0: none).
    ::Window editorWindow() const {
        const auto children = childrenOf(window);
        return children.empty() ? 0 : children.back();
    }

    // The plug-in's window, in screen coordinates.
    std::optional<XRectangle> editorArea() const {
        const ::Window child = editorWindow();
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window unused = 0;
        if (child == 0 || XGetWindowAttributes(display, child, &a) == 0
            || !XTranslateCoordinates(display, child, DefaultRootWindow(display), 0, 0, &x, &y, &unused))
            return std::nullopt;
        return XRectangle{(short) x, (short) y, (unsigned short) a.width, (unsigned short) a.height};
    }

    // A popup menu on screen (a viewable override-redirect window under the root): the topmost.
    std::optional<XRectangle> menuArea() const {
        const auto windows = childrenOf(DefaultRootWindow(display));
        for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, *w, &a) != 0 && a.override_redirect && a.map_state == IsViewable)
                return XRectangle{(short) a.x, (short) a.y, (unsigned short) a.width, (unsigned short) a.height};
        }
        return std::nullopt;
    }
    bool menuShown() const { return menuArea().has_value(); }

    // Menu windows on screen: the menu and its open sub-menus.
    int menusShown() const {
        int n = 0;
        for (const ::Window w : childrenOf(DefaultRootWindow(display))) {
            XWindowAttributes a{};
            n += XGetWindowAttributes(display, w, &a) != 0 && a.override_redirect && a.map_state == IsViewable ? 1 : 0;
        }
        return n;
    }

    // As a user's: the pointer moved and, if asked, the left button clicked there.
    void pointer(int x, int y, bool click) {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        if (click) {
            XTestFakeButtonEvent(display, Button1, True, CurrentTime);
            XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        }
        XSync(display, False);
    }

    // Presses and releases a key n times. The server handles XTest input at once, so after
    // the round trip every key press that reached this window is in its queue.
    void press(KeySym key, int n = 1) {
        const auto code = XKeysymToKeycode(display, key);
        for (int i = 0; i < n; ++i) {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        XSync(display, False);
    }

    int takeKeyPresses() {
        int presses = 0;
        while (XPending(display) > 0) {
            XEvent e{};
            XNextEvent(display, &e);
            if (e.type == KeyPress && e.xkey.window == window)
                ++presses;
        }
        return presses;
    }

    bool xtest = false;

private:
    std::vector<::Window> childrenOf(::Window w) const {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<::Window> list;
        if (XQueryTree(display, w, &root, &up, &children, &count) != 0 && children != nullptr)
            list.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
        return list;
    }
};

// The environment of a host started in a UTF-8 locale, for the length of a test.
class Utf8Environment {
public:
    Utf8Environment() : lang(saved("LANG")), all(saved("LC_ALL")) {
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
    }
    ~Utf8Environment() {
        restore("LANG", lang);
        restore("LC_ALL", all);
    }

private:
    static std::optional<std::string> saved(const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> lang, all;
};

// A host thread that reads the process's locale over and over and counts the reads that
// differ from the locale it started with.
class LocaleWatch {
public:
    LocaleWatch() : initial(std::setlocale(LC_ALL, nullptr)) {
        thread = std::thread([this] {
            while (!stop.load()) {
                const std::string now = std::setlocale(LC_ALL, nullptr);
                if (now != initial)
                    changes.fetch_add(1);
            }
        });
    }
    ~LocaleWatch() {
        stop = true;
        thread.join();
    }
    const std::string initial;
    std::atomic<int> changes{0};

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Gravlin with its editor at scale 1, embedded in a host window and shown.
class EmbeddedGravlin {
public:
    EmbeddedGravlin() : host(GRAVLIN_CLAP_PATH) {}
    ~EmbeddedGravlin() {
        if (gui != nullptr)
            gui->destroy(host.plugin);
        host.pump(2);
    }

    bool open(::Window parent) {
        if (!host.create("com.korvelaudio.gravlin"))
            return false;
        params = host.ext<PluginParams>(kExtParams);
        const auto* g = host.ext<PluginGui>(kExtGui);
        if (g == nullptr || params == nullptr || !g->create(host.plugin, kWindowApiX11, false))
            return false;
        gui = g;
        if (!gui->setScale(host.plugin, 1.0) || !setParent(parent) || !gui->show(host.plugin))
            return false;
        host.pump(10);
        return true;
    }

    bool setParent(::Window parent) {
        gvclap::Window w{};
        w.api = kWindowApiX11;
        w.x11 = parent;
        return gui->setParent(host.plugin, &w);
    }

    double value(const char* id) {
        double v = -1.0;
        EXPECT_TRUE(params->getValue(host.plugin, hashOf(id), &v));
        return v;
    }

    double defaultValue(const char* id) {
        for (std::uint32_t i = 0; i < params->count(host.plugin); ++i) {
            ParamInfo info{};
            if (params->getInfo(host.plugin, i, &info) && info.id == hashOf(id))
                return info.defaultValue;
        }
        ADD_FAILURE() << "no parameter " << id;
        return -1.0;
    }

    void expectNothingLogged() {
        EXPECT_EQ(host.misbehaviourCount(), 0);
        for (auto& line : host.logLines())
            ADD_FAILURE() << line;
    }

    TestHost host;
    const PluginGui* gui = nullptr;
    const PluginParams* params = nullptr;
};

// In editor pixels at scale 1: the 8:1 ratio button's centre (ratio 0.25), the middle of the
// preset box (opens the preset menu), and a point on the meter.
constexpr int kRatio8X = 816, kRatio8Y = 212;
constexpr int kPresetMenuX = 113, kPresetMenuY = 351;
constexpr int kMeterX = 500, kMeterY = 100;
constexpr double kRatio8 = 0.25;

// A click on the middle of the preset box, as a user's; true once the menu is open.
bool openPresetMenu(HostWindow& parent, EmbeddedGravlin& gravlin, const XRectangle& editor) {
    parent.pointer(editor.x + kPresetMenuX, editor.y + kPresetMenuY, true);
    if (!gravlin.host.pumpUntil([&] { return parent.menuShown(); }))
        return false;
    gravlin.host.pump(5);
    return true;
}
}  // namespace

TEST(ClapGui, GravlinLeavesTheKeyboardToTheHost) {
    const Utf8Environment environment;
    HostWindow parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!parent.xtest)
        GTEST_SKIP() << "no XTest extension";

    EmbeddedGravlin gravlin;
    ASSERT_TRUE(gravlin.open(parent.window));
    const auto editor = parent.editorArea();
    ASSERT_TRUE(editor.has_value());
    ASSERT_LT(editor->x + editor->width + 100, 1400);  // room beside the editor

    parent.focus();
    ASSERT_EQ(parent.focused(), parent.window);
    parent.takeKeyPresses();
    const LocaleWatch locale;
    EXPECT_EQ(locale.initial, "C");

    const int besideX = editor->x + editor->width + 100, overX = editor->x + 500, y = editor->y + 100;
    struct Case {
        const char* where;
        int x, y;
        bool click;  // on the 8:1 button first
    };
    const Case cases[] = {
        {"beside the editor", besideX, y, false},
        {"over the editor", overX, y, false},
        {"over the editor after a click in it", editor->x + kRatio8X, editor->y + kRatio8Y, true},
        {"beside the editor after the click", besideX, y, false},
    };
    constexpr int kPresses = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.click) {
            ASSERT_NE(gravlin.value("ratio"), kRatio8);
            parent.pointer(c.x, c.y, true);
            ASSERT_TRUE(gravlin.host.pumpUntil([&] { return gravlin.value("ratio") == kRatio8; }));  // handled
        } else {
            parent.pointer(c.x, c.y, false);
        }
        gravlin.host.pump(5);
        EXPECT_EQ(parent.focused(), parent.window);
        parent.press(XK_space, kPresses);
        gravlin.host.pump(5);  // whatever reached the plug-in's window is handled
        EXPECT_EQ(parent.takeKeyPresses(), kPresses);
    }
    EXPECT_EQ(locale.changes.load(), 0);
    gravlin.expectNothingLogged();
}

// While the preset menu is open its keys are its own: none reaches the host's window. However
// it closes, the keyboard goes back to the host's window, and keys over the editor reach it
// again. A category's own entry chooses nothing and closes nothing, clicked or with Return: its
// sub-menu stays open (Escape then closes the whole menu). The process's locale stays as it is
// throughout, also while the menu decodes its keys.
TEST(ClapGui, GravlinMenusKeepTheirKeys) {
    const Utf8Environment environment;
    HostWindow parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!parent.xtest)
        GTEST_SKIP() << "no XTest extension";

    EmbeddedGravlin gravlin;
    ASSERT_TRUE(gravlin.open(parent.window));
    const auto editor = parent.editorArea();
    ASSERT_TRUE(editor.has_value());
    const double ratioDefault = gravlin.defaultValue("ratio"), inputDefault = gravlin.defaultValue("input");
    ASSERT_NE(ratioDefault, kRatio8);
    const double kickPunchInput = 0.2138f;  // "Kick Punch" (ratio 0), first in the first category
    parent.focus();
    const LocaleWatch locale;

    enum class Click { none, besideTheMenu, onTheFirstItem, onTheFirstCategory };
    struct Preset {
        double ratio, input;
    };
    const Preset defaultPreset{ratioDefault, inputDefault}, kickPunch{0.0, kickPunchInput};
    struct Case {
        const char* how;
        std::vector<KeySym> keys;
        Click click;                   // after the keys
        std::optional<Preset> chosen;  // none: the ratio stays 8:1 and the input as it was
        int menusLeft = 0;             // menu windows still open: then Escape closes them
    };
    const Case cases[] = {
        {"Escape", {XK_Escape}, Click::none, std::nullopt},
        {"Down and Return: the first item", {XK_Down, XK_Return}, Click::none, defaultPreset},
        {"into the first category's sub-menu", {XK_Down, XK_Down, XK_Right, XK_Return}, Click::none, kickPunch},
        {"a click in the editor beside the menu", {}, Click::besideTheMenu, std::nullopt},
        {"a click on the first item", {}, Click::onTheFirstItem, defaultPreset},
        {"Return on the first category", {XK_Down, XK_Down, XK_Return}, Click::none, std::nullopt, 1},
        {"a click on the first category", {}, Click::onTheFirstCategory, std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (gravlin.value("ratio") != kRatio8) {
            parent.pointer(editor->x + kRatio8X, editor->y + kRatio8Y, true);
            ASSERT_TRUE(gravlin.host.pumpUntil([&] { return gravlin.value("ratio") == kRatio8; }));
        }
        ASSERT_TRUE(openPresetMenu(parent, gravlin, *editor));
        parent.takeKeyPresses();
        const double inputBefore = gravlin.value("input");

        for (const auto key : c.keys) {
            parent.press(key);
            gravlin.host.pump(5);
        }
        if (c.click == Click::besideTheMenu) {
            parent.pointer(editor->x + kMeterX, editor->y + kMeterY, true);
        } else if (c.click != Click::none) {
            const auto menu = parent.menuArea();
            ASSERT_TRUE(menu.has_value());
            // Items are 24 pixels high, a separator 12: "Drums" lies 36 below "Default".
            const int y = menu->y + 14 + (c.click == Click::onTheFirstCategory ? 36 : 0);
            parent.pointer(menu->x + 40, y, false);
            // JUCE's menu takes no click in its first 250 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gravlin.host.pump(10);  // the menu follows the pointer
            parent.pointer(menu->x + 40, y, true);
        }
        if (c.menusLeft > 0) {
            EXPECT_TRUE(gravlin.host.pumpUntil([&] { return parent.menusShown() == c.menusLeft; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gravlin.host.pump(20);
            EXPECT_EQ(parent.menusShown(), c.menusLeft);
            EXPECT_EQ(gravlin.value("ratio"), kRatio8);
            parent.press(XK_Escape);
            gravlin.host.pump(5);
        }
        EXPECT_TRUE(gravlin.host.pumpUntil([&] { return !parent.menuShown(); }));
        gravlin.host.pump(5);
        EXPECT_EQ(parent.takeKeyPresses(), 0);
        EXPECT_EQ(gravlin.value("ratio"), c.chosen ? c.chosen->ratio : kRatio8);
        EXPECT_EQ(gravlin.value("input"), c.chosen ? c.chosen->input : inputBefore);
        EXPECT_EQ(parent.focused(), parent.window);

        parent.pointer(editor->x + kMeterX, editor->y + kMeterY, false);
        gravlin.host.pump(5);
        parent.press(XK_space, 10);
        gravlin.host.pump(5);
        EXPECT_EQ(parent.takeKeyPresses(), 10);
        if (parent.menuShown()) {  // still open: closed by the mouse for the next case
            parent.pointer(editor->x + kMeterX, editor->y + kMeterY, true);
            ASSERT_TRUE(gravlin.host.pumpUntil([&] { return !parent.menuShown(); }));
        }
    }
    EXPECT_EQ(locale.changes.load(), 0);
    gravlin.expectNothingLogged();
}

// A later set_parent with another window (not yet mapped, as a host makes a new window) moves
// the editor into it; the same window again changes nothing. No X error on the way, also with
// a click where the editor was before the host maps its new window.
TEST(ClapGui, GravlinMovesToANewParentWindow) {
    HostWindow first;
    if (first.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!first.xtest)
        GTEST_SKIP() << "no XTest extension";
    HostWindow second(false);

    EmbeddedGravlin gravlin;
    ASSERT_TRUE(gravlin.open(first.window));
    const auto editor = first.editorArea();
    ASSERT_TRUE(editor.has_value());
    const ::Window editorWindow = first.editorWindow();
    first.focus();

    ASSERT_TRUE(gravlin.setParent(first.window));
    gravlin.host.pump(5);
    EXPECT_EQ(first.editorWindow(), editorWindow);

    const int errorsBefore = X11Parent::errors();
    ASSERT_TRUE(gravlin.setParent(second.window));
    gravlin.host.pump(5);
    EXPECT_EQ(first.editorWindow(), 0u);
    EXPECT_NE(second.editorWindow(), 0u);
    first.pointer(editor->x + kMeterX, editor->y + kMeterY, true);
    gravlin.host.pump(10);

    second.map();
    gravlin.host.pump(10);
    ASSERT_NE(gravlin.value("ratio"), kRatio8);
    second.pointer(editor->x + kRatio8X, editor->y + kRatio8Y, true);
    EXPECT_TRUE(gravlin.host.pumpUntil([&] { return gravlin.value("ratio") == kRatio8; }));
    gravlin.host.pump(10);
    EXPECT_EQ(second.focused(), second.window);  // the keyboard goes where the editor now is
    // The plug-in's focus changes after a click end in a round trip on its connection, which
    // has read the errors of its requests by then; the pumps let it read anything else.
    XSync(first.display, False);
    EXPECT_EQ(X11Parent::errors() - errorsBefore, 0);
    gravlin.expectNothingLogged();
}

// The host hides its window while the preset menu is open: when the menu closes, the keyboard
// is not given to the hidden window (the X server would answer with an error).
TEST(ClapGui, GravlinGivesNoFocusToAHiddenWindow) {
    HostWindow parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!parent.xtest)
        GTEST_SKIP() << "no XTest extension";

    EmbeddedGravlin gravlin;
    ASSERT_TRUE(gravlin.open(parent.window));
    const auto editor = parent.editorArea();
    ASSERT_TRUE(editor.has_value());
    parent.focus();
    ASSERT_TRUE(openPresetMenu(parent, gravlin, *editor));

    const int errorsBefore = X11Parent::errors();
    XUnmapWindow(parent.display, parent.window);
    XSync(parent.display, False);
    gravlin.host.pump(5);
    parent.press(XK_Escape);
    EXPECT_TRUE(gravlin.host.pumpUntil([&] { return !parent.menuShown(); }));
    gravlin.host.pump(10);
    EXPECT_EQ(X11Parent::errors() - errorsBefore, 0);
    gravlin.expectNothingLogged();
}

// The host hides the editor, or moves it into another window, or destroys it, while its preset
// menu is open: the menu goes with it. Hiding another instance's editor leaves the menu open.
TEST(ClapGui, GravlinMenuGoesWithItsEditor) {
    HostWindow parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!parent.xtest)
        GTEST_SKIP() << "no XTest extension";
    HostWindow elsewhere(false);  // another window of the host's, not shown

    enum class Then { hidden, moved, destroyed, otherHidden };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {{"the editor hidden", Then::hidden},
                          {"the editor moved to another window", Then::moved},
                          {"the editor destroyed", Then::destroyed},
                          {"another instance's editor hidden", Then::otherHidden}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmbeddedGravlin gravlin, other;
        ASSERT_TRUE(gravlin.open(parent.window));
        ASSERT_TRUE(other.open(elsewhere.window));
        const auto editor = parent.editorArea();
        ASSERT_TRUE(editor.has_value());
        parent.focus();
        ASSERT_TRUE(openPresetMenu(parent, gravlin, *editor));
        const int errorsBefore = X11Parent::errors();

        switch (c.then) {
            case Then::hidden: EXPECT_TRUE(gravlin.gui->hide(gravlin.host.plugin)); break;
            case Then::moved: EXPECT_TRUE(gravlin.setParent(elsewhere.window)); break;
            case Then::destroyed:
                gravlin.gui->destroy(gravlin.host.plugin);
                gravlin.gui = nullptr;
                break;
            case Then::otherHidden: EXPECT_TRUE(other.gui->hide(other.host.plugin)); break;
        }
        gravlin.host.pump(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gravlin.host.pump(10);
        if (c.then == Then::otherHidden) {
            EXPECT_TRUE(parent.menuShown());
            parent.press(XK_Escape);
            EXPECT_TRUE(gravlin.host.pumpUntil([&] { return !parent.menuShown(); }));
        } else {
            EXPECT_FALSE(parent.menuShown());
        }
        gravlin.host.pump(5);
        EXPECT_EQ(parent.takeKeyPresses(), 0);
        XSync(parent.display, False);
        EXPECT_EQ(X11Parent::errors() - errorsBefore, 0);
        gravlin.expectNothingLogged();
        other.expectNothingLogged();
    }
}
#endif
