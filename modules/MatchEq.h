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

    // Centre and Q of a band in the given mode (the layout the filters and the graph share).
    static float bandCentreHz (int band, bool thirdOctave) noexcept;
    static float bandQ (bool thirdOctave) noexcept { return thirdOctave ? 4.318f : 1.41f; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    void markAllStale() noexcept;

    double sampleRate = 44100.0;
    int numChannels = 2;
    bool enabled = false;
    bool thirdOctaveMode = false;
    std::array<Coefficients::Ptr, maxBands> coefficients;
    std::array<std::vector<Filter>, maxBands> filters;
    std::array<float, maxBands> lastGainDb{};
    std::array<bool, maxBands> active{};
};
