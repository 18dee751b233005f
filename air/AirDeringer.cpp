#include "air/AirDeringer.h"

#include <algorithm>

void AirDeringer::prepare (double fs)
{
    sampleRate = fs;
    for (auto& ring : inRings)
        ring.assign ((size_t) frameSizeFor (true), 0.0f);
    midSide = false;
    configure (frameSizeFor (false));
}

void AirDeringer::configure (std::int32_t newFrameSize) noexcept
{
    frameSize = newFrameSize;
    for (auto& ring : inRings)
        std::fill (ring.begin(), ring.end(), 0.0f);
}

void AirDeringer::setSettings (const AirDeringerSettings& settings) noexcept
{
    const auto wanted = frameSizeFor (settings.hd);
    if (wanted != frameSize)
        configure (wanted);

    if (settings.ms != midSide)
    {
        midSide = settings.ms;
        reset();
    }
}

void AirDeringer::reset() noexcept
{
    for (auto& ring : inRings)
        std::fill (ring.begin(), ring.end(), 0.0f);
}
