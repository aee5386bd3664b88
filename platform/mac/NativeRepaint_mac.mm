// The plug-in's only direct use of AppKit: marks an area of the window's NSView as needing
// display. The timer-driven frames call it (when the display's vertical blank has stopped)
// so that the host window redraws the moving parts even if the framework's own requests are
// coalesced away.
#import <AppKit/AppKit.h>

#include "NativeRepaint_mac.h"

#include "FrameMath.h"

void gvNativeRepaint(juce::Component& component, juce::Rectangle<int> area) {
    // The component that owns the window: the component itself or its nearest ancestor on the desktop.
    juce::Component* top = &component;
    while (top != nullptr && !top->isOnDesktop())
        top = top->getParentComponent();
    if (top == nullptr)
        return;

    juce::ComponentPeer* peer = top->getPeer();
    if (peer == nullptr)
        return;
    NSView* view = (NSView*) peer->getNativeHandle();
    if (view == nil)
        return;

    // Into the top component's coordinates, then into the window's units (they differ when a
    // scale factor applies to the top component).
    const juce::Rectangle<float> local = top->getLocalArea(&component, area.toFloat());
    const juce::Rectangle<int> peerBounds = peer->getBounds();
    const juce::Rectangle<float> r =
        gv_frame::toPeerUnits(local, (float) top->getWidth(), (float) top->getHeight(),
                              (float) peerBounds.getWidth(), (float) peerBounds.getHeight());

    // A typed message send: the NSRect argument goes by value as the method expects it.
    [view setNeedsDisplayInRect:NSMakeRect((CGFloat) r.getX(), (CGFloat) r.getY(), (CGFloat) r.getWidth(),
                                           (CGFloat) r.getHeight())];
}
