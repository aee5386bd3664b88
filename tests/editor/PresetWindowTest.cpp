// The preset menu, the replace question and the dialogs on a real display: closing the editor
// while either is open, answering the question, JUCE's dialog where the desktop's is missing or
// cannot show, and the host's window that the desktop's dialog belongs to. Skipped without an X
// server of the run's own (run the binary under tools/with-xvfb.sh to include them).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "ChildWatch.h"
#include "DialogStandIns.h"
#include "HostWindows.h"
#include "PresetTestHome.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

juce::String param20() {
    return "  <param id=\"mix\" value=\"20\"/>\n";
}

void pump(int ms) {
    pumpUntil([] { return false; }, ms);
}

// The desktop window (a menu) that draws with `look`, or null.
juce::Component* windowWithLook(const juce::LookAndFeel* look) {
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && &c->getLookAndFeel() == look)
            return c;
    return nullptr;
}

int visibleWindows() {
    auto& desktop = juce::Desktop::getInstance();
    int n = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        n += desktop.getComponent(i)->isVisible() ? 1 : 0;
    return n;
}

juce::AlertWindow* openQuestion() {
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)); w != nullptr && w->isVisible())
            return w;
    return nullptr;
}

// JUCE's own file dialog while it is open, or null.
juce::FileChooserDialogBox* openFileDialog() {
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i));
            w != nullptr && w->isVisible())
            return w;
    return nullptr;
}

template <typename T>
T* findChild(juce::Component& parent) {
    for (auto* c : parent.getChildren()) {
        if (auto* t = dynamic_cast<T*>(c))
            return t;
        if (auto* t = findChild<T>(*c))
            return t;
    }
    return nullptr;
}

juce::Button* buttonNamed(juce::Component& parent, const juce::String& text) {
    for (auto* c : parent.getChildren()) {
        if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = buttonNamed(*c, text))
            return b;
    }
    return nullptr;
}

// Everything the process writes to its standard output while it lives (the host's, in a host).
class StandardOutput {
public:
    StandardOutput() {
        std::cout.flush();
        std::fflush(stdout);
        if (::pipe(fds) == 0) {
            saved = ::dup(1);
            ::dup2(fds[1], 1);
        }
    }
    ~StandardOutput() { take(); }

    std::string take() {
        std::cout.flush();
        std::fflush(stdout);
        std::string text;
        if (saved < 0)
            return text;
        ::dup2(saved, 1);
        ::close(saved);
        ::close(fds[1]);
        saved = -1;
        char buffer[256];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        return text;
    }

private:
    int fds[2] = {-1, -1};
    int saved = -1;
};

// A press and release of the left button on the component, as its window gets them.
void clickOn(juce::Component& c, juce::Point<float> at) {
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto where = peer->globalToLocal(c.localPointToGlobal(at));
    const auto type = juce::MouseInputSource::InputSourceType::mouse;
    const auto none = juce::MouseInputSource::defaultPressure;
    const auto left = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    peer->handleMouseEvent(type, where, left, none, 0.0f, juce::Time::currentTimeMillis());
    peer->handleMouseEvent(type, where, {}, none, 0.0f, juce::Time::currentTimeMillis());
}

void click(juce::AlertWindow& w, const juce::String& text) {
    for (auto* c : w.getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->getButtonText() == text)
            b->triggerClick();
}

}  // namespace

class PresetWindow : public PresetFixture {
protected:
    void SetUp() override {
        if (!testDisplay())
            GTEST_SKIP() << "needs an X server of the run's own (tools/with-xvfb.sh)";
        HostWindows::handleErrors();  // as a host does
        PresetFixture::SetUp();
        editor->addToDesktop(0);
        editor->setVisible(true);
        pump(100);
    }
};

TEST_F(PresetWindow, JuceDialogWhereTheDesktopHasNone) {
    // Neither zenity nor kdialog on PATH (a "zenity" that may not be run does not count).
    const juce::File none = home->root.getChildFile("no dialogs");
    none.createDirectory();
    none.getChildFile("zenity").replaceWithText("#!/bin/sh\n");
    ScopedPath path(none.getFullPathName());
    const juce::File dir = home->presetDir();
    editor->applyPreset(18);
    setParam(*proc, "mix", 10.0f);
    const int forks = forksSoFar();

    // Save: JUCE's dialog, found without running anything; a name typed there is saved.
    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(pumpUntil([] { return openFileDialog() != nullptr; }));
    EXPECT_EQ(forksSoFar(), forks);
    EXPECT_EQ(childStates(), "");
    EXPECT_EQ(editor->dialog, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent>(*openFileDialog());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getRoot(), dir);
    browser->setFileName("Typed");
    pump(100);
    auto* save = buttonNamed(*openFileDialog(), "Save");
    ASSERT_NE(save, nullptr);
    save->triggerClick();
    ASSERT_TRUE(pumpUntil([this] { return editor->presetIndex == -2; }));
    EXPECT_EQ(editor->userPresetPath, dir.getChildFile("Typed.gvpreset").getFullPathName());
    EXPECT_TRUE(pumpUntil([] { return openFileDialog() == nullptr; }));

    // Load, cancelled: nothing changes.
    editor->presetMenuResult(gv_presets::kMenuLoad, {});
    ASSERT_TRUE(pumpUntil([] { return openFileDialog() != nullptr; }));
    auto* cancel = buttonNamed(*openFileDialog(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE(pumpUntil([] { return openFileDialog() == nullptr; }));
    pump(100);
    EXPECT_EQ(editor->userPresetPath, dir.getChildFile("Typed.gvpreset").getFullPathName());
    EXPECT_EQ(forksSoFar(), forks);
    EXPECT_EQ(childStates(), "");
}

TEST_F(PresetWindow, EditorClosedWhileTheMenuIsOpen) {
    editor->applyPreset(18);
    const juce::LookAndFeel* look = editor->presetLnf.get();
    editor->showPresetMenu();
    ASSERT_TRUE(pumpUntil([look] { return windowWithLook(look) != nullptr; }));

    editor.reset();  // the menu's look goes with it: the menu is closed at once
    EXPECT_EQ(windowWithLook(look), nullptr);
    EXPECT_EQ(visibleWindows(), 0);
    EXPECT_TRUE(pumpUntil([] { return juce::Desktop::getInstance().getNumComponents() == 0; }));
    EXPECT_EQ(property("preset"), "Vocal Rock");
}

TEST_F(PresetWindow, MenuDismissedChangesNothing) {
    editor->applyPreset(18);
    editor->showPresetMenu();
    ASSERT_TRUE(pumpUntil([this] { return windowWithLook(editor->presetLnf.get()) != nullptr; }));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pump(200);
    EXPECT_EQ(editor->presetIndex, 18);
    EXPECT_EQ(windowWithLook(editor->presetLnf.get()), nullptr);
}

TEST_F(PresetWindow, ReplaceQuestion) {
    const juce::File dir = home->presetDir();
    const juce::File drums = home->write("Drums.gvpreset", presetText(param20()));
    editor->applyPreset(18);

    // Cancel: the existing file stays.
    editor->saveChosen(dir.getChildFile("Drums"));
    ASSERT_TRUE(pumpUntil([] { return openQuestion() != nullptr; }));
    EXPECT_EQ(editor->presetIndex, 18);
    click(*openQuestion(), "Cancel");
    pump(200);
    EXPECT_EQ(openQuestion(), nullptr);
    EXPECT_TRUE(drums.loadFileAsString().contains("\"20\""));
    EXPECT_EQ(editor->presetIndex, 18);

    // Replace: written and current.
    editor->saveChosen(dir.getChildFile("Drums"));
    ASSERT_TRUE(pumpUntil([] { return openQuestion() != nullptr; }));
    click(*openQuestion(), "Replace");
    ASSERT_TRUE(pumpUntil([this] { return editor->presetIndex == -2; }));
    EXPECT_EQ(editor->userPresetPath, drums.getFullPathName());
    EXPECT_FALSE(drums.loadFileAsString().contains("\"20\""));

    // The editor closes while the question is open: the question goes, nothing is written.
    drums.replaceWithText(presetText(param20()));
    editor->saveChosen(dir.getChildFile("Drums"));
    ASSERT_TRUE(pumpUntil([] { return openQuestion() != nullptr; }));
    editor.reset();
    EXPECT_TRUE(pumpUntil([] { return openQuestion() == nullptr; }));
    EXPECT_TRUE(drums.loadFileAsString().contains("\"20\""));
}

TEST_F(PresetWindow, CommandsMakeTheFolderAndDialogsCloseWithTheEditor) {
    // JUCE's own dialogs: no zenity or kdialog on PATH (the opener's setsid may fail).
    const juce::File none = home->root.getChildFile("no dialogs");
    none.createDirectory();
    ScopedPath path(none.getFullPathName());
    for (int id : {gv_presets::kMenuShowFolder, gv_presets::kMenuSave, gv_presets::kMenuLoad}) {
        SCOPED_TRACE(id);
        home->presetDir().deleteRecursively();
        editor->presetMenuResult(id, {});
        EXPECT_TRUE(home->presetDir().isDirectory());
        if (id != gv_presets::kMenuShowFolder) {
            EXPECT_TRUE(pumpUntil([] { return visibleWindows() == 2; }));  // the editor and the dialog
        }
        pump(100);
    }
    ASSERT_NE(editor->chooser, nullptr);  // the load dialog, which replaced the save dialog
    editor.reset();
    EXPECT_TRUE(pumpUntil([] { return visibleWindows() == 0; }));
}

TEST_F(PresetWindow, JuceDialogWhenTheDesktopsCannotShow) {
    DialogStandIns standIns(home->root);
    ScopedPath path(standIns.path());
    const juce::File dir = home->presetDir();
    struct Case {
        const char* what;
        const char* then;  // what the stand-in zenity does after it has recorded
        bool juces;        // JUCE's dialog opens
    };
    // 64 KiB and more: 1025 lines of 64 characters by shell builtins.
    const juce::String flood = "i=0; while [ $i -lt 1025 ]; do printf '%064d' 0; i=$((i+1)); done; exec sleep 600";
    const Case cases[] = {
        {"error status 255", "exit 255", true},
        {"cannot run (127)", "exit 127", true},
        {"ended by a signal", "kill -SEGV $$", true},
        {"writes far more than a path", flood.toRawUTF8(), true},
        {"cancelled (1)", "exit 1", false},
        {"error status after an answer", "echo Answered; exit 255", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIns.add("zenity", c.then);
        for (const bool save : {true, false}) {
            SCOPED_TRACE(save ? "save" : "load");
            standIns.forget();
            editor->applyPreset(18);
            editor->presetMenuResult(save ? gv_presets::kMenuSave : gv_presets::kMenuLoad, {});
            ASSERT_TRUE(pumpUntil([&] { return standIns.record("zenity").isDirectory(); }, 20000));
            ASSERT_TRUE(pumpUntil([this] { return editor->dialog->runningPid() == 0; }, 20000));
            EXPECT_EQ(childStates(), "");
            // The answer has been handed over: JUCE's dialog is open already, or not at all.
            EXPECT_EQ(editor->chooser != nullptr, c.juces);
            if (!c.juces) {
                EXPECT_EQ(openFileDialog(), nullptr);
                EXPECT_EQ(editor->presetIndex, save && juce::String(c.then).startsWith("echo") ? -2 : 18);
                continue;
            }
            // The same request: its title, its folder, save or load; cancelled there.
            ASSERT_TRUE(pumpUntil([] { return openFileDialog() != nullptr; }));
            EXPECT_EQ(openFileDialog()->getName(), save ? "Save Gravlin preset" : "Load Gravlin preset");
            auto* browser = findChild<juce::FileBrowserComponent>(*openFileDialog());
            ASSERT_NE(browser, nullptr);
            EXPECT_EQ(browser->getRoot(), dir);
            EXPECT_EQ(browser->isSaveMode(), save);
            auto* cancel = buttonNamed(*openFileDialog(), "Cancel");
            ASSERT_NE(cancel, nullptr);
            cancel->triggerClick();
            EXPECT_TRUE(pumpUntil([] { return openFileDialog() == nullptr; }));
            EXPECT_EQ(editor->presetIndex, 18);
        }
    }
}

TEST_F(PresetWindow, DesktopsDialogBelongsToTheHostsTopLevelWindow) {
    HostWindows host;
    ASSERT_TRUE(host.ok());
    DialogStandIns standIns(home->root);
    ScopedPath path(standIns.path());
    // The editor embedded as in a host: in the host's window, inside its managed window.
    editor->removeFromDesktop();
    editor->addToDesktop(0, reinterpret_cast<void*>(static_cast<juce::pointer_sized_uint>(host.embed)));
    editor->setVisible(true);
    pump(100);
    const auto env = environment();

    struct Case {
        const char* program;
        bool managed;  // the window in the top-level window carries WM_STATE
        juce::uint64 owner;
    };
    const Case cases[] = {
        {"zenity", true, host.managed},
        {"zenity", false, host.topLevel},
        {"kdialog", true, host.managed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(juce::String(c.program) + (c.managed ? ", managed" : ", nothing managed"));
        standIns.removeAll();
        standIns.add(c.program);
        standIns.forget();
        host.setManaged(c.managed);
        const int errors = HostWindows::errors();

        editor->presetMenuResult(gv_presets::kMenuSave, {});
        EXPECT_EQ(HostWindows::errors(), errors);  // none from finding the window (its replies are in)
        ASSERT_TRUE(pumpUntil([&] { return standIns.record(c.program).isDirectory(); }, 20000));
        const juce::StringArray args = standIns.args(c.program);
        if (juce::String(c.program) == "zenity") {
            EXPECT_EQ(standIns.recorded(c.program, "windowid"), juce::String(c.owner));
            EXPECT_FALSE(args.joinIntoString(" ").contains("--attach"));
        } else {
            EXPECT_EQ(standIns.recorded(c.program, "windowid"), "none");
            EXPECT_EQ(args[args.indexOf("--attach") + 1], juce::String(c.owner));
        }
        EXPECT_TRUE(pumpUntil([this] { return editor->dialog->runningPid() == 0; }, 20000));
        EXPECT_TRUE(environment() == env);  // WINDOWID went to the child alone
    }
    editor->removeFromDesktop();
}

// A program that takes no owner for its dialog (zenity's file selection ignores WINDOWID): its
// window, once the window manager lists it, is made transient for the host's window, so that the
// window manager keeps it above the host's. Whether the window manager puts the window into a
// frame or not, and while its list still names a window of another program that is gone (no
// request may fail on that one: the error would reach the host's handler).
TEST_F(PresetWindow, DesktopsDialogWindowIsPlacedAboveTheHostsWindow) {
    HostWindows host;
    ASSERT_TRUE(host.ok());
    DialogStandIns standIns(home->root);
    ScopedPath path(standIns.path());
    standIns.add("zenity", "exec sleep 600\n");  // the dialog stays open
    editor->removeFromDesktop();
    editor->addToDesktop(0, reinterpret_cast<void*>(static_cast<juce::pointer_sized_uint>(host.embed)));
    editor->setVisible(true);
    host.setManaged(true);
    pump(100);

    struct Case {
        const char* what;
        bool framed, gone;
    };
    const Case cases[] = {{"a child of the root", false, false},
                          {"in a frame", true, false},
                          {"listed after a window that is gone", false, true},
                          {"in a frame, listed after a window that is gone", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIns.forget();
        editor->presetMenuResult(gv_presets::kMenuSave, {});
        ASSERT_TRUE(pumpUntil([&] { return standIns.record("zenity").isDirectory(); }, 20000));
        const pid_t pid = editor->dialog->runningPid();
        ASSERT_GT(pid, 0);
        pump(300);  // no window of the dialog's yet: nothing is placed, nothing fails
        const int errors = HostWindows::errors();
        const juce::uint64 dialogWindow = host.listClientOf(pid, c.framed, c.gone);
        EXPECT_TRUE(pumpUntil([&] { return host.transientFor(dialogWindow) == host.managed; }, 20000));
        pump(300);  // the looks that follow change nothing
        EXPECT_EQ(HostWindows::errors(), errors);
    }

    editor->dialog.reset();  // ends the program
    editor->removeFromDesktop();
}

// While JUCE's own dialog or the replace question is open, a click on the editor asks the look
// for its alert sound: nothing of it reaches the standard output, which is the host's.
TEST_F(PresetWindow, AlertBesideJucesWindowsWritesNothing) {
    const juce::File none = home->root.getChildFile("no dialogs");
    none.createDirectory();
    ScopedPath path(none.getFullPathName());
    const juce::File existing = home->write("Drums.gvpreset", presetText(param20()));
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<juce::Component*()> window;
    };
    const Case cases[] = {
        {"JUCE's file dialog", [this] { editor->presetMenuResult(gv_presets::kMenuSave, {}); },
         [] { return static_cast<juce::Component*>(openFileDialog()); }},
        {"the replace question", [this, existing] { editor->saveChosen(existing.withFileExtension({})); },
         [] { return static_cast<juce::Component*>(openQuestion()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(pumpUntil([&] { return c.window() != nullptr; }));
        ASSERT_TRUE(c.window()->isCurrentlyModal());
        {
            StandardOutput out;
            clickOn(*editor, {500.0f, 100.0f});
            pump(100);
            EXPECT_EQ(out.take(), "");
        }
        auto* cancel = buttonNamed(*c.window(), "Cancel");
        ASSERT_NE(cancel, nullptr);
        cancel->triggerClick();
        EXPECT_TRUE(pumpUntil([&] { return c.window() == nullptr; }));
    }
}

// Typed into JUCE's own dialog (where the desktop has none), each key comes as the character its
// key symbol names, in a process whose locale is "C" (as many hosts leave it) and whose
// environment names a UTF-8 one. A control key still works.
TEST_F(PresetWindow, KeysTypedIntoJucesDialogAreTheirSymbolsCharacters) {
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    const char* lang = std::getenv("LANG");
    const std::string oldLang = lang != nullptr ? lang : "";
    ::setenv("LANG", "C.UTF-8", 1);
    const juce::File none = home->root.getChildFile("no dialogs");
    none.createDirectory();
    ScopedPath path(none.getFullPathName());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        GTEST_SKIP() << "no XTest extension";
    }
    // A key that the keyboard map leaves without symbols: each case's symbol goes on it.
    int lowest = 0, highest = 0, perCode = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &perCode);
    KeyCode spare = 0;
    for (int code = highest; code >= lowest && spare == 0; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - lowest) * perCode + i] == NoSymbol;
        if (empty)
            spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    ASSERT_NE(spare, 0);

    editor->presetMenuResult(gv_presets::kMenuSave, {});
    ASSERT_TRUE(pumpUntil([] { return openFileDialog() != nullptr; }));
    auto* dialog = openFileDialog();
    auto* name = findChild<juce::TextEditor>(*dialog);
    ASSERT_NE(name, nullptr);
    // The dialog reads its folder on a thread of its own; the list may take the keyboard focus
    // when it is done. Typing starts once it is.
    auto* list = findChild<juce::FileListComponent>(*dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(pumpUntil([list] { return !list->directoryContentsList.isStillLoading(); }));
    pump(200);
    name->setText({}, false);
    // The input focus to the dialog's window, as a window manager gives it (once the window is
    // viewable), and JUCE's keyboard focus to the field. JUCE settles its own focus when its
    // window gets the input focus, so the field is asked for it again until it keeps it (the
    // field then selects its text: the caret goes to its end, so that typing adds).
    const auto window =
        static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(dialog->getPeer()->getNativeHandle()));
    const auto focusField = [&] {
        return pumpUntil(
            [&] {
                XWindowAttributes a{};
                if (!dialog->getPeer()->isFocused() && XGetWindowAttributes(display, window, &a) != 0
                    && a.map_state == IsViewable) {
                    XSetInputFocus(display, window, RevertToParent, CurrentTime);
                    XSync(display, False);
                }
                pump(50);
                if (!dialog->getPeer()->isFocused())
                    return false;
                if (!name->hasKeyboardFocus(false)) {
                    name->grabKeyboardFocus();
                    name->setCaretPosition(name->getTotalNumChars());  // nothing selected: typing adds
                }
                pump(100);
                return name->hasKeyboardFocus(false) && dialog->getPeer()->isFocused();
            },
            10000);
    };

    struct Case {
        KeySym symbol;
        const char* text;  // the field's text after it, in UTF-8
    };
    const Case cases[] = {
        {XK_g, "g"},
        {XK_udiaeresis, "g\xc3\xbc"},                                // ü
        {XK_ssharp, "g\xc3\xbc\xc3\x9f"},                            // ß
        {XK_EuroSign, "g\xc3\xbc\xc3\x9f\xe2\x82\xac"},              // €
        {XK_Cyrillic_zhe, "g\xc3\xbc\xc3\x9f\xe2\x82\xac\xd0\xb6"},  // ж
        {XK_BackSpace, "g\xc3\xbc\xc3\x9f\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XKeysymToString(c.symbol));
        KeySym symbol = c.symbol;
        XChangeKeyboardMapping(display, spare, 1, &symbol, 1);
        XSync(display, False);
        ASSERT_TRUE(focusField());  // also lets JUCE's connection take the new map
        XTestFakeKeyEvent(display, spare, True, CurrentTime);
        XTestFakeKeyEvent(display, spare, False, CurrentTime);
        XSync(display, False);
        const juce::String expected = juce::String::fromUTF8(c.text);
        EXPECT_TRUE(pumpUntil([&] { return name->getText() == expected; })) << name->getText();
    }
    KeySym nothing = NoSymbol;
    XChangeKeyboardMapping(display, spare, 1, &nothing, 1);
    XCloseDisplay(display);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");

    auto* cancel = buttonNamed(*openFileDialog(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE(pumpUntil([] { return openFileDialog() == nullptr; }));
    if (oldLang.empty())
        ::unsetenv("LANG");
    else
        ::setenv("LANG", oldLang.c_str(), 1);
}
