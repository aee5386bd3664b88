#include "EditorHolder.h"

#include <cmath>

namespace gvclap {
// The top-level component: as large as the (scaled) editor, follows it when
// the editor resizes itself, and asks the host for the new size.
class EditorHolder::Frame final : public juce::Component, private juce::ComponentListener {
public:
    Frame(juce::AudioProcessorEditor& ed, HostLink& hostLink) : editor(&ed), host(hostLink) {
        setOpaque(true);
        addAndMakeVisible(ed);
        ed.addComponentListener(this);
        follow(false);
    }

    ~Frame() override { release(); }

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
    if (frame != nullptr)
        frame->release();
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
    frame->addToDesktop(0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(x11Window)));
    return frame->isOnDesktop();
}

bool EditorHolder::setVisible(bool visible) {
    if (frame == nullptr)
        return false;
    frame->setVisible(visible);
    return true;
}
}  // namespace gvclap
