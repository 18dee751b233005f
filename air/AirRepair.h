#pragma once

#include "air/AirSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Chain module AIR: high-frequency repair of the first two channels. The caller hands over the
// whole settings record before every process call; enabled and the de-ringer's HD switch decide
// the module's latency.
//
// Until the repair stages are built, an enabled module only delays the first two channels by its
// full latency (dry alignment plus the de-ringer frame), so the latency bookkeeping around it can
// be exercised; the audio is otherwise unchanged.
class AirRepair
{
public:
    AirRepair() = default;

    // Stores rate and maximum block, sizes the per-channel dry-alignment delays, then resets.
    // Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears all signal state; settings are untouched.
    void reset() noexcept;

    void setSettings (const AirSettings& newSettings) noexcept { settings = newSettings; }
    const AirSettings& getSettings() const noexcept { return settings; }

    // Works only on blocks of at least two channels and 1..maximum-block samples.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    // Dry-alignment delay: round(0.005 * rate) + max(8, floor(0.006 * rate + 0.5)).
    int getAlignmentDelay() const noexcept { return alignmentDelayFor (sampleRate); }

    // The latency the module adds with the settings last handed to it (0 while disabled).
    int getLatency() const noexcept;

    static int alignmentDelayFor (double sampleRate) noexcept;

private:
    double sampleRate = 48000.0;
    int maximumBlockSize = 512;
    AirSettings settings;

    std::array<std::vector<float>, 2> dryAlignment;
    int writeIndex = 0;
};
