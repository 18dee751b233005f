#include "bproc/BandHaasPumpBank.h"

namespace
{
constexpr float offBelow = 0.0001f;
constexpr float longestDelaySeconds = 0.03f;
} // namespace

void BandHaasPumpBank::ChannelState::clearRing (size_t band, size_t size) noexcept
{
    std::fill_n (ring (band, size), size, 0.0f);
}

BandHaasPumpBank::BandHaasPumpBank()
{
    qs.fill (bandbank::defaultQ);
    frequencies = bandGridFrequencies();
    designFilters();
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    channels = bandbank::channelCount (spec);
    const size_t block = bandshape::workLength (spec);

    // 30 ms of delay plus room for the interpolation.
    maximumDelaySamples = 8 + (int) (0.03 * sampleRate);
    delayGlide = 1.0f - (float) std::exp (-1.0 / (0.03 * sampleRate));

    // Room for the longest delay and the older neighbour its interpolation reads.
    ringSize = (size_t) juce::nextPowerOfTwo (maximumDelaySamples + 2);
    paddingRing.assign (ringSize, 0.0f);
    channelStates.clear();
    channelStates.resize ((size_t) channels);
    for (auto& state : channelStates)
    {
        state.rings.assign (ChannelState::spacing (ringSize) * (size_t) bandbank::numBands, 0.0f);
        state.write = 0;
        state.currentDelays.fill (-1.0f);
    }

    wet.assign (block, 0.0f);
    gate.assign (block, 0.0f);
    envelopeRows.assign (block, {});

    kickDetector.prepare (sampleRate);
    pumpAttack = 1.0f - (float) std::exp (-1.0 / (0.001 * sampleRate));
    pumpEnvelopes.fill (0.0f);
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);

    // Release coefficients depend on the rate: recompute them from the stored times.
    const auto releaseTimes = pumpReleaseMs;
    pumpReleaseMs.fill (-1.0f);
    setPumps (pumpOn, releaseTimes);

    levels.fill (0.0f);
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
    active = {};
}

void BandHaasPumpBank::reset() noexcept
{
    for (auto& state : channelStates)
    {
        for (auto& f : state.filters)
            f.reset();
        std::fill (state.rings.begin(), state.rings.end(), 0.0f);
        state.write = 0;
        state.currentDelays.fill (-1.0f);
    }

    kickDetector.reset();
    pumpEnvelopes.fill (0.0f);
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::designFilters() { bandshape::designRow (sections, sampleRate, frequencies, qs); }

void BandHaasPumpBank::setLevels (const bandbank::Values& newLevels, float defaultLeftSeconds,
                                  float defaultRightSeconds)
{
    if (!std::isnan (defaultLeftSeconds))
        defaultLeft = defaultLeftSeconds;
    if (!std::isnan (defaultRightSeconds))
        defaultRight = defaultRightSeconds;

    // The band-pass does not depend on the level, so a level change needs no redesign.
    bandbank::storeChanged (
        levels, newLevels, [] (float l) { return std::clamp (l, -1.0f, 1.0f); }, [] (int) {});
}

void BandHaasPumpBank::setQs (const bandbank::Values& bandQs)
{
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandHaasPumpBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandHaasPumpBank::setPerBandDelays (const bandbank::Values& leftSeconds,
                                         const bandbank::Values& rightSeconds) noexcept
{
    bandbank::storeIfAnyDiffers (delaysLeft, leftSeconds);
    bandbank::storeIfAnyDiffers (delaysRight, rightSeconds);
    perBandDelaysEnabled = true;
}

void BandHaasPumpBank::setPumps (const Switches& newPumpOn, const bandbank::Values& releaseMs) noexcept
{
    pumpOn = newPumpOn;

    for (size_t b = 0; b < releaseMs.size(); ++b)
    {
        const float ms = std::isnan (releaseMs[b]) ? 1.0f : std::max (releaseMs[b], 1.0f);
        if (ms == pumpReleaseMs[b])
            continue;

        pumpReleaseMs[b] = ms;
        pumpRelease[b] = 1.0f - (float) std::exp (-1.0 / ((double) ms * sampleRate / 1000.0));
    }
}

float BandHaasPumpBank::getLivePumpLevel (int band) const noexcept
{
    if (band < 0 || band >= bandbank::numBands)
        return 0.0f;

    return livePumpLevels[(size_t) band].load (std::memory_order_relaxed);
}

float BandHaasPumpBank::getCurrentDelay (int channel, int band) const noexcept
{
    if (channel < 0 || (size_t) channel >= channelStates.size() || band < 0 || band >= bandbank::numBands)
        return -1.0f;

    return channelStates[(size_t) channel].currentDelays[(size_t) band];
}

void BandHaasPumpBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || n > channelStates.size())
        return;

    const bool anyPump = std::any_of (pumpOn.begin(), pumpOn.end(), [] (bool on) { return on; });
    const bool anyBand = active.update ([this] (size_t b) { return std::abs (levels[b]) >= offBelow; });

    // A band that comes back starts from silence and glides from its new delay, never replaying
    // the copy it held when it stopped.
    for (size_t b = 0; b < active.now.size(); ++b)
    {
        if (!active.started (b))
            continue;

        for (auto& state : channelStates)
        {
            state.filters[b].reset();
            state.clearRing (b, ringSize);
            state.currentDelays[b] = -1.0f;
        }
    }

    if (!anyPump && !anyBand)
    {
        pumpEnvelopes.fill (0.0f);
        for (auto& level : livePumpLevels)
            level.store (0.0f, std::memory_order_relaxed);
        return;
    }

    packBlock();
    bandshape::forEachChunk (numSamples, wet.size(),
                             [&] (size_t start, size_t length)
                             {
                                 if (anyPump)
                                     computeGate (block, n, start, length);
                                 computePumpEnvelopes (length);

                                 if (anyBand)
                                     for (size_t c = 0; c < n; ++c)
                                         processChannel (c, block.getChannelPointer (c) + start, length);
                             });

    for (size_t b = 0; b < pumpEnvelopes.size(); ++b)
        livePumpLevels[b].store (pumpOn[b] ? pumpEnvelopes[b] : 0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::computeGate (juce::dsp::AudioBlock<float>& block, size_t numChannels, size_t start,
                                    size_t length) noexcept
{
    const float scale = 1.0f / (float) std::max ((size_t) 1, numChannels);
    for (size_t i = 0; i < length; ++i)
    {
        float sum = 0.0f;
        for (size_t c = 0; c < numChannels; ++c)
            sum += block.getSample ((int) c, (int) (start + i));

        gate[i] = kickDetector.processSample (sum * scale).hit ? 1.0f : 0.0f;
    }
}

void BandHaasPumpBank::computePumpEnvelopes (size_t length) noexcept
{
    using lanes::Vec;
    const bandshape::PackedBands all = bandshape::PackedBands::allBands();
    bandshape::LaneValues env, release;
    all.fill (env, [this] (size_t b) { return pumpOn[b] ? pumpEnvelopes[b] : 0.0f; });
    all.fill (release, [this] (size_t b) { return pumpRelease[b]; });
    const Vec attack = Vec::broadcast (pumpAttack);

    for (size_t g = 0; g < bandshape::laneGroups; ++g)
    {
        bool any = false;
        for (size_t l = 0; l < lanes::width && g * lanes::width + l < (size_t) bandbank::numBands; ++l)
            any = any || pumpOn[g * lanes::width + l];
        if (!any)
            continue;

        // Opens within about a millisecond after a kick, dies away with the band's release.
        Vec e = env.group (g);
        const Vec r = release.group (g);
        for (size_t i = 0; i < length; ++i)
        {
            const Vec open = Vec::broadcast (gate[i]);
            e = e + (open - e) * lanes::select (open > e, attack, r);
            envelopeRows[i].setGroup (g, e);
        }
        env.setGroup (g, e);
    }

    for (size_t b = 0; b < pumpEnvelopes.size(); ++b)
        pumpEnvelopes[b] = pumpOn[b] ? env.v[b] : 0.0f;
}

float BandHaasPumpBank::targetDelaySeconds (size_t band, size_t channel) const noexcept
{
    float seconds;
    if (perBandDelaysEnabled)
        seconds = channel == 0 ? delaysLeft[band] : delaysRight[band];
    else
    {
        // A negative level swaps the sides of the default delays.
        const bool leftSide = (channel == 0) == (levels[band] >= 0.0f);
        seconds = leftSide ? defaultLeft : defaultRight;
    }

    return std::clamp (seconds, 0.0f, longestDelaySeconds);
}

void BandHaasPumpBank::packBlock() noexcept
{
    std::array<bool, bandshape::laneGroups> groupActive{};
    for (size_t b = 0; b < active.now.size(); ++b)
        groupActive[b / lanes::width] = groupActive[b / lanes::width] || active.now[b];

    packed.pack ([&] (size_t b) { return groupActive[b / lanes::width]; });
    for (size_t g = 0; g < packed.groups(); ++g)
    {
        const size_t bandGroup = packed.bandOfLane[g * lanes::width] / lanes::width;
        bandGroupOfLaneGroup[g] = bandGroup;
        pumpedGroup[g] = false;
        for (size_t l = 0; l < lanes::width && bandGroup * lanes::width + l < (size_t) bandbank::numBands; ++l)
            pumpedGroup[g] = pumpedGroup[g] || pumpOn[bandGroup * lanes::width + l];
    }

    laneSections.pack (sections, packed);
    packed.fill (laneLevels, [this] (size_t b) { return std::abs (levels[b]); });
    packed.fill (laneActive, [this] (size_t b) { return active.now[b] ? 1.0f : 0.0f; });
    packed.fill (lanePumpOn, [this] (size_t b) { return pumpOn[b] ? 1.0f : 0.0f; });
}

void BandHaasPumpBank::processChannel (size_t channel, float* data, size_t length) noexcept
{
    using lanes::Vec;
    auto& state = channelStates[channel];
    bandshape::LaneStates filters;
    filters.load (state.filters, packed);

    bandshape::LaneValues targets, delays;
    packed.fill (targets, [&] (size_t b) { return targetDelaySeconds (b, channel) * (float) sampleRate; });
    packed.fill (delays,
                 [&] (size_t b)
                 {
                     // An unset delay starts at its target.
                     const float current = state.currentDelays[b];
                     return current < 0.0f ? targetDelaySeconds (b, channel) * (float) sampleRate : current;
                 });

    std::array<float*, bandshape::laneCount> rings;
    for (size_t l = 0; l < rings.size(); ++l)
        rings[l] = l < packed.count ? state.ring (packed.bandOfLane[l], ringSize) : paddingRing.data();

    const int mask = (int) ringSize - 1;
    const Vec glide = Vec::broadcast (delayGlide);
    const Vec zero = Vec::broadcast (0.0f);
    const Vec longest = Vec::broadcast ((float) maximumDelaySamples);
    const size_t groups = packed.groups();
    size_t i = 0;

    bandshape::addLaneChanges (data, length, wet, laneRows, packed,
                               [&] (float input, bandshape::LaneValues& row)
                               {
                                   const auto x = Vec::broadcast (input);
                                   state.write = (state.write + 1) & mask;
                                   const int write = state.write;

                                   for (size_t g = 0; g < groups; ++g)
                                   {
                                       float* const* ring = rings.data() + g * lanes::width;
                                       alignas (16) float band[lanes::width];
                                       bandshape::processGroup (laneSections, filters, g, x).store (band);
                                       for (size_t k = 0; k < lanes::width; ++k)
                                           ring[k][write] = band[k];

                                       // The delay glides toward its target; the copy is read between two samples.
                                       Vec d = delays.group (g);
                                       d = d + (targets.group (g) - d) * glide;
                                       delays.setGroup (g, d);
                                       std::int32_t whole[lanes::width];
                                       const Vec clamped = lanes::clamp (d, zero, longest);
                                       const Vec fraction = clamped - lanes::truncate (clamped, whole);
                                       float newer[lanes::width], older[lanes::width];
                                       for (size_t k = 0; k < lanes::width; ++k)
                                       {
                                           newer[k] = ring[k][(write - whole[k]) & mask];
                                           older[k] = ring[k][(write - whole[k] - 1) & mask];
                                       }
                                       const Vec n = Vec::of (newer[0], newer[1], newer[2], newer[3]);
                                       const Vec o = Vec::of (older[0], older[1], older[2], older[3]);
                                       const Vec copy = n + fraction * (o - n);

                                       Vec gain = laneLevels.group (g);
                                       if (pumpedGroup[g])
                                           gain = lanes::select (lanePumpOn.group (g) > zero,
                                                                 gain * envelopeRows[i].group (bandGroupOfLaneGroup[g]),
                                                                 gain);
                                       row.setGroup (g, lanes::select (laneActive.group (g) > zero, gain * copy, zero));
                                   }
                                   ++i;
                               });

    filters.store (state.filters, packed);
    for (size_t l = 0; l < packed.count; ++l)
        state.currentDelays[packed.bandOfLane[l]] = delays.v[l];

    bandshape::resetNonFinite (
        packed, [&] (size_t b) { return state.filters[b].isFinite(); },
        [&] (size_t b)
        {
            state.filters[b].reset();
            state.clearRing (b, ringSize);
        });
}
