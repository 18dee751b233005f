#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// SUB: splits off the band below 40 Hz, evens out its level with a look-ahead gain rider and
// mixes it back. Filter arithmetic in double precision, the rest in float.
//
// Per block: process with the raw subAmount (percent). It keeps the "reset since SUB came back
// from 0" flag itself, so the block loop needs nothing else. No allocation.
class SubEnhancer
{
public:
    // Normalised second-order coefficients (a0 = 1).
    struct SplitCoefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    // The rider's fixed curve and its running control values.
    struct Knee
    {
        float sampleRate = 48000.0f;
        int delay = 288;        // look-ahead, samples
        float threshold = 0.5f; // linear
        float slope = 0.05f;    // above the threshold
        float thresholdDb = -6.0f;
        float levelAtThresholdDb = -6.0f;
        float makeup = 1.0f;
        float attack = 48.0f;        // 0.001 * rate
        float release = 120.0f;      // 0.0025 * rate
        std::array<float, 5> poly{}; // rate-scaled growth-time polynomial
        float riseAtUnity = 0.0f;    // the rider's per-sample rise factor toward a target of 1
        float g = 0.0f, e = 1.0f, p = -1.0f, t = 0.0f, h = 1.0f;
    };

    static constexpr int delayBufferSize = 1024;

    SubEnhancer() = default;

    // Stores the rate, designs both 40 Hz split sections, prepares the knee, then resets; the
    // next positive amount resets once more.
    void prepare (double sampleRate);

    // Filter states 0, rider g 0, envelope 1, peak ratio -1, delay buffers 0, read index 0,
    // write index at the look-ahead, control counter 0.
    void reset() noexcept;

    // In place on the first two channels (a mono block uses its channel as both sides and
    // writes only it). subAmountPercent is clamped to 0..100; at 0 nothing is touched, and the
    // first block with a positive amount after that starts from a reset.
    void process (float* const* channels, int numChannels, int numSamples, float subAmountPercent) noexcept;
    void process (juce::AudioBuffer<float>& buffer, float subAmountPercent) noexcept;

    // Whether the enhancer was reset since SUB last went from 0 to a positive amount.
    bool isResetDone() const noexcept { return resetDone; }

    SplitCoefficients designSplit (bool lowPass) const noexcept;
    void prepareKnee (float sampleRate) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const SplitCoefficients& getLowPass() const noexcept { return lowPass; }
    const SplitCoefficients& getHighPass() const noexcept { return highPass; }
    const Knee& getKnee() const noexcept { return knee; }

    // -2 dB on the processed low band.
    static constexpr float lowBandTrim = 0.7943282f;

private:
    struct DirectFormOneState
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    static double runSection (const SplitCoefficients& c, DirectFormOneState& s, double x) noexcept;
    void updateControl() noexcept;
    void updateRider (float lowL, float lowR) noexcept;

    double sampleRate = 48000.0;
    SplitCoefficients lowPass, highPass;
    DirectFormOneState lowLeft, lowRight, highLeft, highRight;
    Knee knee;
    std::array<float, delayBufferSize> delayLeft{}, delayRight{};
    int readIndex = 0;
    int writeIndex = 288;
    int controlCounter = 0; // 0..31
    bool resetDone = false;
};
