#pragma once

#include "air/AirFft.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A smoothed 2048-bin magnitude spectrum of the input's mid signal for the AIR page: the last
// 4096 samples, Blackman-windowed, refreshed every 2048 samples and smoothed over updates by 0.72.
// Written on the audio thread with relaxed stores; the page reads bins without a lock.
class AirDisplaySpectrum
{
public:
    static constexpr int fftSize = 4096;
    static constexpr int numBins = fftSize / 2;
    static constexpr float floorDb = -140.0f;

    AirDisplaySpectrum() noexcept;

    // Builds the tables and rings; every bin reads -140 dB until the first update. Allocates.
    void prepare();

    // Restarts the 2048-sample count; rings, magnitudes and the dB values keep their contents.
    void reset() noexcept;

    // Feeds a pair of channels. A non-finite sample counts as 0 and magnitudes are limited to
    // 1e6, so one bad sample cannot poison the smoothed spectrum for good.
    void feed (const float* left, const float* right, int numSamples) noexcept;

    // Bin k stands for k x sampleRate / 4096 Hz. A read also keeps an on-demand spectrum updating.
    float getDb (int bin) const noexcept
    {
        read.store (true, std::memory_order_relaxed);
        return displayDb[(size_t) bin].load (std::memory_order_relaxed);
    }

    // On demand, the rings are still fed but the spectrum is updated only within 24 updates
    // (about a second at 48 kHz) of a read; otherwise at every update. The first update after
    // one left out smooths from nothing, as after prepare, so no older input lingers.
    void setOnDemand (bool onDemand) noexcept { updatesOnDemand = onDemand; }

    // The updates that have run in a row since the last one left out on demand (or since prepare),
    // counted once each update's bins are stored. Smoothed from nothing, the spectrum has taken
    // 1 - 0.72^n of its full weight after n updates.
    int getUpdatesInARow() const noexcept { return updatesInARow.load (std::memory_order_acquire); }

private:
    void update() noexcept;
    bool updateWanted() noexcept;

    AirFftTables tables;
    std::vector<float> leftRing, rightRing, workRe, workIm, magnitude, window;
    std::array<std::atomic<float>, numBins> displayDb{};
    std::int32_t writeIndex = 0;
    std::int32_t counter = 0;
    mutable std::atomic<bool> read{ false };
    std::atomic<int> updatesInARow{ 0 };
    bool updatesOnDemand = false;
    int updatesToHold = 0;
};
