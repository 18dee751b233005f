#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

// Per-block settings of SWEEP (and of the sweep inside every VERB).
struct SweepSettings
{
    bool enabled = false;
    bool flangerOn = true;
    bool phaserOn = true;
    float flangerMix = 50.0f;   // %
    float flangerSweep = 50.0f; // %
    int flangerBars = 2;        // division index 0..7
    float phaserMix = 50.0f;
    float phaserSweep = 50.0f;
    int phaserBars = 2;
};

// Cycle length in beats of a division, for the index clamped to 0..7.
double sweepDivisionBeats (int index, double beatsPerBar) noexcept;

// The phaser's second corner as a multiple of its first, for a first corner of hz.
double phaserCornerRatio (double hz) noexcept;

// A fixed 48 kHz filter table resampled to the rate: count entries of which the filter starts
// at entry start, giving ceil((count − start) × rate / 48000) taps.
std::vector<float> resampleToneTable (const float* table, int count, int start, double sampleRate);

// SWEEP: a tempo-synced flanger into a phaser whose LFOs follow the host's song position.
class SweepEngine
{
public:
    static constexpr int subBlockLength = 16;
    static constexpr int kernelRows = 513;
    static constexpr int kernelTaps = 12;

    SweepEngine() = default;

    // Builds the tone filters, the high-pass pair and the interpolation kernel, sizes every
    // channel's rings and delay buffer, then resets. Allocates.
    void prepare (double sampleRate, int numChannels);

    // Clears delay buffers, filters and LFO state, and restarts the internal song position.
    void reset();

    // Clears the delay buffers and filters only: the internal song position keeps counting.
    void clearHeldAudio() noexcept;

    // A flanger or phaser that comes back on (with the engine) clears what it held when it went
    // off, so it never replays audio from before.
    void setSettings (const SweepSettings& newSettings) noexcept;
    const SweepSettings& getSettings() const noexcept { return settings; }

    // Playing means playing with a valid position; tempo is taken only above 1 bpm, the bar
    // length only when numerator and denominator are positive.
    void setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm, int timeSigNumerator,
                       int timeSigDenominator) noexcept;

    // Works only when enabled, with channels and samples, and the flanger or the phaser on;
    // the song position advances in every call.
    void process (juce::AudioBuffer<float>& buffer);
    void process (float* const* channels, int numChannels, int numSamples);

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    double getTempo() const noexcept { return tempo; }
    double getBeatsPerBar() const noexcept { return beatsPerBar; }
    bool isPlaying() const noexcept { return playing; }
    double getSongPosition() const noexcept { return internalPosition; }
    int getFlangerBufferLength() const noexcept { return flangerBufferLength; }
    const std::vector<float>& getFlangerTone() const noexcept { return flangerTone; }
    const std::vector<float>& getPhaserTone() const noexcept { return phaserTone; }
    const float* getKernelRow (int row) const noexcept
    {
        return kernel.data() + (size_t) juce::jlimit (0, kernelRows - 1, row) * kernelTaps;
    }

    // The LFO state of the last sub-block that ran: phases in table entries (0..200), the
    // flanger's read delay in samples and the phaser's first corner in hertz.
    double getFlangerPhase() const noexcept { return lastFlangerPhase; }
    double getPhaserPhase() const noexcept { return lastPhaserPhase; }
    double getFlangerDelaySamples() const noexcept { return lastDelaySamples; }
    double getPhaserCornerHz() const noexcept { return lastPhaserCornerHz; }

private:
    // Per channel: the two tone-filter rings (each written twice so the taps read one
    // contiguous run), the flanger's delay buffer and the filter states.
    struct ChannelState
    {
        std::vector<float> flangerToneRing, phaserToneRing, delayBuffer;
        int flangerToneIndex = 0, phaserToneIndex = 0, delayWrite = 0;
        float highPassIn1 = 0, highPassOut1 = 0, highPassIn2 = 0, highPassOut2 = 0;
        float svf1State1 = 0, svf1State2 = 0, svf2State1 = 0, svf2State2 = 0;
        std::array<float, 6> allPassState{};
    };

    // Coefficients that the LFOs set once per sub-block.
    struct SubBlockCoefficients
    {
        int delayWhole = 5;
        const float* kernelRow = nullptr;
        float svfGain1 = 0, svfGain2 = 0;
        float allPass1 = 0, allPass2 = 0;
    };

    static void clearChannel (ChannelState& state) noexcept;
    static void clearFlanger (ChannelState& state) noexcept;
    static void clearPhaser (ChannelState& state) noexcept;
    SubBlockCoefficients lfoCoefficients (double position, double flangerCycle, double phaserCycle, double flangerDepth,
                                          double phaserDepth) noexcept;
    void processChannel (ChannelState& state, float* data, int numSamples, const SubBlockCoefficients& k,
                         float flangerDry, float flangerWet, float phaserDry, float phaserWet) noexcept;

    SweepSettings settings;
    double sampleRate = 48000.0;
    double tempo = 120.0;
    double beatsPerBar = 4.0;
    double hostPosition = 0.0;
    double internalPosition = 0.0;
    bool playing = false;
    int channels = 2;
    bool prepared = false;

    std::vector<float> flangerTone, phaserTone;                 // taps in time order
    std::vector<float> flangerToneReversed, phaserToneReversed; // newest-last order for the rings
    std::vector<float> kernel;                                  // kernelRows × kernelTaps
    float highPassC1 = 1.0f, highPassC2 = 0.0f;
    int flangerBufferLength = 256;
    std::vector<ChannelState> states;

    double lastFlangerPhase = 0.0, lastPhaserPhase = 0.0;
    double lastDelaySamples = 5.0, lastPhaserCornerHz = 357.6;
};
