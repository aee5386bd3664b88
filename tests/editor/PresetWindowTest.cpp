// The preset menu and the replace question on a real display: closing the editor while
// either is open, and answering the question. Skipped without an X display (run the binary
// under xvfb-run to include them).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include "ChildWatch.h"
#include "PresetTestHome.h"

namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

// Without a window manager some atoms do not exist: like a host, the test handles X errors
// itself instead of letting Xlib end the process. (libX11 is the one JUCE loads.)
void ignoreXErrors() {
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler")))
            set([](void*, void*) { return 0; });
}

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

void click(juce::AlertWindow& w, const juce::String& text) {
    for (auto* c : w.getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->getButtonText() == text)
            b->triggerClick();
}

}  // namespace

class PresetWindow : public PresetFixture {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";
        ignoreXErrors();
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
