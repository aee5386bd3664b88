#pragma once
// The window system the editor embeds into: the host's X11 window on Linux, the host's
// NSView on macOS (CLAP's "cocoa" api). Both are embedded, never floating.

#include "ClapAbi.h"

#include <cstdint>
#include <cstring>

namespace gvclap {
#if defined(__APPLE__)
constexpr const char* kWindowApiCocoa = "cocoa";
constexpr const char* kGuiWindowApi = kWindowApiCocoa;
// Cocoa sizes are logical points: the system scales, a host's gui.set_scale is declined.
constexpr bool kGuiTakesHostScale = false;

// The parent handle as JUCE's addToDesktop takes it (an NSView*).
inline unsigned long guiParentHandle(const Window& window) noexcept {
    return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window.cocoa));
}
#else
constexpr const char* kGuiWindowApi = kWindowApiX11;
constexpr bool kGuiTakesHostScale = true;

inline unsigned long guiParentHandle(const Window& window) noexcept {
    return window.x11;
}
#endif

inline bool isGuiWindowApi(const char* api) noexcept {
    return api != nullptr && std::strcmp(api, kGuiWindowApi) == 0;
}
}  // namespace gvclap
