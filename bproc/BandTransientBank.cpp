/*
 * Shapes transients per band. Each active band's band-pass output drives a fast and a slow
 * envelope, and the gap between them sets a gain; the gain minus 1, times the band signal, is
 * added to the input. The setters store amounts, Qs and frequencies and redesign the shared
 * sections. process packs only the active bands into SIMD lanes, clears the state of bands that
 * just switched on, and runs processChannel for each prepared channel. Filter states and envelopes
 * persist per channel in channelStates between blocks. Before prepare sizes them, process returns
 * without touching the block.
 */
#include "bproc/BandTransientBank.h"

#include "dsp/OnePole.h"

namespace
{
// Magnitude below which an amount counts as off; setAmounts and the active-band update use the
// same test.
constexpr float transientOffBelow = 0.0001f;
}

BandTransientBank::BandTransientBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    // Designs the sections at the default rate, so the getters and setQs see valid coefficients
    // before prepare.
    designFilters();
}

void BandTransientBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);

    channelStates.clear();
    channelStates.resize ((size_t) channels);
    // The work buffer is sized to the maximum block here, together with channelStates, so process
    // does not allocate.
    added.assign (bandshape::workLength (spec), 0.0f);

    amountsPerBand.fill (0.0f);
    anyBandOn = false;
    qs.fill (bandbank::defaultQ);

    // Time constants converted to samples: 1, 25, 15 and 150 ms at the prepared rate. At 48 kHz,
    // for example, the fast attack spans 48 samples.
    coefficients.fastAttack = (float) onePoleDecay (0.001 * sampleRate);
    coefficients.fastRelease = (float) onePoleDecay (0.025 * sampleRate);
    coefficients.slowAttack = (float) onePoleDecay (0.015 * sampleRate);
    coefficients.slowRelease = (float) onePoleDecay (0.150 * sampleRate);

    // Replaces any frequencies set before prepare with the grid for the warp limits.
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
    // Only bands whose clamped Q changed get a new band-pass section.
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandTransientBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    // A single differing frequency redesigns the whole row.
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandTransientBank::setAmounts (const bandbank::Values& amounts) noexcept
{
    bandshape::storeClamped (amountsPerBand, amounts, -1.0f, 1.0f, 0.0f);
    // Cached so process can skip all band work while every band is off.
    anyBandOn = std::any_of (amountsPerBand.begin(), amountsPerBand.end(),
                             [] (float a) { return std::abs (a) >= transientOffBelow; });
}

void BandTransientBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    // Fewer prepared states than channels, as before prepare, leaves the block untouched.
    if (n == 0 || numSamples == 0 || n > channelStates.size())
        return;

    // All off: nothing to scan, but a band switched on later still counts as starting.
    if (!anyBandOn)
    {
        active.rest();
        return;
    }

    // When update returns false, the block passes unchanged.
    if (!active.update ([this] (size_t b) { return std::abs (amountsPerBand[b]) >= transientOffBelow; }))
        return;

    for (size_t b = 0; b < active.now.size(); ++b)
    {
        // A band that just started is cleared in every channel, so it starts from silence rather
        // than from the state it had when last on.
        if (active.started (b))
        {
            for (auto& state : channelStates)
            {
                state.filters[b].reset();
                state.fast[b] = state.slow[b] = 0.0f;
            }
        }
    }

    // Sections and amounts are packed in the same lane order as the active bands. bandOfLane later
    // maps each lane back to its band.
    packed.pack ([this] (size_t b) { return active.now[b]; });
    laneSections.pack (sections, packed);
    packed.fill (laneAmounts, [this] (size_t b) { return amountsPerBand[b]; });

    for (size_t c = 0; c < n; ++c)
        processChannel (channelStates[c], block.getChannelPointer (c), numSamples);
}

void BandTransientBank::processChannel (ChannelState& state, float* data, size_t numSamples) noexcept
{
    bandshape::LaneStates filters;
    // The active bands' filter states and envelopes are copied into lanes for the block, then
    // written back afterwards.
    filters.load (state.filters, packed);
    bandshape::LaneValues fast, slow;
    packed.fill (fast, [&] (size_t b) { return state.fast[b]; });
    packed.fill (slow, [&] (size_t b) { return state.slow[b]; });

    bandshape::withLanes (
        [&] (auto lane) ORVEL_LANES_LAMBDA
        {
            using V = decltype (lane);
            const V one = V::broadcast (1.0f);
            const V zero = V::broadcast (0.0f);
            const V fastAttack = V::broadcast (coefficients.fastAttack);
            const V fastRelease = V::broadcast (coefficients.fastRelease);
            const V slowAttack = V::broadcast (coefficients.slowAttack);
            const V slowRelease = V::broadcast (coefficients.slowRelease);
            const V fastFloor = V::broadcast (1.0e-7f);
            const size_t groups = packed.groups<V>();

            bandshape::addLaneChanges (data, numSamples, added, laneRows, packed,
                                       [&] (float input, bandshape::LaneValues& row) ORVEL_LANES_LAMBDA
                                       {
                                           const auto x = V::broadcast (input);
                                           for (size_t g = 0; g < groups; ++g)
                                           {
                                               const V y = bandshape::processGroup (laneSections, filters, g, x);
                                               const V a = lanes::abs (y);

                                               V f = fast.group<V> (g);
                                               V l = slow.group<V> (g);
                                               // Each envelope is a one-pole follower of the
                                               // rectified band signal. It uses the attack
                                               // coefficient while the signal is above the envelope
                                               // and the release coefficient otherwise.
                                               const V kf = lanes::select (a > f, fastAttack, fastRelease);
                                               f = (one - kf) * a + kf * f;
                                               const V ks = lanes::select (a > l, slowAttack, slowRelease);
                                               l = (one - ks) * a + ks * l;
                                               fast.setGroup (g, f);
                                               slow.setGroup (g, l);

                                               // Attacks (fast envelope ahead of the slow one) are scaled; sustained
                                               // parts stay.
                                               const V lifted =
                                                   lanes::max (zero, (one - l / f) * laneAmounts.group<V> (g) + one);
                                               // Gain is 1 + amount·(1 − slow/fast), floored at 0.
                                               // For fast 0.8, slow 0.4 and amount 1 this gives
                                               // 1.5; amount −1 gives 0.5. Where fast is at or
                                               // below 1e-7, or slow is not below it, the gain
                                               // stays 1, discarding l / f for a tiny f.
                                               const V gain = lanes::select (f > fastFloor && l < f, lifted, one);
                                               // Only the change is written, so amount 0 or a held
                                               // gain of 1 adds nothing.
                                               row.setGroup (g, (gain - one) * y);
                                           }
                                       });
        });

    filters.store (state.filters, packed);
    // Envelopes return to their bands through bandOfLane; inactive bands keep their stored values.
    for (size_t l = 0; l < packed.count; ++l)
    {
        state.fast[packed.bandOfLane[l]] = fast.v[l];
        state.slow[packed.bandOfLane[l]] = slow.v[l];
    }

    // A band whose filter or envelopes went non-finite is cleared, so the bad state does not carry
    // into later blocks.
    bandshape::resetNonFinite (
        packed,
        [&] (size_t b)
        { return state.filters[b].isFinite() && std::isfinite (state.fast[b]) && std::isfinite (state.slow[b]); },
        [&] (size_t b)
        {
            state.filters[b].reset();
            state.fast[b] = state.slow[b] = 0.0f;
        });
}
