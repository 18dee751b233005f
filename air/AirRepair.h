#pragma once

#include "air/AirDeExciter.h"
#include "air/AirDeringer.h"
#include "air/AirDisplaySpectrum.h"
#include "air/AirExciter.h"
#include "air/AirFill.h"
#include "air/AirHighRepair.h"
#include "air/AirHumanize.h"
#include "air/AirRingTracker.h"
#include "air/AirSections.h"
#include "air/AirSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>

// Chain module AIR: high-frequency repair of the first two channels. In one pass it notches the
// ring (its depth and Q optionally following the band tracker), mixes in the fill and the
// exciter, applies the high repair, runs the de-ringer, the de-exciter and
// humanize, and offers the band, fill and removed-signal solos. While enabled the output is
// delayed by N + L + D samples (de-ringer frame, de-exciter lookahead, humanize base delay);
// while disabled the audio is untouched. A display spectrum of the input is kept either way.
// The caller hands over the whole settings record before every process call.
class AirRepair
{
public:
    AirRepair() = default;

    // Sizes and initialises every unit for the rate and block size, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears all signal state; settings are untouched.
    void reset() noexcept;

    void setSettings (const AirSettings& newSettings) noexcept { settings = newSettings; }
    const AirSettings& getSettings() const noexcept { return settings; }

    // Works only on blocks of at least two channels and 1..maximum-block samples; anything else
    // passes untouched. Allocates nothing.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Safe to read from another thread.
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getMaximumBlockSize() const noexcept { return maximumBlockSize; }

    // The input's smoothed spectrum in dB, bin k at k x rate / 4096 Hz; safe to read from another
    // thread.
    float getDisplayDb (int bin) const noexcept { return display.getDb (bin); }
    // Whether that spectrum is updated only while it is being read (see AirDisplaySpectrum).
    void setDisplayOnDemand (bool onDemand) noexcept { display.setOnDemand (onDemand); }
    int getDisplayUpdatesInARow() const noexcept { return display.getUpdatesInARow(); }

    // Dry-alignment delay L + D: round(0.005 * rate) + max(8, floor(0.006 * rate + 0.5)).
    int getAlignmentDelay() const noexcept { return alignmentDelayFor (getSampleRate()); }

    // The latency the module adds with the settings last handed to it (0 while disabled).
    int getLatency() const noexcept;

    // The most any settings can add: enabled, with the HD de-ringer frame.
    int getLargestLatency() const noexcept { return getAlignmentDelay() + AirDeringer::frameSizeFor (true); }

    static int alignmentDelayFor (double sampleRate) noexcept;

    const AirHumanize& getHumanize() const noexcept { return humanize; }
    // The de-ringer's display values (cut, ring frequency, fill) are safe to read from another thread.
    const AirDeringer& getDeringer() const noexcept { return deringer; }
    const AirExciter& getExciter() const noexcept { return exciter; }
    const AirRingTracker& getRingTracker() const noexcept { return ringTracker; }
    const AirFill& getFill() const noexcept { return fill; }
    const AirDeExciter& getDeExciter() const noexcept { return deExciter; }

    // The ring notch's sections: 0 carries the cut (or half of it), 1 the other half.
    const AirNotchSection& getRingNotch (int section) const noexcept
    {
        return notches[section == 0 ? ringNotchFirst : ringNotchSecond];
    }

    // The de-exciter's gain reduction in dB for the AIR page; safe to read from another thread.
    float getDeExciterMeterDb() const noexcept { return deExciter.getMeterDb(); }
    int getRemovedRingSize() const noexcept { return removedMonitor.getRingSize(); }

private:
    enum NotchSlot
    {
        ringNotchFirst,
        ringNotchSecond,
        shimmerNotch,
        numNotches
    };

    enum SectionSlot
    {
        exciterHighPass,
        ringProtectPeak,
        bandSoloBandPass,
        highShelf,
        smoothingLowPass1,
        smoothingLowPass2,
        removedHighPass,
        removedShimmerBandPass,
        numSections
    };

    struct MixGains
    {
        double dry = 1.0, wet = 1.0, exciter = 0.0, bandSolo = 0.0, main = 1.0, removed = 0.0;
    };

    // Smoothed once per block; the values at construction are those before the first block.
    struct FrameParameters
    {
        double ringProtectFreq = 10000.0, ringProtectQ = 6.0;
        double bandSoloFreq = 10000.0, bandSoloQ = 7.0;
        double shelfFreq = 8000.0, shelfGainDb = 0.0;
        double lowPassFreq = 20000.0, lowPassQ1 = 0.5, lowPassQ2 = 0.5;
        double removedHighPassFreq = 8000.0;
        double shimmerBandPassFreq = 16000.0, shimmerBandPassQ = 13.0;
    };

    void runBlockSteps (float* left, float* right, int numSamples) noexcept;
    void advanceFrameParameters (const FrameParameters& targets, int numSamples) noexcept;
    void designSections() noexcept;
    MixGains mixGainTargets() const noexcept;
    void processSamples (float* left, float* right, int numSamples) noexcept;

    std::atomic<double> sampleRate{ 48000.0 };
    std::int32_t maximumBlockSize = 512;
    AirSettings settings;

    AirRingTracker ringTracker;
    AirFill fill;
    AirDeringer deringer;
    AirDeExciter deExciter;
    AirHumanize humanize;
    AirRemovedMonitor removedMonitor;

    std::array<AirNotchSection, numNotches> notches{};
    std::array<AirBiquad, numSections> sections{};
    std::int32_t sectionCountdown = 0;

    AirExciter exciter;

    MixGains mixGains;
    MixGains mixTargets;
    double slowMixCoefficient = 0.0; // 20 ms: dry, wet, exciter
    double fastMixCoefficient = 0.0; // 15 ms: band solo, main, removed

    FrameParameters frame;
    bool firstBlock = true;
    // Whether the exciter, band-solo and removed-signal paths were heard in the last block.
    bool exciterHeard = true, bandSoloHeard = true, removedHeard = true;

    AirDisplaySpectrum display;
};
