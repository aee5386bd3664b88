#pragma once
// The plug-in's own parameter changes and gestures on their way to the host, which takes them
// with its next process or flush call.
//
// They travel through a fixed-capacity lock-free queue. What the queue cannot hold is not
// lost: from the first change it refuses until the host next takes the changes, every change
// is folded into a small record per parameter instead, and the host gets the records after
// the queue, per parameter: the ends of gestures whose begin went through the queue, then one
// gesture standing for all that began meanwhile (its begin, the parameter's latest value, and
// its end unless it is still going on, in which case the end follows later as usual); without
// such a gesture, the latest value and then the owed ends. Begins and ends stay paired (the
// gestures begun while the queue refused are merged into one), and the host gets each
// parameter's latest value.
//
// A state load makes the values queued before it stale (the host re-reads every value after a
// load): they are dropped when taken, while the gestures around them still go out.
//
// Threads: producers add from any thread, one consumer at a time takes (the audio thread while
// active, else the main thread), and no add runs inside a take. The instance adds nothing on
// the thread that is applying the host's changes or processing (what the processor changes
// there, gestures included, stays with it), so while active the consumer's thread never adds;
// while inactive the main thread does both, one after the other. Neither side allocates after
// prepare. The consumer never waits: while a producer is writing the per-parameter record, it
// leaves that record for its next turn; a producer waits only for the other side's short pass.

#include "ParamQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace gvclap {
class OutgoingChanges {
public:
    explicit OutgoingChanges(std::uint32_t queueCapacityPowerOfTwo = 4096);

    // Main thread, before any change is added: one record per parameter.
    void prepare(std::uint32_t parameterCount);

    // Producers. Changes for indices beyond the prepared count are ignored.
    void add(ParamChange change) noexcept;

    // Main thread: the host has loaded a state; the values queued so far are stale.
    void dropQueuedValues() noexcept { epoch.fetch_add(1, std::memory_order_acq_rel); }

    // Consumer: hands every change, in order, to sink.value(index, normalisedValue) and
    // sink.gesture(index, isBegin); latestValue(index) gives a parameter's current value.
    template <typename Sink, typename Latest>
    void take(Sink&& sink, Latest&& latestValue) noexcept {
        drainQueue(sink);
        if (!overflowed.load(std::memory_order_acquire))
            return;
        if (recordBusy.exchange(true, std::memory_order_acquire))
            return;        // a producer is writing: next turn
        drainQueue(sink);  // whatever went in before the queue refused
        const std::uint32_t current = epoch.load(std::memory_order_acquire);
        for (std::uint32_t i = 0; i < count; ++i) {
            auto& r = records[i];
            const bool sendValue = r.lostValueEpoch == current + 1;
            if (sendValue && r.begins == 0)
                sink.value(i, latestValue(i));  // inside the owed gesture, if there is one
            for (; r.owedEnds > 0; --r.owedEnds)
                sink.gesture(i, false);
            if (r.begins > 0) {
                sink.gesture(i, true);
                if (sendValue)
                    sink.value(i, latestValue(i));
                if (r.ends == r.begins)
                    sink.gesture(i, false);
            }
            r = Record{};
        }
        overflowed.store(false, std::memory_order_release);
        recordBusy.store(false, std::memory_order_release);
    }

private:
    // Held by whoever holds recordBusy.
    struct Record {
        std::uint32_t lostValueEpoch = 0;    // epoch + 1 of a value to send again, 0 = none
        std::uint32_t owedEnds = 0;          // ends of gestures whose begin went through the queue
        std::uint32_t begins = 0, ends = 0;  // gestures begun (and ended) since the queue refused
    };

    template <typename Sink>
    void drainQueue(Sink& sink) noexcept {
        ParamChange c;
        while (queue.pop(c)) {
            if (c.kind == ParamChange::valueChange) {
                if (c.epoch == epoch.load(std::memory_order_acquire))
                    sink.value(c.index, c.value);
            } else {
                sink.gesture(c.index, c.kind == ParamChange::gestureBegin);
            }
        }
    }

    void record(const ParamChange& change) noexcept;

    ParamQueue queue;
    std::unique_ptr<Record[]> records;
    std::uint32_t count = 0;
    std::atomic<std::uint32_t> epoch{0};  // state loads so far
    std::atomic<bool> overflowed{false};  // the queue refused a change the host has not taken yet
    std::atomic<bool> recordBusy{false};  // a producer or the consumer is at the records
};
}  // namespace gvclap
