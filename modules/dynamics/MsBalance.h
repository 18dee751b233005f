#pragma once

#include "dsp/DesignFade.h"
#include "dsp/KickDetector.h"
#include "modules/dynamics/CrossoverBank.h"
#include "modules/reverb/GlueReverb.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Per-block settings of M/S.
struct MsBalanceSettings
{
    bool enabled = false;
    std::array<float, 4> crossoverHz{ 120.0f, 500.0f, 2000.0f, 8000.0f };
    std::array<float, 5> correction{}; // side gain per band, dB (target − learned, scaled and clamped)
    std::array<float, 5> pump{};       // pump depth per band, dB
    float kickThresholdDb = -18.0f;
    float kickDetectHz = 100.0f;
    float kickLowCutHz = 20.0f;
    float pumpAttack = 5.0f;                                                    // ms
    std::array<float, 5> pumpRelease{ 150.0f, 150.0f, 150.0f, 150.0f, 150.0f }; // ms
    std::array<bool, 5> solo{};
    std::array<bool, 5> bypass{};
    float widthLimit = 1.0f;                                                  // dB; the limiter works only below 0.5
    std::array<float, 5> verbLevel{ -40.0f, -40.0f, -40.0f, -40.0f, -40.0f }; // send, dB
    float verbTime = 1.6f;
    float verbSpread = 1.0f; // msVerbSpread / 100
    float verbFlangerAmount = 0.0f;
    float verbPhaserAmount = 0.0f;
    int flangerBars = 2;
    int phaserBars = 2;
    float flangerSweep = 50.0f;
    float phaserSweep = 50.0f;
};

// M/S: per-band side-to-mid correction with a kick-synchronised pump, per-band reverb sends
// and an overall width limiter. Works on stereo blocks only.
class MsBalance
{
public:
    static constexpr int numBands = 5;

    MsBalance();

    // Prepares the four crossover sets, the analysis high-passes, the pump detector and the
    // reverb, sizes the wet buffer for the block size, then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears filters, pump, analysis, limiter and reverb state; the learn accumulators are kept.
    void reset();

    void setSettings (const MsBalanceSettings& newSettings) noexcept { settings = newSettings; }
    const MsBalanceSettings& getSettings() const noexcept { return settings; }

    // Forwarded to the reverb's sweep.
    void setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                       int timeSigDenominator) noexcept;

    // Stereo blocks of 1..maxBlockSize samples only; processes in place. While disabled the
    // block is not written; kick tracking, analysis and learning go on while the analysis runs
    // (see setAnalysisOnDemand), and otherwise nothing runs at all. Kick tracking that starts
    // again starts from silence.
    void process (juce::AudioBuffer<float>& buffer, bool learning);

    // Whether a disabled block would run nothing: the analysis waits on demand and neither LEARN
    // nor a reader wants it. Such a block may call skipWhileOff instead of building settings.
    bool idleWhileOff (bool learning) const noexcept
    {
        return analysisOnDemand && !learning && analysisHoldSamples <= 0
               && !sideLevelsRead.load (std::memory_order_relaxed);
    }

    // A disabled block that runs nothing (the same as process with the module off while
    // idleWhileOff holds): the meters read as off.
    void skipWhileOff (const juce::AudioBuffer<float>& buffer) noexcept;

    // The LEARN start zeroes the accumulators.
    void clearLearnAccumulators() noexcept;

    // The M/S learn: each band's side-to-mid energy ratio in dB over the loud blocks heard
    // while learning; false (and nothing written) with fewer than 50 such blocks.
    bool learnBandRatios (std::array<float, numBands>& ratiosOut) const noexcept;

    // A read also keeps the band analysis running for the next second when it runs on demand.
    float getSideLevelDb (int band) const noexcept
    {
        sideLevelsRead.store (true, std::memory_order_relaxed);
        return bandRatioDb[clampBand (band)].load();
    }
    // On demand, the band analysis behind the side levels and LEARN (it never reaches the audio)
    // runs only while LEARN captures or within a second of a side-level read; otherwise in
    // every block. Analysis that starts again starts from silence.
    void setAnalysisOnDemand (bool onDemand) noexcept { analysisOnDemand = onDemand; }
    float getAppliedCorrectionDb (int band) const noexcept { return appliedSideGainDb[clampBand (band)].load(); }
    float getKickLevel() const noexcept { return pumpLevel.load(); }
    float getWidthLimitDb() const noexcept { return widthLimitGrDb.load(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getHoldSamples() const noexcept { return holdSamples; }
    float getAnalysisCoeff() const noexcept { return analysisCoeff; }
    int getWetCapacity() const noexcept { return wet.getNumSamples(); }
    const GlueReverb& getReverb() const noexcept { return reverb; }
    float getPumpGate() const noexcept { return gate; }
    int getLearnBlocks() const noexcept { return learnBlocks; }

    // How long the pump gate stays open after a kick, in seconds, for the longest stored kick
    // interval (in samples; 0 when none is stored).
    static double gateSeconds (int longestIntervalSamples, double sampleRate) noexcept;

private:
    static size_t clampBand (int band) noexcept { return (size_t) juce::jlimit (0, numBands - 1, band); }
    static constexpr int samplesSinceKickLimit = (1 << 30) - 1;

    using Filter = juce::dsp::IIR::Filter<float>;
    using Bands = std::array<float, numBands>;

    void designCrossovers (const std::array<float, 4>& hz);
    void runReverb (juce::AudioBuffer<float>& buffer, int numSamples);
    void trackKick (float mid) noexcept;
    void resetKickTracking() noexcept;
    void resetAfterSwitchOn() noexcept;
    bool acceptsBlock (const juce::AudioBuffer<float>& buffer) const noexcept;
    void goIdle() noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    bool prepared = false;
    MsBalanceSettings settings;

    CrossoverBank sideSplit;
    CrossoverBank midSplit;
    CrossoverBank analysisSplit;
    CrossoverBank reverbSplit;
    // The side, mid and reverb splits that moved crossovers fade out of (see DesignFade).
    CrossoverBank fadingSideSplit;
    CrossoverBank fadingMidSplit;
    CrossoverBank fadingReverbSplit;
    DesignFade crossoverFade;
    bool splitsRan = false; // the side and mid splits since their last reset
    void fadeSplits (float s, float m, float wetLeftSample, float wetRightSample, Bands& sideBands, Bands& midBands,
                     Bands& wetLeftBands, Bands& wetRightBands) noexcept;
    std::array<Filter, 2> analysisHighPass; // mid, side

    KickDetector kickDetector;
    int holdSamples = 1920;
    int holdCounter = 0;
    bool kickHit = false;
    int samplesSinceKick = samplesSinceKickLimit;
    std::array<int, 8> kickIntervals{};
    int kickIntervalIndex = 0;
    float gate = 0.0f;
    Bands pumpEnv{};

    float analysisCoeff = 0.01f;

    // The per-sample steps of the pump times, kept while the times and the rate stay; the rate's
    // own fixed steps are set in prepare.
    struct PumpSteps
    {
        float attackMs = -1.0f;
        Bands releaseMs{};
        float attack = 0.0f;
        Bands release{};
    } pumpSteps;
    float powerSmoothing = 0.0f, limitAttack = 0.0f, limitRelease = 0.0f, sendSmoothing = 0.0f;
    void updatePumpSteps() noexcept;

    Bands midBandPower{};
    Bands sideBandPower{};

    GlueReverb reverb;
    juce::AudioBuffer<float> wet;
    bool verbActive = false;
    Bands verbSendSmoothed{};

    float sideOutPower = 0.0f;
    float midOutPower = 0.0f;
    float limitGainDb = 0.0f;

    std::array<std::atomic<float>, numBands> bandRatioDb;
    mutable std::atomic<bool> sideLevelsRead{ false };
    bool analysisOnDemand = false;
    bool analysedLastBlock = true;
    bool trackedLastBlock = true;
    bool enabledLastBlock = false;
    int analysisHoldSamples = 0;
    std::array<std::atomic<float>, numBands> appliedSideGainDb;
    std::atomic<float> pumpLevel{ 0.0f };
    std::atomic<float> widthLimitGrDb{ 0.0f };

    std::array<double, numBands> midEnergy{};
    std::array<double, numBands> sideEnergy{};
    int learnBlocks = 0;
};
