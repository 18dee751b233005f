#pragma once

#include "modules/learn/LearnHistory.h"

#include <array>
#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// Per-block settings of GLUE (NY fills one for its compressor core too).
struct GlueSettings
{
    bool enabled = false;
    float thresholdDb = -18.0f;
    float ratio = 2.0f;
    float attackMs = 10.0f;
    float releaseMs = 300.0f;
    bool autoRelease = true;
    float scHpfHz = 60.0f; // side-chain high-pass; 20.5 Hz or less turns it off
    float makeupDb = 0.0f;
    float mix = 1.0f; // glueMix / 100
};

// Second-order Butterworth high-pass {b0, b1, b2, a0 = 1, a1, a2} at clamp(hz, 10, 1000) Hz
// (kept below Nyquist at very low rates): GLUE's side-chain filter and NY's low cut.
std::array<float, 6> glueHighPassCoefficients (double sampleRate, float hz) noexcept;

// GLUE: a feed-forward bus compressor with a soft knee and an optional program-dependent
// release. While LEARN runs it records a level history for the threshold search.
class GlueComp
{
public:
    GlueComp();

    // Designs the 60 Hz side-chain high-pass, the 3 ms detector smoothing and sizes the
    // learn history (35 s at one value per 32 samples), then resets. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears filter and envelope state and the gain-reduction meter; the history is kept.
    void reset();

    void setSettings (const GlueSettings& newSettings) noexcept { settings = newSettings; }
    const GlueSettings& getSettings() const noexcept { return settings; }

    // Works when enabled or learning; otherwise the meter drops to 0 and the block passes.
    void process (juce::AudioBuffer<float>& buffer, bool learning);
    void process (float* const* channels, int numChannels, int numSamples, bool learning);

    // The LEARN start empties the history.
    void clearLearnHistory() noexcept { history.clear(); }

    // The threshold (dB) at which the recorded levels, run through a compressor with the
    // ratio, attack, release and auto release of the given settings at one value per 32
    // samples, get the target mean gain reduction; false and nothing written without at
    // least 200 entries above -60 dB. Message thread, after the capture has stopped.
    bool learnThreshold (float targetGrDb, const GlueSettings& simulation, float& thresholdOut) const;

    // The mean gain reduction (dB, 0 or above) of the loud recorded levels at a threshold,
    // simulated as learnThreshold does.
    float simulatedGainReductionDb (float thresholdDb, const GlueSettings& simulation) const;

    // The largest gain reduction of the last block, dB (0 or above).
    float getGainReductionDb() const noexcept { return grMeterDb.load(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getDetectorCoeff() const noexcept { return detectorCoeff; }
    int getLearnHistoryCapacity() const noexcept { return history.capacity(); }
    int getLearnHistoryLength() const noexcept { return history.size(); }
    float getLearnHistoryEntry (int index) const noexcept { return history[index]; }

private:
    // The sidechain high-pass's two state values per channel: the framework's second-order
    // filter step, run inline and for both channels at once in stereo.
    struct SidechainState
    {
        float s0 = 0.0f, s1 = 0.0f;
    };

    // Level detector and gain smoothing, shared by the block path and the learn simulation.
    struct Envelopes
    {
        float gainDb = 0.0f;
        float fastEnvDb = 0.0f;
        float slowEnvDb = 0.0f;
    };
    struct Timing
    {
        float attack, release, fastRelease, slowAttack, slowRelease;
    };
    static Timing timingFor (const GlueSettings& s, double rate) noexcept;
    static float staticGainDb (float levelDb, float thresholdDb, float ratio) noexcept;
    static void follow (Envelopes& env, float targetDb, bool autoRelease, const Timing& t) noexcept;

    void updateSidechain();

    double sampleRate = 44100.0;
    int channels = 2;
    GlueSettings settings;
    juce::dsp::IIR::Coefficients<float>::Ptr sidechainCoefficients;
    std::vector<SidechainState> sidechainStates;
    float lastSidechainHz = -1.0f;
    float detectorCoeff = 0.01f;
    float meanSquare = 0.0f;
    Envelopes envelopes;
    std::atomic<float> grMeterDb{ 0.0f };
    LearnHistory<float> history;
    bool prepared = false;
};
