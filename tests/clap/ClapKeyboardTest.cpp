// The keyboard stays with the host while Gravlin's editor is embedded, through the ABI under
// a (virtual) X server: the host's window, wider than the editor, has the input focus, and
// real key presses (XTest) reach it with the pointer beside the editor, over it, and after a
// click in it. Meanwhile the process's locale never moves (the host runs in "C" with a
// UTF-8 locale in its environment).

#include "TestHost.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include "X11Parent.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

using namespace clapt;

#ifdef GRAVLIN_CLAP_PATH
namespace {
// The host's window: takes key presses and holds the input focus.
class HostWindow : public X11Parent {
public:
    HostWindow() : X11Parent(KeyPressMask) {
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

    // The plug-in's window in the host's window, in screen coordinates.
    std::optional<XRectangle> editorArea() const {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &up, &children, &count);
        const ::Window child = count > 0 ? children[count - 1] : 0;
        if (children != nullptr)
            XFree(children);
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window unused = 0;
        if (child == 0 || XGetWindowAttributes(display, child, &a) == 0
            || !XTranslateCoordinates(display, child, root, 0, 0, &x, &y, &unused))
            return std::nullopt;
        return XRectangle{(short) x, (short) y, (unsigned short) a.width, (unsigned short) a.height};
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

    // Presses and releases space n times. The server handles XTest input at once, so after
    // the round trip every key press that reached this window is in its queue.
    void pressSpace(int n) {
        const auto code = XKeysymToKeycode(display, XK_space);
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
}  // namespace

TEST(ClapGui, GravlinLeavesTheKeyboardToTheHost) {
    const Utf8Environment environment;
    HostWindow parent;
    if (parent.display == nullptr)
        GTEST_SKIP() << "no X display";
    if (!parent.xtest)
        GTEST_SKIP() << "no XTest extension";

    TestHost host(GRAVLIN_CLAP_PATH);
    ASSERT_TRUE(host.create("com.korvelaudio.gravlin"));
    const auto* gui = host.ext<PluginGui>(kExtGui);
    const auto* params = host.ext<PluginParams>(kExtParams);
    ASSERT_TRUE(gui != nullptr && params != nullptr);
    ASSERT_TRUE(gui->create(host.plugin, kWindowApiX11, false));
    ASSERT_TRUE(gui->setScale(host.plugin, 1.0));
    gvclap::Window w{};
    w.api = kWindowApiX11;
    w.x11 = parent.window;
    ASSERT_TRUE(gui->setParent(host.plugin, &w));
    ASSERT_TRUE(gui->show(host.plugin));
    host.pump(10);
    const auto editor = parent.editorArea();
    ASSERT_TRUE(editor.has_value());
    ASSERT_LT(editor->x + editor->width + 100, 1400);  // room beside the editor

    parent.focus();
    ASSERT_EQ(parent.focused(), parent.window);
    parent.takeKeyPresses();
    const LocaleWatch locale;
    EXPECT_EQ(locale.initial, "C");

    // The 8:1 ratio button's centre, in editor pixels at scale 1.
    constexpr int kRatio8X = 816, kRatio8Y = 212;
    const Id ratio = hashOf("ratio");
    const auto ratioNow = [&] {
        double v = -1.0;
        EXPECT_TRUE(params->getValue(host.plugin, ratio, &v));
        return v;
    };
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
            ASSERT_NE(ratioNow(), 0.25);
            parent.pointer(c.x, c.y, true);
            ASSERT_TRUE(host.pumpUntil([&] { return ratioNow() == 0.25; }));  // the click was handled
        } else {
            parent.pointer(c.x, c.y, false);
        }
        host.pump(5);
        EXPECT_EQ(parent.focused(), parent.window);
        parent.pressSpace(kPresses);
        host.pump(5);  // whatever reached the plug-in's window is handled
        EXPECT_EQ(parent.takeKeyPresses(), kPresses);
    }
    EXPECT_EQ(locale.changes.load(), 0);

    gui->destroy(host.plugin);
    host.pump(2);
    EXPECT_EQ(host.misbehaviourCount(), 0);
    for (auto& line : host.logLines())
        ADD_FAILURE() << line;
}
#endif
