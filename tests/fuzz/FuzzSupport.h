// One processor for the whole fuzzing run, with JUCE's message manager alive around it.
#pragma once

#include <cstdlib>
#include <memory>

#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

namespace fuzz {

// Both live until the process ends and are never destroyed: JUCE's own statics may already
// be gone when the exit handlers run. Static pointers keep them reachable for the leak check.
inline GravlinProcessor& processor() {
    static auto* juceInit = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = new GravlinProcessor();
    (void) juceInit;
    return *p;
}

// Every parameter value must stay finite whatever the input was.
inline void checkFinite(GravlinProcessor& p) {
    for (auto* param : p.getParameters())
        if (!std::isfinite(param->getValue()))
            std::abort();
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
            if (!std::isfinite(p.apvts.getRawParameterValue(ranged->getParameterID())->load()))
                std::abort();
}

}  // namespace fuzz
