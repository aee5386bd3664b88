// Shared by the snapshot program and the editor benchmark: a drum-like stereo programme fed
// through the processor in real-time-sized steps, with the editor's frame step run once per
// 60 Hz frame of audio, so the meter, the history and the scope fill as they would live.
#pragma once

#include <cmath>
#include <cstdint>

#include "PluginProcessor.h"
#include "SkinEditor.h"

namespace gv_drive {

constexpr double kRate = 48000.0;
constexpr int kBlock = 800;  // one 60 Hz frame at 48 kHz

class Feeder {
public:
    explicit Feeder(GravlinProcessor& p) : proc(p) {
        proc.setPlayConfigDetails(2, 2, kRate, kBlock);
        proc.prepareToPlay(kRate, kBlock);
        const int channels = std::max(proc.getTotalNumInputChannels(), proc.getTotalNumOutputChannels());
        buffer.setSize(std::max(2, channels), kBlock);
    }

    // Processes one frame of audio (kBlock samples) and returns its duration in seconds.
    double block() {
        buffer.clear();
        float* l = buffer.getWritePointer(0);
        float* r = buffer.getWritePointer(1);
        for (int i = 0; i < kBlock; ++i, ++sample) {
            const double t = (double) sample / kRate;
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double) (seed >> 8) / 16777216.0 - 0.5;
            const double beat = std::fmod(t, 0.5);
            const double kick =
                std::exp(-18.0 * beat) * std::sin(2.0 * 3.141592653589793 * (52.0 + 90.0 * std::exp(-40.0 * beat)) * t);
            const double snare =
                std::fmod(t + 0.25, 0.5) < 0.12 ? std::exp(-30.0 * std::fmod(t + 0.25, 0.5)) * noise : 0.0;
            const double pad = 0.12 * std::sin(2.0 * 3.141592653589793 * 220.0 * t)
                               + 0.06 * std::sin(2.0 * 3.141592653589793 * 331.0 * t);
            l[i] = (float) (0.9 * kick + 0.8 * snare + pad);
            r[i] = (float) (0.9 * kick + 0.7 * snare + 0.9 * pad);
        }
        proc.processBlock(buffer, midi);
        return (double) kBlock / kRate;
    }

    // Feeds `seconds` of audio, stepping the editor (when given) once per block on `clock`.
    void run(double seconds, SkinEditor* editor, double& clock) {
        const int blocks = (int) std::ceil(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b) {
            clock += block();
            if (editor != nullptr)
                editor->frame(clock, clock);
        }
    }

    void release() { proc.releaseResources(); }

private:
    GravlinProcessor& proc;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::int64_t sample = 0;
    std::uint32_t seed = 12345u;
};

// Sets a parameter to a value in its own units; false for an unknown ID.
inline bool setParam(GravlinProcessor& p, const juce::String& id, float value) {
    auto* param = p.apvts.getParameter(id);
    if (param == nullptr)
        return false;
    param->setValueNotifyingHost(param->convertTo0to1(value));
    return true;
}

}  // namespace gv_drive
