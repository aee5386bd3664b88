#pragma once
// The function tables of the extensions the layer offers, one file each.

#include "ClapAbi.h"

namespace gvclap {
extern const PluginParams kParamsExtension;
extern const PluginState kStateExtension;
extern const PluginAudioPorts kAudioPortsExtension;
extern const PluginNotePorts kNotePortsExtension;
extern const PluginLatency kLatencyExtension;
extern const PluginTail kTailExtension;
extern const PluginRender kRenderExtension;
extern const PluginTrackInfo kTrackInfoExtension;
extern const PluginGui kGuiExtension;
extern const PluginTimerSupport kTimerSupportExtension;
extern const PluginPosixFdSupport kPosixFdSupportExtension;
}  // namespace gvclap
