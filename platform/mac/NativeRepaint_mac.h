// macOS only: asks the native view of the window that shows a component to redraw an area.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// `area` is in the component's own coordinates. Does nothing when the component is not
// inside a desktop window or the window has no native view.
void gvNativeRepaint(juce::Component& component, juce::Rectangle<int> area);
