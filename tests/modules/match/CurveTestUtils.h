#pragma once

#include "modules/match/LogFreqCurve.h"

#include <cstddef>

namespace curvetest
{
// A grid curve whose value at each point is level (the point's frequency in Hz).
template <typename Level>
LogFreqCurve curveOf (Level level, int points = LogFreqGrid::points)
{
    LogFreqCurve c ((std::size_t) points);
    for (int i = 0; i < points; ++i)
        c[(std::size_t) i] = (float) level ((double) LogFreqGrid::frequencyHz (i));
    return c;
}

// The plain mean of the points from lowHz to highHz.
inline double meanOver (const LogFreqCurve& c, double lowHz, double highHz)
{
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < c.size(); ++i)
    {
        const float f = LogFreqGrid::frequencyHz ((int) i);
        if (f >= lowHz && f <= highHz)
        {
            sum += c[i];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}
} // namespace curvetest
