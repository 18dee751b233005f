#pragma once

#include "dsp/KWeightingFilter.h"
#include "modules/maximizer/CleanLimiter.h"
#include "modules/maximizer/DirtClipper.h"
#include "modules/maximizer/FiveBandPeakTrim.h"
#include "modules/maximizer/SoftLimiter.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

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

// The last stage that shapes the sound: a gated BS.1770 loudness measurement steers a drive
// gain towards the target loudness (trimmed by the measured output error), an optional
// five-band peak trim, the CLEAN or PUNCH limiter, the DIRT clipper, and a listen-only
// loudness match that plays the output at the input's loudness.
class Maximizer
{
public:
    static constexpr int numLearned = 6;
    static constexpr int numBands = FiveBandPeakTrim::numBands;
    using Learned = std::array<float, numLearned>;

    // Where each learned value sits in "maxLearned".
    enum LearnedIndex
    {
        learnedInputLufs,
        learnedOutput3sLufs,
        learnedOutput8sLufs,
        learnedDriveDb,
        learnedTrimDb,
        learnedMatchDb
    };

    Maximizer();

    // Crossovers, lookaheads, limiters, DIRT filters and K-weighting for the rate. Allocates.
    void prepare (double sampleRate, int maxBlockSize);

    // Clears filters, rings, envelopes, meters and limiters. A valid measurement is kept and
    // makes a warm start (trim and match adapt at once); otherwise a cold start from nothing.
    void reset();

    void setSettings (const MaximizerSettings& newSettings) noexcept { settings = newSettings; }
    const MaximizerSettings& getSettings() const noexcept { return settings; }

    // Adopts pending learned values first; then, when enabled and prepared, processes the first
    // one or two channels in place (a mono block as left = right, writing only the left).
    void process (juce::AudioBuffer<float>& buffer);

    // Latency terms.
    int getLimiterLookahead() const noexcept { return limiter.getLookahead(); }
    int getOwnLookahead() const noexcept { return clean.getLatency(); }
    int getFirLength() const noexcept { return dirt.getPreFilterLength(); }
    int getBandLimiterLookahead() const noexcept { return bandTrim.getLookahead(); }
    int getCleanLookahead() const noexcept { return clean.getLookahead(); }

    // The delay the current settings add while enabled.
    int getCurrentLatency() const noexcept;

    // The most any settings can add: DIRT, the slower of the two limiters and the band limiter.
    int getLargestLatency() const noexcept;

    // The six learned values: input loudness, output loudness over 3 s and over 8 s (LUFS),
    // drive, trim and match (dB). A restored set that is still waiting counts as learned, so
    // saving before the next processed block does not lose it.
    Learned getLearned() const noexcept;
    bool hasLearned() const noexcept;

    // From the state restore: adopted at the start of the next process call. A set holding a
    // non-finite value or a loudness no measurement gives (input outside −70..+100 LUFS,
    // output outside −121..+100 LUFS) is ignored; the gains are clamped (drive −12..+18 dB and, when
    // adopted, to the drive limit; trim −3..+9 dB, match −80..0 dB).
    void setPendingLearned (const Learned& values) noexcept;

    float getMeterDriveDb() const noexcept { return meterDriveDb.load (std::memory_order_relaxed); }
    float getMeterLimitDb() const noexcept { return meterLimitDb.load (std::memory_order_relaxed); }
    float getMeterLufs() const noexcept { return meterLufs.load (std::memory_order_relaxed); }
    float getMeterPeakDbtp() const noexcept { return meterPeakDbtp.load (std::memory_order_relaxed); }
    float getMeterBandTrimDb (int band) const noexcept
    {
        return meterBandTrimDb[(size_t) juce::jlimit (0, numBands - 1, band)].load (std::memory_order_relaxed);
    }
    bool isMeasurementValid() const noexcept { return measurementValid; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The loudness state, for tests and meters: LUFS of the smoothed powers, the current drive,
    // trim and match, seconds since the last reset.
    double getInputLufs() const noexcept { return powerToLufs (inputPower); }
    double getShortTermLufs() const noexcept { return powerToLufs (shortTermPower); }
    double getOutputLufs3s() const noexcept { return powerToLufs (outputPower3); }
    double getOutputLufs8s() const noexcept { return powerToLufs (outputPower8); }
    float getDriveDb() const noexcept { return drive; }
    float getTrimDb() const noexcept { return trim; }
    float getMatchDb() const noexcept { return match; }
    double getElapsedSeconds() const noexcept { return elapsed; }
    const KWeightingFilter& getKWeighting() const noexcept { return kWeighting; }

    static int cleanLookaheadFor (double sampleRate) noexcept { return CleanLimiter::lookaheadFor (sampleRate); }
    static int firLengthFor (double sampleRate) noexcept { return 2 * DirtClipper::halfLengthFor (sampleRate) + 1; }

    static double powerToLufs (double power) noexcept;
    static double lufsToPower (double lufs) noexcept;

private:
    struct BlockPlan;

    void adoptPendingLearned() noexcept;
    void exportLearned() noexcept;
    BlockPlan planBlock (int numSamples) noexcept;
    void startStagesThatDidNotRun (const BlockPlan& plan) noexcept;

    MaximizerSettings settings;
    double sampleRate = 48000.0;
    bool prepared = false;

    FiveBandPeakTrim bandTrim;
    CleanLimiter clean;
    SoftLimiter limiter;
    DirtClipper dirt;

    // Which stages ran in the last processed block, so one switched on again starts from
    // silence instead of replaying what it held.
    bool punchRanLastBlock = false;
    bool cleanRanLastBlock = false;
    bool dirtRanLastBlock = false;

    // Loudness.
    KWeightingFilter kWeighting;
    std::array<KWeightingFilter::State, 2> inputWeighting{}, outputWeighting{};
    std::vector<KWeightingFilter::Pair> inputWeighted; // a block's K-weighted stereo input (sized in prepare)
    double shortTermPower = 0.0;
    double inputPower = 0.0;
    double outputPower3 = 0.0;
    double outputPower8 = 0.0;
    double elapsed = 0.0;
    double firstGatedTime = 0.0;
    bool measurementValid = false;
    bool warmStart = false;
    float drive = 0.0f;
    float trim = 0.0f;
    float match = 0.0f;
    float driveGain = 1.0f;
    float matchGain = 1.0f;

    std::array<std::atomic<float>, numLearned> exported;
    std::atomic<bool> exportReady{ false };
    std::array<std::atomic<float>, numLearned> imported;
    std::atomic<bool> importPending{ false };

    std::atomic<float> meterDriveDb{ 0.0f };
    std::atomic<float> meterLimitDb{ 0.0f };
    std::atomic<float> meterLufs{ -70.0f };
    std::atomic<float> meterPeakDbtp{ -70.0f };
    std::array<std::atomic<float>, numBands> meterBandTrimDb;
};
