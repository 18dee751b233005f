/*
 * Saturates each band of the signal: every active band is band-passed per channel, its samples run
 * through a per-band shaper, and the shaped sample minus the band sample is added back. Shaper
 * holds the scalar curve; LaneShapers copies the packed bands' Shaper coefficients into lanes and
 * evaluates the same curve a group of bands at a time. The setters only store amounts, crossover,
 * Qs and frequencies. process then works out which bands are active, resets the filters of bands
 * that just started, repacks the lane sections and shapers, and shapes each prepared channel.
 */
#include "bproc/BandSaturationBank.h"

namespace
{
// Amounts below this leave a band off; setAmounts and process compare against the same value.
constexpr float saturationOffBelow = 0.005f;
// The cubic x - x^3/3 reaches 2/3 at x = 1, so clipping to this value keeps the curve continuous
// at its knee.
constexpr float clipperPeak = 2.0f / 3.0f;
// Divisions by constants as multiplications (within a unit in the last place of the quotient):
// the divider would otherwise set the bank's pace.
constexpr float third = 1.0f / 3.0f;
// Rescales the clipper so its peak of 2/3 becomes 1.
constexpr float overClipperPeak = 1.5f;
} // namespace

BandSaturationBank::Shaper::Shaper (float amount, float bandHz, float crossoverHz) noexcept
{
    const float s = amount;
    // Blend rises over two octaves centred on the crossover. At a 700 Hz crossover, a 350 Hz band
    // gets 0 (all tanh), 700 Hz gets 0.5, and 1400 Hz and above get 1 (all clipper). Both
    // frequencies are floored at 20 Hz before the ratio is taken.
    blend = std::clamp (0.5f + 0.5f * std::log2 (std::max (bandHz, 20.0f) / std::max (crossoverHz, 20.0f)), 0.0f, 1.0f);

    const float drive = 0.4f * s;
    tanhBias = 0.18f * s;
    tanhPreGain = 6.0f * s + 1.0f;
    // clipperGain works out to 4 * amount + 1, so the clipper's input gain runs 1..5 while the
    // tanh's runs 1..7.
    clipperGain = 10.0f * drive + 1.0f;
    // Below the crossover the shaped band is mixed in at the full amount, above it at 0.4 of it.
    // At amount 0, mix is 0 and the output is the input limited to +-1.
    mix = (1.0f - blend) * s + blend * drive;

    // The asymmetric tanh is shifted to pass through 0 and scaled so its larger swing over +-1 is 1.
    tanhOffset = lanes::tanh (tanhBias * tanhPreGain);
    // The 1e-6 floor keeps tanhScale finite even if both swings were to vanish.
    tanhNormaliser = std::max ({ std::abs (lanes::tanh ((tanhBias + 1.0f) * tanhPreGain) - tanhOffset),
                                 std::abs (lanes::tanh ((tanhBias - 1.0f) * tanhPreGain) - tanhOffset), 1.0e-6f });
    tanhScale = 1.0f / tanhNormaliser;
}

float BandSaturationBank::Shaper::operator() (float y) const noexcept
{
    const float x = clipperGain * y;
    // Cubic soft clip inside -1..1, flat at +-2/3 outside it.
    float v = x <= -1.0f ? -clipperPeak : (x >= 1.0f ? clipperPeak : x - x * x * x * third);
    v = std::clamp (v * overClipperPeak, -1.0f, 1.0f);

    // Fully above the crossover the tanh has no weight: (1 - blend) * t would be exactly 0.
    float shaped = v;
    if (blend < 1.0f)
    {
        const float t = (lanes::tanh ((y + tanhBias) * tanhPreGain) - tanhOffset) * tanhScale;
        shaped = (1.0f - blend) * t + blend * v;
    }

    const float out = (1.0f - mix) * y + mix * shaped;
    return std::clamp (out, -1.0f, 1.0f);
}

BandSaturationBank::BandSaturationBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
}

void BandSaturationBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    filters.clear();
    filters.resize ((size_t) channels);
    // Sized to the maximum block's work length here, so process needs no allocation.
    added.assign (bandshape::workLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    anyBandOn = false;
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
    reset();
}

void BandSaturationBank::reset() noexcept
{
    for (auto& row : filters)
        for (auto& f : row)
            f.reset();
}

void BandSaturationBank::designFilters() { bandshape::designRow (sections, sampleRate, frequencies, qs); }

void BandSaturationBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandSaturationBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandSaturationBank::setAmounts (const bandbank::Values& amounts) noexcept
{
    bandshape::storeClamped (amountsPerBand, amounts, 0.0f, 1.0f, 0.0f);
    anyBandOn =
        std::any_of (amountsPerBand.begin(), amountsPerBand.end(), [] (float a) { return a >= saturationOffBelow; });
}

void BandSaturationBank::setCrossover (float hz) noexcept
{
    // Infinities are not ignored: std::clamp sends them to 100 or 5000 Hz.
    if (!std::isnan (hz))
        crossover = std::clamp (hz, 100.0f, 5000.0f);
}

void BandSaturationBank::LaneShapers::pack (const BandSaturationBank& bank,
                                            const bandshape::PackedBands& bands) noexcept
{
    // When the bands, amounts, frequencies and crossover are unchanged, the lanes from the last
    // block are kept. The Shaper constructors, with their tanh calls, then run only on a change.
    if (bands.count == builtFor.count && bands.bandOfLane == builtFor.bandOfLane && bank.amountsPerBand == builtAmounts
        && bank.frequencies == builtFrequencies && bank.crossover == builtCrossover)
        return;

    builtFor = bands;
    builtAmounts = bank.amountsPerBand;
    builtFrequencies = bank.frequencies;
    builtCrossover = bank.crossover;

    // Lanes past the packed count get an amount-0 shaper, whose mix of 0 makes the output the
    // input.
    const Shaper padding (0.0f, 1000.0f, 1000.0f);
    anyTanh.fill (false);

    for (size_t l = 0; l < bandshape::laneCount; ++l)
    {
        const size_t b = bands.bandOfLane[l];
        const auto shaper =
            l < bands.count ? Shaper (bank.amountsPerBand[b], bank.frequencies[b], bank.crossover) : padding;

        blend.v[l] = shaper.blend;
        mix.v[l] = shaper.mix;
        tanhBias.v[l] = shaper.tanhBias;
        tanhPreGain.v[l] = shaper.tanhPreGain;
        tanhOffset.v[l] = shaper.tanhOffset;
        tanhScale.v[l] = shaper.tanhScale;
        clipperGain.v[l] = shaper.clipperGain;

        if (l < bands.count && shaper.blend < 1.0f)
            anyTanh[l / lanes::width] = true;
    }
}

template <typename V>
ORVEL_LANES_INLINE V BandSaturationBank::LaneShapers::change (size_t g, V y) const noexcept
{
    const V one = V::broadcast (1.0f);

    // The same steps as Shaper, a group of bands at once.
    const V x = clipperGain.group<V> (g) * y;
    V v = lanes::select (x <= V::broadcast (-1.0f), V::broadcast (-clipperPeak),
                         lanes::select (x >= one, V::broadcast (clipperPeak), x - x * x * x * V::broadcast (third)));
    v = lanes::clamp (v * V::broadcast (overClipperPeak), V::broadcast (-1.0f), one);

    V shaped = v;
    if (bandshape::anyInGroup<V> (anyTanh, g))
    {
        const V b = blend.group<V> (g);
        const V t = (lanes::tanh ((y + tanhBias.group<V> (g)) * tanhPreGain.group<V> (g)) - tanhOffset.group<V> (g))
                    * tanhScale.group<V> (g);
        // Lanes whose blend is 1 keep the clipper alone, as the scalar branch does, even when
        // their group runs the tanh for other lanes.
        shaped = lanes::select (b < one, (one - b) * t + b * v, v);
    }

    const V m = mix.group<V> (g);
    const V out = (one - m) * y + m * shaped;
    // Subtracting y yields the change to add to the channel rather than the shaped band itself.
    return lanes::clamp (out, V::broadcast (-1.0f), one) - y;
}

void BandSaturationBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || n > filters.size())
        return;

    // All off: nothing to scan, but a band switched on later still counts as starting.
    if (!anyBandOn)
    {
        active.rest();
        return;
    }

    // update reports whether any band is active; with none, nothing is shaped this block.
    if (!active.update ([this] (size_t b) { return amountsPerBand[b] >= saturationOffBelow; }))
        return;

    // A band that has just turned on starts from cleared filter states instead of those left from
    // when it stopped.
    for (size_t b = 0; b < active.now.size(); ++b)
        if (active.started (b))
            bandshape::resetBand (filters, b);

    packed.pack ([this] (size_t b) { return active.now[b]; });
    laneSections.pack (sections, packed);
    laneShapers.pack (*this, packed);

    for (size_t c = 0; c < n; ++c)
        shapeChannel (filters[c], block.getChannelPointer (c), numSamples);
}

void BandSaturationBank::shapeChannel (bandshape::StateRow& rowStates, float* data, size_t numSamples) noexcept
{
    bandshape::runBandPasses (
        rowStates, packed,
        [&] (auto lane, bandshape::LaneStates& states, size_t groups) ORVEL_LANES_LAMBDA
        {
            using V = decltype (lane);
            bandshape::addLaneChanges (
                data, numSamples, added, laneRows, packed,
                [&] (float input, bandshape::LaneValues& row) ORVEL_LANES_LAMBDA
                {
                    const auto x = V::broadcast (input);
                    // Each group band-passes the input through its lanes' sections, then turns
                    // those band samples into changes.
                    for (size_t g = 0; g < groups; ++g)
                        row.setGroup (g, laneShapers.change (g, bandshape::processGroup (laneSections, states, g, x)));
                });
        });
}
