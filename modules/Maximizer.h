#pragma once

#include "modules/CrossoverBank.h"
#include "modules/PlaceholderDelay.h"
#include "modules/SoftLimiter.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Per-block settings of the maximizer.
struct MaximizerSettings
{
    bool enabled = false;
    float targetLufs = -9.0f;
    float ceilingDbtp = -1.0f;
    float releaseMs = 80.0f;
    float driveLimitDb = 12.0f;
    float multiband = 0.5f;                                        // maxMultiband / 100
    std::array<float, 5> bandTrim{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }; // maxBand0..4 / 100
    bool loudnessMatch = false;
    bool punch = true;           // maxMode PUNCH, else CLEAN
    bool dirtOn = false;         // maxDirt >= 0
    float dirt = -6.0f;          // DIRT threshold dB, -max(maxDirt, 0)
    bool multibandPunch = false; // maxMbMode PUNCH
};

// The last stage that shapes the sound: drive towards a loudness target, an optional
// five-band peak trim, a CLEAN or PUNCH limiter, the DIRT clipper and loudness match.
class Maximizer
{
public:
    static constexpr int numLearned = 6;
    static constexpr int numBands = 5;
    using Learned = std::array<float, numLearned>;

    Maximizer();

    // Crossovers, lookaheads, limiters and the delay for the largest latency. Allocates.
    void prepare (double sampleRate, int maxBlockSize);

    // Clears filters, rings, envelopes, meters and limiters; keeps a valid measurement.
    void reset();

    void setSettings (const MaximizerSettings& newSettings) noexcept { settings = newSettings; }
    const MaximizerSettings& getSettings() const noexcept { return settings; }

    // Adopts pending learned values first; then, when enabled, processes the first one or two
    // channels in place.
    void process (juce::AudioBuffer<float>& buffer);

    // Latency terms.
    int getLimiterLookahead() const noexcept { return limiter.getLookahead(); }
    int getOwnLookahead() const noexcept { return cleanLookahead + 4; }
    int getFirLength() const noexcept { return firLength; }
    int getBandLimiterLookahead() const noexcept { return bandLimiters[0].getLookahead(); }
    int getCleanLookahead() const noexcept { return cleanLookahead; }

    // The delay the current settings add while enabled.
    int getCurrentLatency() const noexcept;

    // The six learned values: input loudness, output loudness over 3 s and over 8 s (LUFS),
    // drive, trim and match (dB). A restored set that is still waiting counts as learned, so
    // saving before the next processed block does not lose it.
    Learned getLearned() const noexcept;
    bool hasLearned() const noexcept;

    // From the state restore: adopted at the start of the next process call.
    void setPendingLearned (const Learned& values) noexcept;

    float getMeterDriveDb() const noexcept { return meterDriveDb; }
    float getMeterLimitDb() const noexcept { return meterLimitDb; }
    float getMeterLufs() const noexcept { return meterLufs; }
    float getMeterPeakDbtp() const noexcept { return meterPeakDbtp; }
    float getMeterBandTrimDb (int band) const noexcept
    {
        return meterBandTrimDb[(size_t) juce::jlimit (0, numBands - 1, band)];
    }
    bool isMeasurementValid() const noexcept { return measurementValid; }
    double getSampleRate() const noexcept { return sampleRate; }

    static int cleanLookaheadFor (double sampleRate) noexcept;
    static int firLengthFor (double sampleRate) noexcept;

private:
    void adoptPendingLearned() noexcept;
    void exportLearned() noexcept;

    MaximizerSettings settings;
    double sampleRate = 48000.0;
    SoftLimiter limiter;
    std::array<SoftLimiter, numBands> bandLimiters;
    CrossoverBank trimCrossovers;
    int cleanLookahead = 72;
    int cleanRingSize = 77;
    int cleanDelay = 76;
    int firLength = 129;

    // Loudness state, in the learned values' units.
    bool measurementValid = false;
    bool warmStart = false;
    float inputLufs = 0.0f;
    float output3Lufs = 0.0f;
    float output8Lufs = 0.0f;
    float driveDb = 0.0f;
    float trimDb = 0.0f;
    float matchDb = 0.0f;

    std::array<std::atomic<float>, numLearned> exported;
    std::atomic<bool> exportReady{ false };
    std::array<std::atomic<float>, numLearned> imported;
    std::atomic<bool> importPending{ false };

    float meterDriveDb = 0.0f;
    float meterLimitDb = 0.0f;
    float meterLufs = -70.0f;
    float meterPeakDbtp = -70.0f;
    std::array<float, numBands> meterBandTrimDb{};

    PlaceholderDelay latencyDelay;
};
