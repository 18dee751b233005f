/*
 * Sets up the dormant de-esser for a sample rate: per-channel shaping filters, envelope
 * coefficients, a 15 ms window and a detection band-pass, each left with cleared state.
 */
#include "modules/dormant/DeEsser.h"

#include <cmath>

void DeEsser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = spec.numChannels < 2 ? 1 : (int) spec.numChannels;
    shapingFilters.resize ((size_t) channels);

    const double times[] = { 0.002, 0.080, 0.010 };
    // Each coefficient is exp(-1 / (rate × time)), so at 48 kHz the 2 ms one is exp(-1/96).
    for (size_t i = 0; i < envelopeCoefficients.size(); ++i)
        envelopeCoefficients[i] = (float) std::exp (-1.0 / (sampleRate * times[i]));

    windowSamples = std::max (1, (int) std::lround (0.015 * sampleRate));
    reset();

    detectionHz = std::min (6000.0f, (float) (0.49 * sampleRate));
    detectionFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, detectionHz, 1.0f);
}

void DeEsser::reset() noexcept
{
    detectionFilter.reset();
    for (auto& f : shapingFilters)
        f.reset();
    envelope = slowEnvelope = holdEnvelope = 0.0f;
}
