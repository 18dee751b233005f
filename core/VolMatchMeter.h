#pragma once

#include "core/AutoGain.h"

#include <array>
#include <cstdint>
#include <vector>

// Volume match: compares the gated, integrated K-weighted loudness of the input with that of the
// final output and only ever turns the output down to the input's loudness.
class VolMatchMeter
{
public:
    VolMatchMeter() = default;

    // Stores the rate, reserves the gate flags for twice the maximum block, designs the
    // K-weighting, then resets. Allocates.
    void prepare (double sampleRate, int maximumBlockLength);

    // Starts the measurement over: filter states, integrators, gate, correction; gain 1.
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const KWeightingFilter& getKWeighting() const noexcept { return kWeighting; }
    float getGain() const noexcept { return gain; }
    float getCorrectionDb() const noexcept { return correctionDb; }
    bool isGateOpen() const noexcept { return gateOpen; }
    double getElapsedSeconds() const noexcept { return elapsed; }
    size_t getGateFlagCapacity() const noexcept { return gateFlags.capacity(); }

private:
    double sampleRate = 48000.0;
    KWeightingFilter kWeighting;
    std::array<KWeightingFilter::State, 4> states{}; // side * 2 + channel (left, right)

    double inMs = 0.0, inGated = 0.0, outGated = 0.0, elapsed = 0.0, gateOpenTime = 0.0;
    bool gateOpen = false;
    float correctionDb = 0.0f; // never above 0
    float gain = 1.0f;

    std::vector<std::uint8_t> gateFlags; // 1 where the input sample passed the gate
};
