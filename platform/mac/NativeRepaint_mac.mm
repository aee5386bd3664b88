// The plug-in's only direct use of AppKit: marks an area of the window's NSView as needing
// display. The timer-driven frames call it (when the display's vertical blank has stopped)
// so that the host window redraws the moving parts even if the framework's own requests are
// coalesced away.
#include "NativeRepaint_mac.h"
#include "NativeRepaintRect.h"

// After the C++ headers: keep AppKit's old assertion macros (check, verify, require) out.
#define __ASSERT_MACROS_DEFINE_VERSIONS_WITHOUT_UNDERSCORES 0
#import <AppKit/AppKit.h>

void gvNativeRepaint(juce::Component& component, juce::Rectangle<int> area) {
    juce::Component* top = gv_mac::windowOwner(component);
    if (top == nullptr)
        return;
    juce::ComponentPeer* peer = top->getPeer();
    if (peer == nullptr)
        return;
    NSView* view = (__bridge NSView*) peer->getNativeHandle();
    if (view == nil)
        return;

    const juce::Rectangle<float> r = gv_mac::windowRect(*top, component, area, peer->getBounds());

    // A typed message send: the NSRect argument goes by value as the method expects it.
    [view setNeedsDisplayInRect:NSMakeRect((CGFloat) r.getX(), (CGFloat) r.getY(), (CGFloat) r.getWidth(),
                                           (CGFloat) r.getHeight())];
}
