#pragma once

#include "bproc/BprocKind.h"
#include "dsp/BandGrid.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Band values the band-processor window is previewing: the window stores a value and then sets
// its band's dirty bit, the audio thread plays every band whose bit is set in place of the
// parameter, and a commit or a discard clears the bits. Rows are the module kinds of BprocKind, by
// number; values are in the units of each kind's parameter family (Wide as the width factor minus 1).
struct BprocPendingEdits
{
    static constexpr int numKinds = numBprocModuleKinds;
    static constexpr int numBands = numGridBands;

    BprocPendingEdits() noexcept
    {
        for (auto& row : values)
            for (auto& v : row)
                v.store (0.0f, std::memory_order_relaxed);

        for (auto& m : dirty)
            m.store (0, std::memory_order_relaxed);
    }

    static constexpr bool isValid (int kind, int band) noexcept
    {
        return kind >= 0 && kind < numKinds && band >= 0 && band < numBands;
    }

    // Stores the value first, then publishes the band's bit. Out-of-range kinds or bands are ignored.
    void setPending (int kind, int band, float value) noexcept
    {
        if (!isValid (kind, band))
            return;

        values[(std::size_t) kind][(std::size_t) band].exchange (value, std::memory_order_relaxed);
        dirty[(std::size_t) kind].fetch_or (bandBit (band), std::memory_order_release);
    }

    bool isPending (int kind, int band) const noexcept
    {
        return isValid (kind, band) && (getDirtyMask (kind) & bandBit (band)) != 0;
    }

    // The stored value (meaningful while the band is pending); 0 for out-of-range requests.
    float getValue (int kind, int band) const noexcept
    {
        return isValid (kind, band) ? values[(std::size_t) kind][(std::size_t) band].load (std::memory_order_relaxed)
                                    : 0.0f;
    }

    // The pending value in out when the band is pending; out is left alone otherwise.
    bool readPending (int kind, int band, float& out) const noexcept
    {
        if (!isPending (kind, band))
            return false;

        out = values[(std::size_t) kind][(std::size_t) band].load (std::memory_order_relaxed);
        return true;
    }

    std::uint32_t getDirtyMask (int kind) const noexcept
    {
        return (kind >= 0 && kind < numKinds) ? dirty[(std::size_t) kind].load (std::memory_order_acquire) : 0u;
    }

    void clear (int kind, int band) noexcept
    {
        if (isValid (kind, band))
            dirty[(std::size_t) kind].fetch_and (~bandBit (band), std::memory_order_release);
    }

    // Clears every kind's bits of one band (a commit or a discard of that band).
    void clearBand (int band) noexcept
    {
        for (int k = 0; k < numKinds; ++k)
            clear (k, band);
    }

    void clearAll() noexcept
    {
        for (auto& m : dirty)
            m.store (0, std::memory_order_release);
    }

    // Bumped once by every state restore so the window reloads its controls.
    void noteStateRestored() noexcept { stateRestoreCount.fetch_add (1, std::memory_order_release); }
    int getStateRestoreCount() const noexcept { return stateRestoreCount.load (std::memory_order_acquire); }

    std::array<std::array<std::atomic<float>, numBands>, numKinds> values;
    std::array<std::atomic<std::uint32_t>, numKinds> dirty;
    std::atomic<int> stateRestoreCount{ 0 };

private:
    static constexpr std::uint32_t bandBit (int band) noexcept { return std::uint32_t{ 1 } << band; }
};
