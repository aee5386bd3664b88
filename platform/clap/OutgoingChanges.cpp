#include "OutgoingChanges.h"

#include <thread>

namespace gvclap {
OutgoingChanges::OutgoingChanges(std::uint32_t queueCapacityPowerOfTwo) : queue(queueCapacityPowerOfTwo) {}

void OutgoingChanges::prepare(std::uint32_t parameterCount) {
    records = std::make_unique<Record[]>(parameterCount);
    count = parameterCount;
}

void OutgoingChanges::add(ParamChange change) noexcept {
    if (change.index >= count)
        return;
    change.epoch = epoch.load(std::memory_order_acquire);
    // Once the queue has refused a change, everything up to the host's next turn goes to the
    // records, so nothing queued later can overtake what they hold.
    if (!overflowed.load(std::memory_order_acquire) && queue.push(change))
        return;

    // The consumer holds the records only for one short pass and never waits for us.
    while (recordBusy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    overflowed.store(true, std::memory_order_release);
    record(change);
    recordBusy.store(false, std::memory_order_release);
}

void OutgoingChanges::record(const ParamChange& change) noexcept {
    auto& r = records[change.index];
    switch (change.kind) {
        case ParamChange::valueChange: r.lostValueEpoch = change.epoch + 1; break;
        case ParamChange::gestureBegin: ++r.begins; break;
        case ParamChange::gestureEnd:
            if (r.ends < r.begins)
                ++r.ends;  // closes a gesture begun since the queue refused
            else
                ++r.owedEnds;
            break;
    }
}
}  // namespace gvclap
