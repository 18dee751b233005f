#include "air/AirDeExciter.h"

#include <algorithm>
#include <cmath>

std::int32_t AirDeExciter::lookaheadFor (double fs) noexcept { return (std::int32_t) std::lround (0.005 * fs); }

void AirDeExciter::prepare (double fs)
{
    sampleRate = fs;
    lookahead = lookaheadFor (fs);
    for (auto& line : lines)
        line.assign ((size_t) std::max (1, lookahead), 0.0f);
    midSide = false;
    reset();
}

void AirDeExciter::setSettings (const AirSettings& settings) noexcept
{
    if (settings.dxMs != midSide)
    {
        midSide = settings.dxMs;
        reset();
    }
}

void AirDeExciter::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    lookaheadIndex = 0;
}
