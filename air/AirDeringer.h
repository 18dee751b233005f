#pragma once

#include "air/AirSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The AIR module's short-time spectral stage, seen from the module: settings once per block,
// a reset, and a per-sample ring whose output is the input delayed by exactly its frame size N
// (2048, or 4096 with HD). Until its spectral repair joins, the ring passes the delayed input
// on unchanged, so the module's timing and alignment are already those of the finished stage.
class AirDeringer
{
public:
    // Sizes the rings for the largest frame, so a change of HD on the audio thread reuses them.
    // Allocates.
    void prepare (double sampleRate);

    // Once per enabled block: a new frame size reconfigures (and empties) the rings; a new
    // mid/side mode resets.
    void setSettings (const AirDeringerSettings& settings) noexcept;

    void reset() noexcept;

    // Writes the pair at the ring position and takes out the pair written N samples earlier.
    void processSample (float& left, float& right) noexcept
    {
        const auto index = (size_t) (counter & (std::uint64_t) (frameSize - 1));
        const float delayedLeft = inRings[0][index];
        const float delayedRight = inRings[1][index];
        inRings[0][index] = left;
        inRings[1][index] = right;
        left = delayedLeft;
        right = delayedRight;
        ++counter;
    }

    // N: the frame latency the module and the processor count.
    std::int32_t getFrameSize() const noexcept { return frameSize; }

    static constexpr std::int32_t frameSizeFor (bool hd) noexcept { return hd ? 4096 : 2048; }

private:
    void configure (std::int32_t newFrameSize) noexcept;

    double sampleRate = 48000.0;
    std::int32_t frameSize = 2048;
    bool midSide = false;
    std::vector<float> inRings[2];
    std::uint64_t counter = 0;
};
