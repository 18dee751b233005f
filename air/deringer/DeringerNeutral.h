#pragma once

#include "air/deringer/DeringerCommon.h"
#include "air/deringer/DeringerLayout.h"

#include <array>
#include <vector>

// Neutral and resynth on ten third-octave bands from 2 to 16 kHz, measured against 500..2000 Hz.
// Neutral turns a band down by part of its long-term excess over a natural tilt (-5 dB per octave
// above 200 Hz, 2 dB of margin) and by any sudden jump above its own long-term level; resynth
// replaces part of a jumping band's 5..14 kHz bins with random-phase noise of the same local power.
// The long-term levels learn over about 10 s, stop learning in passages 45 dB under the recent
// peak, and outlive a reset.
class DeringerNeutral
{
public:
    static constexpr auto bands = (std::size_t) DeringerLayout::neutralBandCount;

    // Allocates; builds the tilt reference and starts the long-term levels on it.
    void prepare();
    // Band positions for the new bin width; the per-bin gains to 1, the active flag cleared.
    void configure (const DeringerLayout& layout) noexcept;
    // Clears band powers, smoothed gains and amounts and the active flag; keeps the long-term
    // levels and the peak hold.
    void reset() noexcept;

    static bool isOn (const DeringerSettings& s) noexcept { return s.enabled && (s.neutral > 0.0 || s.resynth > 0.0); }

    // Once per frame after the forward transform, from both channels.
    void measure (const DeringerFrame& frame) noexcept;
    // Set while some band still turns down or resynthesises.
    bool isActive() const noexcept { return active; }

    void drawResynthPhases (const DeringerFrame& frame, DeringerRandom& random) noexcept;
    void apply (std::int32_t channel, DeringerFrame& frame) noexcept;

    // The reference tilt of each band in dB relative to 500..2000 Hz.
    static std::array<double, bands> tiltReference() noexcept;

    float longTermLevel (std::size_t band) const noexcept { return longTerm[band]; }
    float gainDb (std::size_t band) const noexcept { return gain[band]; }
    float resynthAmount (std::size_t band) const noexcept { return resynthSmoothed[band]; }
    float binGain (std::int32_t bin) const noexcept { return neutralGain[(size_t) bin]; }

private:
    double interpolate (const std::array<float, bands>& perBand, double position) const noexcept;

    std::array<float, bands> tilt{};
    std::array<double, bands> bandPower{};
    std::array<float, bands> longTerm{}, gain{}, resynthSmoothed{};
    double referencePower = 0.0;
    double peakHold = -200.0;
    bool active = false;

    std::vector<float> bandPosition, neutralGain, resynthPerBin;
    PhaseTable phases;
    PrefixSums power;
};
