// An optional interface for a juce::AudioProcessor whose setStateInformation may refuse the
// data it is given (JUCE's call returns nothing). A plug-in format layer finds it with
// dynamic_cast and compares the count before and after it hands a state over; a processor
// without it is taken to accept every state. Nothing in it belongs to one plug-in format.
#pragma once

namespace gravlin {

class StateLoadCounter {
public:
    // How many states setStateInformation has accepted since construction.
    virtual int acceptedStateLoads() const noexcept = 0;

protected:
    ~StateLoadCounter() = default;
};

}  // namespace gravlin
