#pragma once
// Owns the processor's editor while the host shows a GUI: a top-level JUCE
// component embedded into the host's X11 window, the editor inside it (scaled
// by the host's GUI scale), and a resize request to the host whenever the
// editor changes its own size (refused, the editor goes back to its previous
// size). The host cannot resize the editor.

#include "HostLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace gvclap {
class EditorHolder {
public:
    explicit EditorHolder(HostLink& hostLink);
    ~EditorHolder();

    bool create(juce::AudioProcessor& processor);
    void destroy();
    bool exists() const noexcept { return editor != nullptr; }

    bool setScale(double scale);
    bool getSize(std::uint32_t& width, std::uint32_t& height) const;
    bool setParent(unsigned long x11Window);
    bool setVisible(bool visible);

private:
    class Frame;

    HostLink& host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Frame> frame;
};
}  // namespace gvclap
