// clap.state: the processor's state bytes, unchanged, through the host's
// streams. Streams may move fewer bytes than asked for, so both sides loop.
// A load reports whether the processor accepted the bytes.

#include "Extensions.h"
#include "Instance.h"

namespace gvclap {
namespace {
// A state larger than this is treated as a broken stream.
constexpr std::uint64_t kMaxStateBytes = 256ull << 20;

bool save(const Plugin* plugin, const OStream* stream) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || stream == nullptr || stream->write == nullptr)
        return false;
    self->host.checkMainThread("state.save called off the main thread");
    try {
        juce::MemoryBlock data;
        {
            const juce::ScopedLock lock(self->stateLock);
            self->processor().getStateInformation(data);
        }
        self->stateTakenByHost();
        const auto* bytes = static_cast<const char*>(data.getData());
        std::uint64_t left = data.getSize();
        while (left > 0) {
            const auto n = stream->write(stream, bytes, left);
            if (n <= 0 || static_cast<std::uint64_t>(n) > left)
                return false;
            bytes += n;
            left -= static_cast<std::uint64_t>(n);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool load(const Plugin* plugin, const IStream* stream) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || stream == nullptr || stream->read == nullptr)
        return false;
    self->host.checkMainThread("state.load called off the main thread");
    try {
        juce::MemoryBlock data;
        char chunk[4096];
        for (;;) {
            const auto n = stream->read(stream, chunk, sizeof(chunk));
            if (n == 0)
                break;
            if (n < 0 || static_cast<std::uint64_t>(n) > sizeof(chunk))
                return false;
            if (data.getSize() + static_cast<std::uint64_t>(n) > kMaxStateBytes)
                return false;
            data.append(chunk, static_cast<std::size_t>(n));
        }
        if (data.getSize() == 0)
            return false;

        const bool accepted = self->loadState(data.getData(), static_cast<int>(data.getSize()));
        self->stateTakenByHost();
        // Accepted or not, the host re-reads every value.
        if (self->host.params != nullptr && self->host.params->rescan != nullptr)
            self->host.params->rescan(self->host.get(), kParamRescanValues);
        return accepted;
    } catch (...) {
        return false;
    }
}
}  // namespace

const PluginState kStateExtension{save, load};
}  // namespace gvclap
