// Where a native repaint request lands: the rectangle of a component's area in the units of
// its window. Plain JUCE, so it is shared by the macOS repaint and the tests on every system.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameMath.h"

namespace gv_mac {

// The component that owns the window showing `c`: c itself or its nearest ancestor on the
// desktop; null when it is in no window.
inline juce::Component* windowOwner(juce::Component& c) {
    juce::Component* top = &c;
    while (top != nullptr && !top->isOnDesktop())
        top = top->getParentComponent();
    return top;
}

// `area` of `component` (its own coordinates) in the coordinates of `top`, then scaled into the
// window's units (the peer's bounds) when the two differ in size.
inline juce::Rectangle<float> windowRect(const juce::Component& top, const juce::Component& component,
                                         juce::Rectangle<int> area, juce::Rectangle<int> peerBounds) {
    const juce::Rectangle<float> local = top.getLocalArea(&component, area.toFloat());
    return gv_frame::toPeerUnits(local, (float) top.getWidth(), (float) top.getHeight(), (float) peerBounds.getWidth(),
                                 (float) peerBounds.getHeight());
}

}  // namespace gv_mac
