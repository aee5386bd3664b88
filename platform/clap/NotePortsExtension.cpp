// clap.note-ports: the plug-in neither receives nor sends notes. Offering the
// extension with no ports tells hosts so explicitly.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
std::uint32_t count(const Plugin* plugin, bool) {
    if (auto* self = Instance::from(plugin))
        self->host.checkMainThread("note_ports.count called off the main thread");
    return 0;
}

bool get(const Plugin* plugin, std::uint32_t, bool, NotePortInfo*) {
    if (auto* self = Instance::from(plugin))
        self->host.hostMisbehaving("note_ports.get: the plug-in has no note ports");
    return false;
}
}  // namespace

const PluginNotePorts kNotePortsExtension{count, get};
}  // namespace gvclap
