#pragma once
// Fixed-capacity lock-free queue of parameter changes travelling from the
// editor (or any other non-audio thread) to the host's next process or flush
// call. Bounded multi-producer multi-consumer ring with one sequence number
// per slot: producers and the consumer never block and never allocate after
// construction. A full queue refuses the change (push returns false).

#include <atomic>
#include <cstdint>
#include <memory>

namespace gvclap {
struct ParamChange {
    enum Kind : std::uint8_t { valueChange, gestureBegin, gestureEnd };
    Kind kind = valueChange;
    std::uint32_t index = 0;  // parameter index in the processor's list
    double value = 0.0;       // normalised, for value changes
    std::uint32_t epoch = 0;  // state loads before it was queued
};

class ParamQueue {
public:
    explicit ParamQueue(std::uint32_t capacityPowerOfTwo = 4096);

    bool push(const ParamChange& change) noexcept;
    bool pop(ParamChange& change) noexcept;

private:
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        ParamChange change;
    };

    std::unique_ptr<Slot[]> slots;
    std::uint64_t mask;
    alignas(64) std::atomic<std::uint64_t> head{0};  // next to write
    alignas(64) std::atomic<std::uint64_t> tail{0};  // next to read
};
}  // namespace gvclap
