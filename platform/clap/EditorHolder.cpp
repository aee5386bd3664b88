#include "EditorHolder.h"

#include "HostKeyboard.h"

#include <cmath>
#include <utility>

namespace gvclap {
namespace {
// A press still held in the frame when it goes (or is hidden, or moves to another window of the
// host's) ends here as its release would: a knob ends its drag, and with it the host's gesture.
// A pressed button only lets go, without a click: the user never released it over the button.
// The real release will reach no window of ours, so JUCE's own record of the buttons is let go
// too; else the next editor would take plain pointer motion for a drag.
void endPresses(juce::Component& frame) {
    auto* peer = frame.getPeer();
    if (peer == nullptr)
        return;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumDraggingMouseSources(); --i >= 0;) {
        auto* source = desktop.getDraggingMouseSource(i);
        auto* pressed = source != nullptr ? source->getComponentUnderMouse() : nullptr;
        if (pressed == nullptr || (pressed != &frame && !frame.isParentOf(pressed)))
            continue;
        if (auto* button = dynamic_cast<juce::Button*>(pressed))
            button->setState(juce::Button::buttonNormal);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        peer->handleMouseEvent(source->getType(), peer->globalToLocal(source->getRawScreenPosition()),
                               juce::ModifierKeys::currentModifiers, source->getCurrentPressure(),
                               source->getCurrentOrientation(), juce::Time::currentTimeMillis(), {},
                               source->getIndex());
    }
}
}  // namespace

// The top-level component: as large as the (scaled) editor, follows it when
// the editor resizes itself, and asks the host for the new size. Its window
// leaves the keyboard to the host's window it is embedded in, except to a menu
// of the editor's while that is open.
class EditorHolder::Frame final : public juce::Component, private juce::ComponentListener, private juce::AsyncUpdater {
public:
    Frame(juce::AudioProcessorEditor& ed, HostLink& hostLink) : editor(&ed), host(hostLink), clicks(*this) {
        setOpaque(true);
        addAndMakeVisible(ed);
        ed.addComponentListener(this);
        addMouseListener(&clicks, true);
        follow(false);
    }

    ~Frame() override {
        removeMouseListener(&clicks);
        release();
    }

    // Into the host's window, as a window of its own. Another window later: JUCE keeps a
    // window it has when the style stays the same, so the frame leaves the desktop first and
    // gets a new window in the new parent.
    void embed(unsigned long parent) {
        if (isOnDesktop() && parent == embeddedIn)
            return;
        if (isOnDesktop()) {
            // What the user held or opened in the old window does not come along.
            letGo();
            removeFromDesktop();
        }
        embeddedIn = parent;
        addToDesktop(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)));
    }

    // Ends a press held in the frame and closes a menu of the editor's that is open, as the
    // frame leaves the screen (hidden, moved to another window, or about to go).
    void letGo() {
        endPresses(*this);
        // Escape, as the user would press it: the menu and its sub-menus close at once and the
        // menu's owner gets no choice. Menus of other editors stay open.
        if (auto* menu = watchedMenu.getComponent())
            menu->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    }

    // Lets go of the editor before it is deleted.
    void release() {
        if (editor == nullptr)
            return;
        editor->removeComponentListener(this);
        removeChildComponent(editor);
        editor = nullptr;
    }

    // Physical pixels of the embedded window.
    void physicalSize(std::uint32_t& w, std::uint32_t& h) const {
        double platformScale = 1.0;
        if (auto* peer = getPeer())
            platformScale = peer->getPlatformScaleFactor();
        w = static_cast<std::uint32_t>(std::lround(getWidth() * platformScale));
        h = static_cast<std::uint32_t>(std::lround(getHeight() * platformScale));
    }

    void follow(bool tellHost) {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition(0, 0);
        const auto area = getLocalArea(editor, editor->getLocalBounds());
        const auto w = std::max(1, area.getRight()), h = std::max(1, area.getBottom());
        if (w != getWidth() || h != getHeight()) {
            setSize(w, h);
            if (tellHost && !reverting && !hostAcceptsSize()) {
                revert();
                return;
            }
        }
        editorSize = {editor->getWidth(), editor->getHeight()};
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

private:
    // A click anywhere in the editor: JUCE may have taken the input focus on the way.
    struct Clicks final : juce::MouseListener {
        explicit Clicks(Frame& f) : frame(f) {}
        void mouseDown(const juce::MouseEvent&) override { frame.placeKeys(); }
        void mouseUp(const juce::MouseEvent&) override { frame.placeKeys(); }
        Frame& frame;
    };

    // Told when the menu the frame keeps the keys for has closed. JUCE's own ends of the menu
    // (the chosen item, deleting the menu's window, which may have the input focus) run after
    // this, so the keys move on from the message loop.
    struct MenuClosed final : juce::ModalComponentManager::Callback {
        explicit MenuClosed(Frame& f) : frame(&f) {}
        void modalStateFinished(int) override {
            if (auto* f = frame.getComponent()) {
                f->watchedMenu = nullptr;
                f->triggerAsyncUpdate();
            }
        }
        juce::Component::SafePointer<Frame> frame;
    };

    // A modal component whose keys come through the frame's window: one inside the frame,
    // or a window of JUCE's that never takes the input focus (a menu and its sub-menus).
    juce::Component* menuWithKeys() const {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr || modal == this)
            return nullptr;
        if (isParentOf(modal))
            return modal;
        auto* peer = modal->isOnDesktop() ? modal->getPeer() : nullptr;
        const bool takesNoFocus =
            peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresKeyPresses) != 0;
        return takesNoFocus ? modal : nullptr;
    }

    // The keyboard to such a menu while one is open, else to the host.
    void placeKeys() {
        auto* menu = menuWithKeys();
        if (menu != nullptr) {
            if (menu != watchedMenu.getComponent()) {
                watchedMenu = menu;
                juce::ModalComponentManager::getInstance()->attachCallback(menu, new MenuClosed(*this));
            }
            if (!menuKeys) {
                menuKeys = true;
                selectKeys(getWindowHandle(), true);
            }
            takeKeys(*this);
            return;
        }
        const bool menuHadKeys = std::exchange(menuKeys, false);
        if (menuHadKeys)
            selectKeys(getWindowHandle(), false);
        // A menu window that had the input focus left it to nobody when it closed.
        returnKeys(*this, menuHadKeys);
    }

    void handleAsyncUpdate() override { placeKeys(); }

    // Each new window of the frame's (JUCE makes one when the frame joins the desktop).
    void parentHierarchyChanged() override {
        auto* window = getWindowHandle();
        if (window != nullptr && window != ownWindow)
            selectKeys(window, menuKeys);
        ownWindow = window;
    }

    // JUCE gives keyboard focus to a component only once its window has the input focus.
    void focusGained(FocusChangeType) override { placeKeys(); }
    void focusOfChildComponentChanged(FocusChangeType) override {
        if (hasKeyboardFocus(true))
            placeKeys();
    }

    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override {
        if (wasResized)
            follow(true);
    }

    // Asks the host to follow the frame's new size. A host without the GUI extension cannot
    // be asked, and its window is taken to follow.
    bool hostAcceptsSize() {
        if (host.gui == nullptr || host.gui->requestResize == nullptr)
            return true;
        std::uint32_t pw = 0, ph = 0;
        physicalSize(pw, ph);
        return host.gui->requestResize(host.get(), pw, ph);
    }

    // The host refused the new size: the editor goes back to the size the host's window has,
    // and stays usable there.
    void revert() {
        const juce::ScopedValueSetter<bool> guard(reverting, true);
        editor->setSize(editorSize.x, editorSize.y);
        follow(false);
    }

    juce::AudioProcessorEditor* editor;
    HostLink& host;
    juce::Point<int> editorSize;  // the editor's size the host last agreed to
    bool reverting = false;
    Clicks clicks;
    unsigned long embeddedIn = 0;  // the window the host last gave the frame
    void* ownWindow = nullptr;     // the frame's window, once its key events are as they should be
    bool menuKeys = false;         // a menu has the keys: the frame's window selects them
    juce::Component::SafePointer<juce::Component> watchedMenu;  // told of its end
};

EditorHolder::EditorHolder(HostLink& hostLink) : host(hostLink) {}

EditorHolder::~EditorHolder() {
    destroy();
}

bool EditorHolder::create(juce::AudioProcessor& processor) {
    if (editor != nullptr || !processor.hasEditor())
        return false;
    editor.reset(processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    frame = std::make_unique<Frame>(*editor, host);
    return true;
}

void EditorHolder::destroy() {
    // The editor goes first: it tells its processor on the way out.
    if (frame != nullptr) {
        frame->letGo();
        frame->release();
    }
    editor.reset();
    frame.reset();
}

bool EditorHolder::setScale(double scale) {
    if (editor == nullptr || !std::isfinite(scale) || scale <= 0.0)
        return false;
    editor->setScaleFactor(static_cast<float>(scale));
    frame->follow(false);
    return true;
}

bool EditorHolder::getSize(std::uint32_t& width, std::uint32_t& height) const {
    if (frame == nullptr)
        return false;
    frame->physicalSize(width, height);
    return true;
}

bool EditorHolder::setParent(unsigned long x11Window) {
    if (frame == nullptr || x11Window == 0)
        return false;
    frame->embed(x11Window);
    return frame->isOnDesktop();
}

bool EditorHolder::setVisible(bool visible) {
    if (frame == nullptr)
        return false;
    if (!visible)
        frame->letGo();
    frame->setVisible(visible);
    return true;
}
}  // namespace gvclap
