/*
 * Sets stereo width per band on the side signal. The first two channels become mid and side, the
 * side runs through one section per band in series, and the pair turns back into left and right.
 * Each section is an identity at level 1 and scales its band's side part by the level. The setters
 * redesign only the bands whose level or Q changed; a frequency change redesigns all of them. Side
 * filter states persist in sideStates between blocks.
 */
#include "bproc/BandWideBank.h"

BandWideBank::BandWideBank()
    : coefficients (bandbank::makeCoefficientRow())
{
    // Grid frequencies only; prepare designs every band.
    frequencies = bandGridFrequencies();
}

void BandWideBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    reset();
    // Levels of 1 make every section an identity, and noteLevels then marks the bank as passing
    // through.
    levels.fill (1.0f);
    noteLevels();
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
}

void BandWideBank::reset() noexcept
{
    for (auto& state : sideStates)
        state.reset();
}

void BandWideBank::setLevels (const bandbank::Values& newLevels) noexcept
{
    bandbank::storeChanged (
        levels, newLevels, [] (float l) { return l; }, [this] (int band) { designBand (band); });
    noteLevels();
}

void BandWideBank::noteLevels() noexcept
{
    allLevelsAtOne =
        std::all_of (levels.begin(), levels.end(), [] (float l) { return approximatelyEqualValues (l, 1.0f); });
}

void BandWideBank::setQs (const bandbank::Values& bandQs) noexcept
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ, [this] (int band) { designBand (band); });
}

void BandWideBank::setFrequencies (const bandbank::Values& frequenciesHz) noexcept
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandWideBank::designFilters() noexcept
{
    for (int b = 0; b < bandbank::numBands; ++b)
        designBand (b);
}

void BandWideBank::designBand (int band) noexcept
{
    const auto b = (size_t) band;
    const double f = bandbank::designFrequency (frequencies[b], sampleRate);
    const auto bp = designMatchedBiquad (MatchedShape::bandPass, f, 0.0, qs[b], sampleRate);

    // 1 + l * BP over BP's own denominator; an infinite level is held to a finite (if absurd) one.
    const double l = std::min (std::max ((double) levels[b], 0.0), 1.0e6) - 1.0;
    assignFilterCoefficients (*coefficients[b],
                              { l * bp.b0 + 1.0, l * bp.b1 + bp.a1, l * bp.b2 + bp.a2, bp.a1, bp.a2 });
}

BiquadCoeffs BandWideBank::getBandSection (int band) const noexcept
{
    // An out-of-range band reads the first or last section.
    return bandbank::sectionOf (*coefficients[(size_t) std::clamp (band, 0, numGridBands - 1)]);
}

void BandWideBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numSamples = block.getNumSamples();
    if (block.getNumChannels() < 2 || numSamples == 0)
        return;

    // Mid into the left channel and side into the right, so the filters run over a plain block.
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];
        left[i] = (l + r) / 2.0f;
        right[i] = (l - r) / 2.0f;
    }

    const bandcascade::Layout layout ((size_t) bandbank::numBands);
    bandshape::LaneSections sections;
    bandcascade::packSections (sections, layout,
                               [this] (size_t b) { return bandcascade::sectionOf (*coefficients[b]); });
    bandshape::LaneStates states;
    bandcascade::loadStates (states, layout, [this] (size_t b) -> bandshape::SectionState& { return sideStates[b]; });
    // Only the side channel runs through the cascade. Its states are loaded from and stored back
    // to sideStates so they carry across blocks.
    bandcascade::process (layout, sections, states, right, numSamples);
    bandcascade::storeStates (states, layout, [this] (size_t b) -> bandshape::SectionState& { return sideStates[b]; });

    for (size_t i = 0; i < numSamples; ++i)
    {
        const float m = left[i];
        const float s = right[i];
        // Because of the halving above, m + s and m − s give back l and r exactly when every
        // section is an identity.
        left[i] = m + s;
        right[i] = m - s;
    }
}
