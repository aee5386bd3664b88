// The preset menu over the preset box: "Default", the factory presets by category, the user
// preset files and three commands (save, load, show the folder), with the save and load
// dialogs behind them. Everything is asynchronous; every callback holds a weak reference to
// the editor and does nothing once it is gone.
#include <cstring>

#include "ChildLaunch.h"
#include "DialogOwner.h"
#include "PresetRules.h"
#include "QuietLook.h"
#include "SkinEditor.h"
#include "SkinLayout.h"

namespace {

// The preset menu's look: Inter at height 15 and the preset box's colours.
class PresetMenuLnf : public gv_look::QuietLookAndFeel {
public:
    explicit PresetMenuLnf(juce::Typeface::Ptr t) : typeface(std::move(t)) {
        setColour(juce::PopupMenu::backgroundColourId, kPresetFill);
        setColour(juce::PopupMenu::textColourId, juce::Colour(0xffe2ecffu));
        setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff1f4c76u));
        setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
        setColour(juce::PopupMenu::headerTextColourId, kPresetDim);
    }

    ~PresetMenuLnf() override {
        // A menu still open with this look (its editor is closing) is closed first, as Escape
        // closes it, so no menu window is left pointing at it. Menus of other editors stay. (A
        // few passes at most: a menu and its sub-menus close together.)
        for (int pass = 0; pass < 8; ++pass) {
            auto* menu = visibleWindowWithThisLook();
            if (menu == nullptr)
                break;
            menu->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        }
        typeface = nullptr;
    }

    juce::Font getPopupMenuFont() override {
        return typeface != nullptr ? juce::Font(typeface).withHeight(15.0f) : juce::Font(15.0f);
    }

private:
    juce::Component* visibleWindowWithThisLook() const {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent(i); c != nullptr && c->isVisible() && &c->getLookAndFeel() == this)
                return c;
        return nullptr;
    }

    juce::Typeface::Ptr typeface;
};

// "Replace?" before a save writes over a file the dialog did not confirm. Closes itself
// (answering Cancel) when the editor goes away first.
class ReplaceQuestion : public juce::AlertWindow, private juce::ComponentListener {
public:
    ReplaceQuestion(juce::Component& editor, const juce::File& target)
        : juce::AlertWindow("Replace preset?",
                            "\"" + target.getFileName() + "\" already exists in \""
                                + target.getParentDirectory().getFileName() + "\". Replace it?",
                            juce::MessageBoxIconType::QuestionIcon),
          owner(&editor) {
        addButton("Replace", 1, juce::KeyPress(juce::KeyPress::returnKey));
        addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
        centreAroundComponent(&editor, getWidth(), getHeight());
        owner->addComponentListener(this);
    }

    ~ReplaceQuestion() override {
        if (owner != nullptr)
            owner->removeComponentListener(this);
    }

private:
    void componentBeingDeleted(juce::Component& c) override {
        c.removeComponentListener(this);
        owner = nullptr;
        exitModalState(0);
        setVisible(false);
    }

    juce::Component* owner;
};

juce::String utf8(const char* s) {
    return juce::String::fromUTF8(s);
}

}  // namespace

std::unique_ptr<juce::LookAndFeel_V4> SkinEditor::makePresetMenuLnf(juce::Typeface::Ptr typeface) {
    return std::make_unique<PresetMenuLnf>(std::move(typeface));
}

juce::PopupMenu SkinEditor::buildPresetMenu(const juce::Array<juce::File>& files) const {
    using namespace gv_presets;
    juce::PopupMenu menu;
    menu.setLookAndFeel(presetLnf.get());  // submenus take it from their parent

    menu.addItem(kMenuFactoryBase, utf8(kPresets[0].name), true, presetIndex == 0);
    menu.addSeparator();

    // One submenu per run of rows with the same category.
    juce::PopupMenu sub;
    bool subTicked = false;
    for (int row = 1; row < kNumPresets; ++row) {
        const bool ticked = presetIndex == row;
        sub.addItem(kMenuFactoryBase + row, utf8(kPresets[row].name), true, ticked);
        subTicked = subTicked || ticked;
        if (row + 1 == kNumPresets || std::strcmp(kPresets[row + 1].category, kPresets[row].category) != 0) {
            menu.addSubMenu(utf8(kPresets[row].category), std::move(sub), true, juce::Image(), subTicked,
                            kMenuCategory);
            sub = juce::PopupMenu();
            subTicked = false;
        }
    }

    menu.addSeparator();
    juce::PopupMenu user;
    bool userTicked = false;
    const int n = juce::jmin(files.size(), kMaxUserFiles);
    for (int k = 0; k < n; ++k) {
        const bool ticked = presetIndex == -2 && samePath(files[k].getFullPathName(), userPresetPath, kNamesIgnoreCase);
        user.addItem(kMenuUserBase + k, files[k].getFileNameWithoutExtension(), true, ticked);
        userTicked = userTicked || ticked;
    }
    if (n == 0)
        user.addItem(kMenuNoUserPresets, "(no saved presets yet)", false, false);
    menu.addSubMenu("User", std::move(user), true, juce::Image(), userTicked, kMenuCategory);

    menu.addSeparator();
    menu.addItem(kMenuSave, "Save Preset...");
    menu.addItem(kMenuLoad, "Load Preset...");
    menu.addItem(kMenuShowFolder, "Show Presets Folder");
    return menu;
}

void SkinEditor::showPresetMenu() {
    const juce::Array<juce::File> files = userFiles();
    juce::PopupMenu menu = buildPresetMenu(files);

    const float s = panelScale();
    const juce::Rectangle<int> box(juce::roundToInt(kPresetBox.getX() * s), juce::roundToInt(kPresetBox.getY() * s),
                                   juce::roundToInt(kPresetBox.getWidth() * s),
                                   juce::roundToInt(kPresetBox.getHeight() * s));
    const juce::Rectangle<int> area = localAreaToGlobal(box);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withTargetScreenArea(area)
                             .withMinimumWidth(area.getWidth())
                             .withStandardItemHeight(24)
                             .withDeletionCheck(*this);

    juce::Component::SafePointer<SkinEditor> safe(this);
    menu.showMenuAsync(options, [safe, files](int id) {
        if (auto* editor = safe.getComponent())
            editor->presetMenuResult(id, files);
    });
}

void SkinEditor::presetMenuResult(int id, const juce::Array<juce::File>& files) {
    using namespace gv_presets;
    if (id <= 0)
        return;
    if (id == kMenuSave) {
        askSave();
    } else if (id == kMenuLoad) {
        askLoad();
    } else if (id == kMenuShowFolder) {
        showPresetsFolder();
    } else if (id >= kMenuUserBase && id - kMenuUserBase < files.size()) {
        loadUserPreset(files[id - kMenuUserBase]);  // a file deleted meanwhile changes nothing
    } else {
        applyPreset(id - kMenuFactoryBase);  // ignores anything but a factory row
    }
}

juce::File SkinEditor::suggestedSaveFile() const {
    juce::String name;
    if (presetIndex == -2)
        name = userPresetName;
    else if (presetIndex < 1 || presetIndex >= gv_presets::kNumPresets)
        name = "My Preset";
    else
        name = utf8(gv_presets::kPresets[presetIndex].name);
    // The name may come from a host project: it must not lead out of the folder.
    return gv_presets::presetFileIn(userDir(), name);
}

void SkinEditor::askSave() {
    userDir().createDirectory();
    juce::Component::SafePointer<SkinEditor> safe(this);
    openDialog("Save Gravlin preset", suggestedSaveFile(), true, [safe](const juce::File& result) {
        auto* editor = safe.getComponent();
        if (editor == nullptr || result == juce::File())
            return;  // closed, or the user cancelled
        editor->saveChosen(result);
    });
}

void SkinEditor::saveChosen(const juce::File& chosen) {
    const juce::File target = gv_presets::withPresetExtension(chosen);
    if (!gv_presets::needsOverwriteQuestion(chosen, target, target.exists(), gv_presets::kNamesIgnoreCase)) {
        saveUserPreset(target);
        return;
    }
    juce::Component::SafePointer<SkinEditor> safe(this);
    auto* question = new ReplaceQuestion(*this, target);
    question->enterModalState(true, juce::ModalCallbackFunction::create([safe, target](int answer) {
                                  if (auto* editor = safe.getComponent(); editor != nullptr && answer == 1)
                                      editor->saveUserPreset(target);
                              }),
                              true);
}

void SkinEditor::askLoad() {
    const juce::File dir = userDir();
    dir.createDirectory();
    juce::Component::SafePointer<SkinEditor> safe(this);
    openDialog("Load Gravlin preset", dir, false, [safe](const juce::File& result) {
        auto* editor = safe.getComponent();
        if (editor != nullptr && result.exists() && !result.isDirectory())
            editor->loadUserPreset(result);
    });
}

void SkinEditor::openDialog(const juce::String& title, const juce::File& start, bool save,
                            std::function<void(const juce::File&)> answer) {
#if !JUCE_MAC
    // The dialog before is ended (its program killed and collected) first.
    dialog.reset();
    chooser.reset();
    juce::Component::SafePointer<SkinEditor> safe(this);
    const gv_dialog::Request request{title, start, save, gv_dialog::ownerWindowOf(*this)};
    dialog = gv_dialog::PresetDialog::launch(request, [safe, title, start, save, answer](const gv_dialog::Answer& a) {
        if (!a.failed)
            answer(a.file);
        else if (auto* editor = safe.getComponent())
            editor->openJuceDialog(title, start, save, answer);  // the desktop's could not show
    });
    if (dialog != nullptr)
        return;
#endif
    openJuceDialog(title, start, save, std::move(answer));
}

void SkinEditor::openJuceDialog(const juce::String& title, const juce::File& start, bool save,
                                std::function<void(const juce::File&)> answer) {
    const int flags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting
                           : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
#if JUCE_MAC
    chooser = std::make_unique<juce::FileChooser>(title, start, gv_presets::kPresetWildcard, true);
#else
    // JUCE's own dialog, never the native one: that one looks for zenity and kdialog by running
    // `which`, and starts them, through forks of the host, which JUCE cannot make here.
    chooser = std::make_unique<juce::FileChooser>(title, start, gv_presets::kPresetWildcard, false);
#endif
    chooser->launchAsync(flags, [answer](const juce::FileChooser& fc) { answer(fc.getResult()); });
}

void SkinEditor::showPresetsFolder() {
    const juce::File dir = userDir();
    dir.createDirectory();
    if (!dir.isDirectory())
        return;
#if JUCE_MAC
    dir.startAsProcess();  // the Finder
#else
    // xdg-open gets the path as one argument: no shell sees it. It runs detached, so it is
    // never left for the host to reap; a desktop that cannot open the folder is not reported.
    gv_launch::startDetached(juce::StringArray{"xdg-open", dir.getFullPathName()});
#endif
}
