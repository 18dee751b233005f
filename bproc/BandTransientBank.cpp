#include "bproc/BandTransientBank.h"

namespace
{
constexpr float offBelow = 0.0001f;
}

BandTransientBank::BandTransientBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
}

void BandTransientBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    channelStates.clear();
    channelStates.resize ((size_t) channels);
    added.assign (bandshape::workLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    qs.fill (bandbank::defaultQ);

    const auto onePole = [this] (double seconds) { return (float) std::exp (-1.0 / (seconds * sampleRate)); };
    coefficients.fastAttack = onePole (0.001);
    coefficients.fastRelease = onePole (0.025);
    coefficients.slowAttack = onePole (0.015);
    coefficients.slowRelease = onePole (0.150);

    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
    reset();
}

void BandTransientBank::reset() noexcept
{
    for (auto& state : channelStates)
    {
        for (auto& f : state.filters)
            f.reset();
        state.fast.fill (0.0f);
        state.slow.fill (0.0f);
    }
}

void BandTransientBank::designFilters() { bandshape::designRow (sections, sampleRate, frequencies, qs); }

void BandTransientBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandTransientBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandTransientBank::setAmounts (const bandbank::Values& amounts) noexcept
{
    bandshape::storeClamped (amountsPerBand, amounts, -1.0f, 1.0f, 0.0f);
}

void BandTransientBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || n > channelStates.size())
        return;

    if (!active.update ([this] (size_t b) { return std::abs (amountsPerBand[b]) >= offBelow; }))
        return;

    for (size_t b = 0; b < active.now.size(); ++b)
    {
        if (active.started (b))
        {
            for (auto& state : channelStates)
            {
                state.filters[b].reset();
                state.fast[b] = state.slow[b] = 0.0f;
            }
        }
    }

    bandshape::addBandChanges (
        block, n, added, active, [] (size_t, size_t) {},
        [this] (size_t b, size_t c, const float* input, size_t length)
        { processBand (b, channelStates[c], input, length); });
}

void BandTransientBank::processBand (size_t band, ChannelState& state, const float* input, size_t length) noexcept
{
    const auto& section = sections[band];
    auto& filter = state.filters[band];
    const float amount = amountsPerBand[band];
    float fast = state.fast[band];
    float slow = state.slow[band];

    for (size_t i = 0; i < length; ++i)
    {
        const float y = filter.process (section, input[i]);
        const float a = std::abs (y);

        const float kf = a > fast ? coefficients.fastAttack : coefficients.fastRelease;
        fast = (1.0f - kf) * a + kf * fast;
        const float ks = a > slow ? coefficients.slowAttack : coefficients.slowRelease;
        slow = (1.0f - ks) * a + ks * slow;

        // Attacks (fast envelope ahead of the slow one) are scaled; sustained parts stay.
        const float g = (fast > 1.0e-7f && slow < fast) ? std::max (0.0f, (1.0f - slow / fast) * amount + 1.0f) : 1.0f;
        added[i] += (g - 1.0f) * y;
    }

    if (!filter.isFinite() || !std::isfinite (fast) || !std::isfinite (slow))
    {
        filter.reset();
        fast = slow = 0.0f;
    }

    state.fast[band] = fast;
    state.slow[band] = slow;
}
