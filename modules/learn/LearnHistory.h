#pragma once

#include <atomic>
#include <cmath>
#include <vector>

// A LEARN recording: one entry per 32 samples, 35 s long, written on the audio thread while
// the capture runs and read on the message thread once it has stopped. The stored length is
// published with release after the entries it counts, and read with acquire, so the reader
// sees every entry it is told about.
template <typename Entry>
class LearnHistory
{
public:
    static constexpr int samplesPerEntry = 32;

    // Sizes the store for 35 s at the rate and empties it. Allocates.
    void allocate (double sampleRate)
    {
        entries.assign ((size_t) std::floor (sampleRate * 35.0 / samplesPerEntry) + 16, Entry{});
        clear();
    }

    // The LEARN start: forget what was recorded and count samples from zero again.
    void clear() noexcept
    {
        length.store (0, std::memory_order_release);
        sampleCounter.store (0, std::memory_order_release);
    }

    int capacity() const noexcept { return (int) entries.size(); }

    // The number of entries published so far.
    int size() const noexcept { return length.load (std::memory_order_acquire); }

    // Read only the first size() entries.
    const Entry& operator[] (int index) const noexcept { return entries[(size_t) index]; }

    // One block's recording on the audio thread: take a recorder, call tick() once per
    // sample and append() when it returns true, then publish().
    class Recorder
    {
    public:
        explicit Recorder (LearnHistory& h) noexcept
            : history (h)
            , counter (h.sampleCounter.load (std::memory_order_relaxed))
            , stored (h.length.load (std::memory_order_relaxed))
        {
        }

        // Counts one sample; true on every 32nd. The count wraps so a capture of any
        // length cannot overflow it.
        bool tick() noexcept
        {
            if (++counter < samplesPerEntry)
                return false;
            counter = 0;
            return true;
        }

        // Stores the entry unless the history is full; a full history drops it.
        void append (const Entry& entry) noexcept
        {
            if (stored < history.capacity())
                history.entries[(size_t) stored++] = entry;
        }

        void publish() noexcept
        {
            history.sampleCounter.store (counter, std::memory_order_relaxed);
            history.length.store (stored, std::memory_order_release);
        }

    private:
        LearnHistory& history;
        int counter;
        int stored;
    };

private:
    std::vector<Entry> entries;
    std::atomic<int> length{ 0 };
    std::atomic<int> sampleCounter{ 0 };
};
