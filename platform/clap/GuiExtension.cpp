// clap.gui: the processor's editor embedded into the host's X11 window.
// Fixed size as far as the host is concerned; the editor may resize itself
// and then asks the host to follow.

#include "Extensions.h"
#include "GuiPlatform.h"
#include "Instance.h"

#include <cstring>

namespace gvclap {
namespace {
// Each callback turns the host's plug-in pointer back into its Instance, runs the main-thread
// check, then answers with a fixed value or hands the work to the instance's EditorHolder. Calls
// that need an editor go through withEditor, so they fail until create has succeeded and again
// after destroy. Sizes pass through as the holder gives them, in physical pixels.
bool isX11(const char* api) noexcept {
    return isGuiWindowApi(api);  // the host's NSView ("cocoa") on macOS
}

// Null means only that no instance was found; the outcome of the thread check is not looked at
// here.
Instance* mainThreadSelf(const Plugin* plugin, const char* offThreadMessage) {
    auto* self = Instance::from(plugin);
    if (self != nullptr)
        self->host.checkMainThread(offThreadMessage);
    return self;
}

// Null covers both a missing instance and a missing editor, so callers need a single test. Only
// the missing editor is reported to the host.
Instance* withEditor(const Plugin* plugin, const char* offThreadMessage) {
    auto* self = mainThreadSelf(plugin, offThreadMessage);
    if (self != nullptr && !self->editor.exists()) {
        self->host.hostMisbehaving("gui call before gui.create");
        return nullptr;
    }
    return self;
}

bool isApiSupported(const Plugin* plugin, const char* api, bool isFloating) {
    return mainThreadSelf(plugin, "gui.is_api_supported called off the main thread") != nullptr && isX11(api)
           && !isFloating;
}

bool getPreferredApi(const Plugin* plugin, const char** api, bool* isFloating) {
    if (mainThreadSelf(plugin, "gui.get_preferred_api called off the main thread") == nullptr)
        return false;
    // Either pointer may be null: the other is still filled in and the call succeeds.
    if (api != nullptr)
        *api = kGuiWindowApi;
    if (isFloating != nullptr)
        *isFloating = false;
    return true;
}

bool create(const Plugin* plugin, const char* api, bool isFloating) {
    auto* self = mainThreadSelf(plugin, "gui.create called off the main thread");
    if (self == nullptr || !isX11(api) || isFloating)
        return false;
    // The holder would refuse a second editor too; testing here first lets the host be told why.
    if (self->editor.exists()) {
        self->host.hostMisbehaving("gui.create called twice");
        return false;
    }
    try {
        return self->editor.create(self->processor());
    } catch (...) {
        // The holder stores the editor before it builds the frame. If the frame throws, exists()
        // would stay true and block later attempts, so the half-made state is cleared.
        self->editor.destroy();
        return false;
    }
}

void destroy(const Plugin* plugin) {
    if (auto* self = withEditor(plugin, "gui.destroy called off the main thread"))
        self->editor.destroy();
}

bool setScale(const Plugin* plugin, double scale) {
    auto* self = withEditor(plugin, "gui.set_scale called off the main thread");
    // The holder also refuses a scale that is zero, negative or not finite.
    return self != nullptr && kGuiTakesHostScale && self->editor.setScale(scale);
}

bool getSize(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    auto* self = withEditor(plugin, "gui.get_size called off the main thread");
    if (self == nullptr || width == nullptr || height == nullptr)
        return false;
    // Before set_parent there is no window and the platform scale counts as 1: a frame 600 wide
    // reports 600, then 900 once embedded at 1.5.
    return self->editor.getSize(*width, *height);
}

bool canResize(const Plugin* plugin) {
    mainThreadSelf(plugin, "gui.can_resize called off the main thread");
    return false;
}

bool getResizeHints(const Plugin* plugin, GuiResizeHints* hints) {
    // Hints that say so: the host cannot resize the editor.
    if (mainThreadSelf(plugin, "gui.get_resize_hints called off the main thread") == nullptr || hints == nullptr)
        return false;
    *hints = {};
    hints->canResizeHorizontally = false;
    hints->canResizeVertically = false;
    hints->preserveAspectRatio = false;
    return true;
}

bool adjustSize(const Plugin* plugin, std::uint32_t* width, std::uint32_t* height) {
    // Whatever the host proposes, the only size is the editor's own.
    auto* self = withEditor(plugin, "gui.adjust_size called off the main thread");
    if (self == nullptr || width == nullptr || height == nullptr)
        return false;
    return self->editor.getSize(*width, *height);
}

// Resizes nothing, only compares: with an editor of 800 by 500, a request for 800 by 500 succeeds
// and 801 by 500 fails.
bool setSize(const Plugin* plugin, std::uint32_t width, std::uint32_t height) {
    auto* self = withEditor(plugin, "gui.set_size called off the main thread");
    std::uint32_t w = 0, h = 0;
    return self != nullptr && self->editor.getSize(w, h) && w == width && h == height;
}

bool setParent(const Plugin* plugin, const Window* window) {
    auto* self = withEditor(plugin, "gui.set_parent called off the main thread");
    if (self == nullptr || window == nullptr || !isX11(window->api))
        return false;
    return self->editor.setParent(guiParentHandle(*window));
}

bool setTransient(const Plugin* plugin, const Window*) {
    mainThreadSelf(plugin, "gui.set_transient called off the main thread");
    return false;  // embedded only
}

void suggestTitle(const Plugin* plugin, const char*) {
    mainThreadSelf(plugin, "gui.suggest_title called off the main thread");
}

bool show(const Plugin* plugin) {
    auto* self = withEditor(plugin, "gui.show called off the main thread");
    return self != nullptr && self->editor.setVisible(true);
}

bool hide(const Plugin* plugin) {
    // Hiding also ends a held press and closes the editor's open menu. The editor itself stays, so
    // show needs no new create.
    auto* self = withEditor(plugin, "gui.hide called off the main thread");
    return self != nullptr && self->editor.setVisible(false);
}
}  // namespace

// Entries are matched by position, and some share a signature (getSize and adjustSize, show and
// hide), so swapping those would still compile.
const PluginGui kGuiExtension{isApiSupported, getPreferredApi, create,         destroy,    setScale,
                              getSize,        canResize,       getResizeHints, adjustSize, setSize,
                              setParent,      setTransient,    suggestTitle,   show,       hide};
}  // namespace gvclap
