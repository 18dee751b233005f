#include "bproc/BandHaasPumpBank.h"

namespace
{
constexpr float offBelow = 0.0001f;
constexpr float longestDelaySeconds = 0.03f;
} // namespace

void BandHaasPumpBank::DelayRing::prepare (int maximumDelay)
{
    // Room for the longest delay and the older neighbour its interpolation reads.
    samples.assign ((size_t) juce::nextPowerOfTwo (maximumDelay + 2), 0.0f);
    mask = (int) samples.size() - 1;
    write = 0;
}

void BandHaasPumpBank::DelayRing::clear() noexcept
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    write = 0;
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

    channelStates.clear();
    channelStates.resize ((size_t) channels);
    for (auto& state : channelStates)
    {
        for (auto& d : state.delays)
            d.prepare (maximumDelaySamples);
        state.currentDelays.fill (-1.0f);
    }

    wet.assign (block, 0.0f);
    gate.assign (block, 0.0f);
    for (auto& e : envelopes)
        e.assign (block, 0.0f);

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
        for (auto& d : state.delays)
            d.clear();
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
            state.delays[b].clear();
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

    bandshape::addBandChanges (
        block, n, wet, active,
        [&] (size_t start, size_t length)
        {
            if (anyPump)
                computeGate (block, n, start, length);
            computePumpEnvelopes (length);
        },
        [this] (size_t b, size_t c, const float* input, size_t length) { addBand (b, c, input, length); });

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
    for (size_t b = 0; b < pumpEnvelopes.size(); ++b)
    {
        if (!pumpOn[b])
        {
            pumpEnvelopes[b] = 0.0f;
            continue;
        }

        float env = pumpEnvelopes[b];
        float* out = envelopes[b].data();
        for (size_t i = 0; i < length; ++i)
        {
            // Opens within about a millisecond after a kick, dies away with the band's release.
            const float g = gate[i];
            env += (g - env) * (g > env ? pumpAttack : pumpRelease[b]);
            out[i] = env;
        }
        pumpEnvelopes[b] = env;
    }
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

void BandHaasPumpBank::addBand (size_t band, size_t channel, const float* input, size_t length) noexcept
{
    auto& state = channelStates[channel];
    auto& filter = state.filters[band];
    auto& ring = state.delays[band];
    const auto& section = sections[band];

    const float target = targetDelaySeconds (band, channel) * (float) sampleRate;
    float delay = state.currentDelays[band] < 0.0f ? target : state.currentDelays[band];
    const float level = std::abs (levels[band]);
    const float maxDelay = (float) maximumDelaySamples;
    const float* pump = pumpOn[band] ? envelopes[band].data() : nullptr;

    for (size_t i = 0; i < length; ++i)
    {
        delay += (target - delay) * delayGlide;
        ring.push (filter.process (section, input[i]));
        const float copy = ring.read (std::clamp (delay, 0.0f, maxDelay));
        wet[i] += (pump != nullptr ? level * pump[i] : level) * copy;
    }

    state.currentDelays[band] = delay;

    if (!filter.isFinite())
    {
        filter.reset();
        ring.clear();
    }
}
