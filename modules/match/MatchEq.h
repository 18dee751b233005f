#pragma once

#include <array>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>

// MATCH EQ: a series of peak filters at fixed centres (29 third-octave or 10 octave bands),
// one filter per band and channel. The processor holds a main and a side instance.
class MatchEq
{
public:
    static constexpr int maxBands = 29;
    static constexpr float staleGainDb = 1.0e9f; // makes the next setBandGains redesign every band

    MatchEq();

    // Stores rate and channels, builds every band's filter flat, marks every gain stale. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }

    // thirdOctave true: 29 third-octave bands, false: 10 octave bands. Redesigns only bands
    // whose gain changed; a mode change resets every filter first.
    void setBandGains (const std::array<float, maxBands>& gainsDb, bool thirdOctave);

    // Runs the active bands over the first min(prepared, block) channels; untouched when disabled.
    void process (juce::AudioBuffer<float>& buffer);
    void process (float* const* channels, int numChannels, int numSamples);

    bool isThirdOctaveMode() const noexcept { return thirdOctaveMode; }
    bool isBandActive (int band) const noexcept { return band >= 0 && band < maxBands && active[(size_t) band]; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }

    // Centre and Q of a band in the given mode (the layout the filters, the fit and the graph
    // share), and the number of bands of the mode.
    static float bandCentreHz (int band, bool thirdOctave) noexcept;
    static float bandQ (bool thirdOctave) noexcept { return thirdOctave ? 4.318f : 1.41f; }
    static int bandCount (bool thirdOctave) noexcept { return thirdOctave ? 29 : 10; }

    // A level in dB as the peak design's gain factor: 0 at -100 dB and below, floored at 1e-15
    // because the framework's peak design turns a factor of 0 into NaN.
    static double gainFactor (double gainDb) noexcept;

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    void markAllStale() noexcept;
    void updateBand (int band, float gainDb);

    double sampleRate = 44100.0;
    int numChannels = 2;
    bool enabled = false;
    bool thirdOctaveMode = false;
    std::array<Coefficients::Ptr, maxBands> coefficients;
    std::array<std::vector<Filter>, maxBands> filters;
    std::array<float, maxBands> lastGainDb{};
    std::array<bool, maxBands> active{};
};

// The double-precision peak design of one band (the response and the fit use it).
juce::dsp::IIR::Coefficients<double> makeMatchBandPeak (int band, bool thirdOctave, double gainDb, double sampleRate);

// A design's level in dB at a frequency, floored at -60 dB (also when its magnitude is 0).
double matchPeakLevelDb (const juce::dsp::IIR::Coefficients<double>& peak, double frequencyHz, double sampleRate);

// The summed response in dB of the mode's bands (the first 10 in octave mode) with these gains;
// bands within 0.001 dB of 0 are left out. The MATCH graph draws it at 48000 Hz.
float matchEqResponseDb (const std::array<float, MatchEq::maxBands>& gainsDb, double frequencyHz, double sampleRate,
                         bool thirdOctave);
