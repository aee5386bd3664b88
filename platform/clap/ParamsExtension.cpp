// clap.params: the processor's parameters, normalised to 0..1, with the
// processor's own texts, and the flush path used while not processing.

#include "Extensions.h"
#include "Instance.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gvclap {
namespace {
// Turns the host's id into a parameter for the calls below. An unknown id is reported as host
// misbehaviour and gives null, which each caller turns into false without writing its output.
juce::AudioProcessorParameter* lookUp(Instance& self, Id id) {
    const int index = self.params.indexOf(id);
    if (index < 0) {
        self.host.hostMisbehaving("params: unknown parameter id");
        return nullptr;
    }
    return self.params.param(static_cast<std::uint32_t>(index));
}

std::uint32_t count(const Plugin* plugin) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return 0;
    self->host.checkMainThread("params.count called off the main thread");
    return self->params.count();
}

bool getInfo(const Plugin* plugin, std::uint32_t index, ParamInfo* info) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || info == nullptr)
        return false;
    self->host.checkMainThread("params.get_info called off the main thread");
    // Must come before fillInfo, which indexes its arrays unchecked.
    if (index >= self->params.count()) {
        self->host.hostMisbehaving("params.get_info: index out of range");
        return false;
    }
    self->params.fillInfo(index, *info);
    return true;
}

bool getValue(const Plugin* plugin, Id id, double* out) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || out == nullptr)
        return false;
    self->host.checkMainThread("params.get_value called off the main thread");
    auto* p = lookUp(*self, id);
    if (p == nullptr)
        return false;
    *out = static_cast<double>(p->getValue());
    return true;
}

bool valueToText(const Plugin* plugin, Id id, double value, char* out, std::uint32_t capacity) {
    auto* self = Instance::from(plugin);
    // A zero capacity has to be refused here, because capacity - 1 below is unsigned and would
    // wrap to a huge number.
    if (self == nullptr || out == nullptr || capacity == 0)
        return false;
    self->host.checkMainThread("params.value_to_text called off the main thread");
    auto* p = lookUp(*self, id);
    // NaN must be refused before the clamp, which would let it through: each of its comparisons
    // with NaN is false.
    if (p == nullptr || !std::isfinite(value))
        return false;
    const auto v = static_cast<float>(std::clamp(value, 0.0, 1.0));
    // The length given to JUCE counts characters and the capacity counts bytes, so copyUtf8 is
    // still given the full capacity. A 256-byte buffer asks for at most 255 characters, a
    // 5000-byte one for 1024.
    const auto text = p->getText(v, static_cast<int>(std::min<std::uint32_t>(capacity - 1, 1024)));
    copyUtf8(out, capacity, text.toRawUTF8());
    return true;
}

// Longest text accepted from the host, without its terminator.
constexpr int kMaxTextBytes = 1024;

bool textToValue(const Plugin* plugin, Id id, const char* text, double* out) {
    auto* self = Instance::from(plugin);
    if (self == nullptr || text == nullptr || out == nullptr)
        return false;
    self->host.checkMainThread("params.text_to_value called off the main thread");
    auto* p = lookUp(*self, id);
    if (p == nullptr)
        return false;
    // The host's text is outside input: JUCE's decoder must only ever see well-formed UTF-8.
    const auto length = static_cast<int>(::strnlen(text, kMaxTextBytes + 1));
    // The scan stops one byte past the limit, so a length of 1025 means too long, and an
    // unterminated text is not read any further. Overlong text is refused, not cut, since a cut
    // could split a character or change the number.
    if (length > kMaxTextBytes || !juce::CharPointer_UTF8::isValidString(text, length))
        return false;
    const auto v = static_cast<double>(p->getValueForText(juce::String::fromUTF8(text, length)));
    if (!std::isfinite(v))
        return false;
    *out = std::clamp(v, 0.0, 1.0);
    return true;
}

// Takes the host's events first and then sends the plug-in's own queued changes. It is also the
// way edits reach the host while no process calls run.
void flush(const Plugin* plugin, const InputEvents* in, const OutputEvents* out) {
    auto* self = Instance::from(plugin);
    if (self == nullptr)
        return;
    // Allowed while processing too (between two process calls, never during
    // one): the host's changes must not be lost.
    if (self->isActive())
        self->host.checkAudioThread("params.flush called off the audio thread while active");
    else
        self->host.checkMainThread("params.flush called off the main thread while inactive");

    if (in != nullptr && in->size != nullptr && in->get != nullptr) {
        // The mark has to surround the whole loop: parameter listeners run on this thread inside
        // applyEvent, and without it each host change would be queued and sent back.
        self->beginHostChanges();
        const auto n = in->size(in);
        for (std::uint32_t i = 0; i < n; ++i)
            self->applyEvent(in->get(in, i));
        self->endHostChanges();
    }
    // Runs even when the host passed no usable input list, because a host may flush just to
    // collect the plug-in's changes.
    self->sendQueuedChanges(out);
}
}  // namespace

const PluginParams kParamsExtension{count, getInfo, getValue, valueToText, textToValue, flush};
}  // namespace gvclap
