#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Per-block settings of COMP (parameters alphaThresh, alphaRatio, alphaAttack, alphaRelease).
struct PunchCompSettings
{
    bool enabled = false;
    float thresholdDb = -6.0f;
    float ratio = 1.9f;
    float attack = 13.0f;   // ms
    float release = 300.0f; // ms
};

// Piecewise interpolation in a table of count points: ys[0] at or below xs[0], ys[count - 1]
// at or above the last point, between them linear or, with logarithmic set, ln y against ln x.
double punchTableLookup (double x, const double* xs, const double* ys, int count, bool logarithmic) noexcept;

// What COMP's controls mean to its feedback loop: the controls read in milliseconds and as a
// ratio, and these tables turn them into the loop's time constants, slope and knee width.
struct PunchCalibration
{
    double attackMs;
    double releaseMs;
    double slope;
    double kneeDb;
};
PunchCalibration calibratePunchComp (const PunchCompSettings& settings) noexcept;

// COMP: a stereo feedback compressor whose detector listens to its own previous output.
class PunchComp
{
public:
    PunchComp() = default;

    // Stores the rate and clears the detector state.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears both envelopes, both previous outputs and the gain-reduction meter.
    void reset() noexcept;

    void setSettings (const PunchCompSettings& newSettings) noexcept { settings = newSettings; }
    const PunchCompSettings& getSettings() const noexcept { return settings; }

    // When off the meter drops to 0 and the block passes; otherwise compresses the first two
    // channels in place.
    void process (juce::AudioBuffer<float>& buffer);

    // The most negative gain of the last processed block, dB (0 or less); the COMP panel
    // reads it from the message thread.
    float getGainReductionDb() const noexcept { return gainReductionDb.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    PunchCompSettings settings;
    double sampleRate = 48000.0;
    double envelopeL = 0.0;
    double envelopeR = 0.0;
    double previousL = 0.0;
    double previousR = 0.0;
    std::atomic<float> gainReductionDb{ 0.0f };
};
