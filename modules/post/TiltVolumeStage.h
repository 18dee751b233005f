#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Post-chain tilt around 1 kHz (low shelf down by half the tilt, high shelf up by half) and the
// output volume.
//
// Per block: setTiltDb, setVolumeDb, then process. None of them allocates after prepare: a new
// tilt is written into the coefficient sets the filters already share.
class TiltVolumeStage
{
public:
    TiltVolumeStage() = default;

    // Rebuilds one low and one high shelf per channel (max(1, numChannels)), resets them and
    // designs them for the current tilt. Allocates.
    void prepare (double sampleRate, int numChannels);

    // Clears the shelf states.
    void reset() noexcept;

    // Redesigns the shelves only when the tilt moved; non-finite values are ignored.
    void setTiltDb (float db) noexcept;

    // -100 dB or lower mutes; non-finite values are ignored.
    void setVolumeDb (float db) noexcept;

    // Low shelf, high shelf, then the volume, on the first min(prepared, given) channels in
    // place; further channels pass unchanged. Nothing happens before prepare.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return channels; }
    float getTiltDb() const noexcept { return tiltDb; }
    float getVolumeGain() const noexcept { return volumeGain; }

    // Magnitude in dB of the low and high shelf in series at the given frequency (0 before prepare).
    double getTiltResponseDb (double frequencyHz) const;

private:
    void updateShelves() noexcept;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    double sampleRate = 44100.0;
    int channels = 2;
    float tiltDb = 0.0f;
    float volumeGain = 1.0f;
    Coefficients::Ptr lowCoefficients, highCoefficients; // shared by every channel's shelf
    std::vector<juce::dsp::IIR::Filter<float>> lowShelves, highShelves;

    // At a tilt whose shelves pass every sample unchanged, shelves that hold nothing are not run:
    // from a clear state such a shelf outputs its input exactly and its state stays clear.
    bool shelvesPassThrough = true;
    bool shelvesAtRest = true;
};
