#pragma once

#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerLayout.h"

#include <vector>

// Top fill: per third octave, gives back the energy that the ring cut took and its floor fill
// did not return, as random-phase noise spread over the band's bins at their floor level, so that
// de-ringing does not dull the top. A band never gets more than (10^0.3 - 1), about 0.995, times
// its target energy.
class DeringerTopFill
{
public:
    // Sizes the band accounts for the rate. Allocates.
    void prepare (double sampleRate);
    // The third-octave band of every bin for the new bin width; both figures to 0.
    void configure (const DeringerLayout& layout) noexcept;
    void clearFigures() noexcept { figures[0] = figures[1] = 0.0; }

    static bool isActive (const DeringerFrame& frame) noexcept
    {
        return frame.settings.enabled && frame.settings.topFill > 0.0 && frame.ring.first < frame.ring.last;
    }

    // Linked mode: one rotation per bin of the ring range, shared by both channels.
    void drawPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept;

    // Clears the band sums for a channel; the ring cut then adds to them through tally().
    void beginChannel() noexcept;
    const TopFillTally* tally() const noexcept { return &account; }

    // Gives the channel its missing energy; `reference` is its floor in dB per bin.
    void balance (std::int32_t channel, DeringerFrame& frame, const float* reference, DeringerRandom& random) noexcept;

    // The fill each channel got in its last frame, in dB over its ring range's energy.
    double figure (std::int32_t channel) const noexcept { return figures[channel]; }
    std::int32_t bandCount() const noexcept { return (std::int32_t) removed.size(); }
    std::int32_t bandOf (std::int32_t bin) const noexcept { return bandOfBin[(size_t) bin]; }
    double bandTarget (std::int32_t band) const noexcept { return target[(size_t) band]; }

private:
    std::vector<std::int32_t> bandOfBin;
    std::vector<double> removed, returned, target, ratio;
    std::vector<float> targetPower;
    PhaseTable phases;
    TopFillTally account;
    double figures[2] = { 0.0, 0.0 };
};
