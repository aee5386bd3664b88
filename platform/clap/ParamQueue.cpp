/*
 * Passes changes between threads through a ring in which each slot's sequence number tells whose
 * turn it is. For position p, a slot is free at sequence p and filled at p + 1. A thread claims a
 * position by advancing head or tail, touches the change, then stores the next sequence with
 * release, so the other side's acquire load sees the finished change.
 */
#include "ParamQueue.h"

namespace gvclap {
ParamQueue::ParamQueue(std::uint32_t capacityPowerOfTwo)
    : slots(new Slot[capacityPowerOfTwo]), mask(capacityPowerOfTwo - 1) {
    // Slot i starts free for position i. Masking stands in for modulo only when the capacity is a
    // power of two.
    for (std::uint64_t i = 0; i <= mask; ++i)
        slots[i].sequence.store(i, std::memory_order_relaxed);
}

bool ParamQueue::push(const ParamChange& change) noexcept {
    auto pos = head.load(std::memory_order_relaxed);
    for (;;) {
        auto& slot = slots[pos & mask];
        const auto seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::int64_t>(seq - pos);
        if (diff == 0) {
            if (head.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                slot.change = change;
                slot.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // full
        } else {
            pos = head.load(std::memory_order_relaxed);
        }
    }
}

bool ParamQueue::pop(ParamChange& change) noexcept {
    auto pos = tail.load(std::memory_order_relaxed);
    for (;;) {
        auto& slot = slots[pos & mask];
        const auto seq = slot.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::int64_t>(seq - (pos + 1));
        if (diff == 0) {
            if (tail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                change = slot.change;
                // Frees the slot for the push one lap later: with 4 slots, position 1 leaves
                // sequence 5.
                slot.sequence.store(pos + mask + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;  // empty
        } else {
            pos = tail.load(std::memory_order_relaxed);
        }
    }
}
}  // namespace gvclap
