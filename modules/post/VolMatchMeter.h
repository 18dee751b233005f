#pragma once

#include "dsp/KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// Volume match: compares the gated, integrated K-weighted loudness of the input with that of the
// final output and only ever turns the output down to the input's loudness.
//
// Per block: measureInput (or holdInput) on the input block (also while bypassed), then
// processOutput on the final output of the same block. None of them allocates.
class VolMatchMeter
{
public:
    VolMatchMeter() = default;

    // Stores the rate, sizes the gate flags for at least twice the maximum block, designs the
    // K-weighting, then resets. Allocates.
    void prepare (double sampleRate, int maximumBlockLength);

    // Starts the measurement over: filter states, integrators, gate, correction; gain 1.
    void reset() noexcept;

    // Input side: integrates the input's loudness and marks per sample whether it passed the
    // gate. A mono block counts its channel as both left and right. Samples past the prepared
    // gate-flag capacity are measured but not marked.
    void measureInput (const float* const* channels, int numChannels, int numSamples) noexcept;
    void measureInput (const juce::AudioBuffer<float>& buffer) noexcept;

    // The input side for a caller that has the input only before the block runs: keeps a copy,
    // which the next processOutput measures first, with both sides' filters side by side, to
    // the same figures as measureInput called now. Until then the gate flags and the input
    // loudness are the last block's. A block wider than the copy is measured at once.
    void holdInput (const float* const* channels, int numChannels, int numSamples) noexcept;
    void holdInput (const juce::AudioBuffer<float>& buffer) noexcept;

    // Output side: measures a held input block first, then integrates the output over the
    // samples the input gate passed, moves the gain
    // toward the correction (unity when volume match is off) and applies it to the first two
    // channels. A bypassed block only advances the clock and sets the gain to 1 at once.
    void processOutput (float* const* channels, int numChannels, int numSamples, bool volMatchOn,
                        bool bypassed) noexcept;
    void processOutput (juce::AudioBuffer<float>& buffer, bool volMatchOn, bool bypassed) noexcept;

    // The sum of the squares of the K-weighted left and right samples of one side (0 input,
    // 1 output); 0 for samples that are not finite numbers.
    double measurePower (int side, float left, float right) noexcept;

    // Gated loudness, 10 log10 of the gated power - 0.691 (floored at -120.691).
    double getInputLoudness() const noexcept;
    double getOutputLoudness() const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const KWeightingFilter& getKWeighting() const noexcept { return kWeighting; }
    float getGain() const noexcept { return gain; }
    float getCorrectionDb() const noexcept { return correctionDb; }
    bool isGateOpen() const noexcept { return gate.open; }
    double getGateOpenTime() const noexcept { return gate.openTime; }
    double getElapsedSeconds() const noexcept { return elapsed; }
    size_t getGateFlagCapacity() const noexcept { return gateFlags.size(); }

    // Gate flags of the last input block (1 passed, 0 not); count = that block's marked samples.
    const std::uint8_t* getGateFlags() const noexcept { return gateFlags.data(); }
    int getGateFlagCount() const noexcept { return gateFlagCount; }

    // Even a prepared maximum of 0 or 1 leaves room for a block of this many samples.
    static constexpr int minimumGateFlagCapacity = 8192;

private:
    double sampleRate = 48000.0;
    KWeightingFilter kWeighting;

    // Coefficients that depend on the rate only, computed once per rate rather than in every block.
    double coefficientsRate = 0.0;        // the rate they were computed for; 0: not yet
    double fastCoefficient = 0.0;         // 400 ms
    float gainCoefficient = 0.0f;         // 50 ms
    double shortestSlowCoefficient = 0.0; // the slow integrator up to 0.4 s
    double longestSlowCoefficient = 0.0;  // the slow integrator from 8 s on
    double absoluteGatePower = 0.0, relativeGateFactor = 0.0;
    void updateCoefficients() noexcept;
    double slowCoefficientAt (double elapsedSeconds) const noexcept;
    std::array<KWeightingFilter::PairState, 2> states{}; // per side, left and right in one pair

public:
    // The running figures of both sides: the 400 ms mean squares, the gated integrals and the gate.
    struct Gate
    {
        double inMs = 0.0, outMs = 0.0, inGated = 0.0, outGated = 0.0, openTime = 0.0;
        bool open = false;
    };

private:
    Gate gate;
    double elapsed = 0.0;
    float correctionDb = 0.0f; // never above 0
    float gain = 1.0f;

    std::vector<std::uint8_t> gateFlags; // sized in prepare, never grown on the audio thread
    int gateFlagCount = 0;

    // The held input block, as large as the gate flags.
    std::array<std::vector<float>, 2> heldInput;
    int heldChannels = 0, heldSamples = 0;
    bool inputHeld = false;
    void measureHeldInput() noexcept;
    bool measureHeldInputWithOutputUnchecked (const float* left, const float* right, int numSamples, double a400,
                                              double aT) noexcept;
    void measureOutput (const float* left, const float* right, int numSamples, double a400, double aT) noexcept;
};
