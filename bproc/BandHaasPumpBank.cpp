/*
 * Adds a band-passed, delayed copy of each channel back onto that channel, per frequency band,
 * with the copy's gain optionally shaped by a kick-triggered envelope. The setters store levels,
 * Qs, frequencies, delays and pump switches, and they redesign only what changed. prepare sizes
 * every buffer and must run before process. process splits a block into chunks: per chunk it
 * derives a kick gate from the channel average and turns the pump envelopes into gain buffers
 * shared by the channels. Then, per channel, it band-passes the active bands in SIMD lanes, writes
 * them into per-band power-of-two rings and reads each band's gliding delayed copy into the wet
 * buffer.
 */
#include "bproc/BandHaasPumpBank.h"

namespace
{
// A band whose level magnitude is below this is treated as off: it does not count as active and
// does not make anyLevel true.
constexpr float haasOffBelow = 0.0001f;
// Upper clamp for every target delay in seconds; prepare sizes the rings from the same 30 ms.
constexpr float longestDelaySeconds = 0.03f;
} // namespace

// Zeroes only one band's ring of size samples; the 32 spare samples of spacing after it are not
// touched.
void BandHaasPumpBank::ChannelState::clearRing (size_t band, size_t size) noexcept
{
    std::fill_n (ring (band, size), size, 0.0f);
}

// Designs sections at the default rate before any prepare, and sets every live pump level to 0 for
// a reader that polls early.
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
    // One-pole glide with a 30 ms time constant. At 48 kHz maximumDelaySamples is 8 + 1440 = 1448,
    // and delayGlide is 1 - exp(-1/1440) ≈ 0.000694, so each sample closes about 0.07 % of the
    // remaining gap.
    delayGlide = 1.0f - (float) std::exp (-1.0 / (0.03 * sampleRate));

    // Room for the longest delay, the older neighbour its interpolation reads and a piece written
    // ahead of its reads.
    ringSize = (size_t) juce::nextPowerOfTwo (maximumDelaySamples + 2 + (int) bandshape::lanePieceLength);
    // Clearing before resizing drops every old state, so each channel restarts with
    // default-constructed state, zeroed rings and write position 0, even when the channel count is
    // unchanged.
    channelStates.clear();
    channelStates.resize ((size_t) channels);
    for (auto& state : channelStates)
    {
        state.rings.assign (ChannelState::spacing (ringSize) * (size_t) bandbank::numBands, 0.0f);
        state.write = 0;
        // -1 marks a band as never run, so its first addCopy starts at the target delay instead of
        // gliding in from 0.
        state.currentDelays.fill (-1.0f);
    }

    wet.assign (block, 0.0f);
    gate.assign (block, 0.0f);
    for (auto& g : pumpGains)
        g.assign (block, 0.0f);

    kickDetector.prepare (sampleRate);
    // Attack with a 1 ms time constant: at 48 kHz it is 1 - exp(-1/48) ≈ 0.0206.
    pumpAttack = 1.0f - (float) std::exp (-1.0 / (0.001 * sampleRate));
    pumpEnvelopes.fill (0.0f);
    for (auto& level : livePumpLevels)
        level.store (0.0f, std::memory_order_relaxed);
    pumpsAtRest = true;

    // Release coefficients depend on the rate: recompute them from the stored times.
    const auto releaseTimes = pumpReleaseMs;
    // Every stored time is at least 1 ms, so filling with -1 makes setPumps treat each band as
    // changed and recompute its coefficient at the new rate.
    pumpReleaseMs.fill (-1.0f);
    setPumps (pumpOn, releaseTimes);

    // prepare also forgets levels and Qs, so no band adds a copy until setLevels runs again.
    levels.fill (0.0f);
    anyLevel = false;
    qs.fill (bandbank::defaultQ);
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designFilters();
    active = {};
}

void BandHaasPumpBank::reset() noexcept
{
    // Only running state is cleared here; levels, Qs, frequencies, delays and pump settings stay
    // as they are, unlike in prepare.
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
    pumpsAtRest = true;
}

// Rebuilds the whole section row from the current rate, frequencies and Qs.
void BandHaasPumpBank::designFilters() { bandshape::designRow (sections, sampleRate, frequencies, qs); }

void BandHaasPumpBank::setLevels (const bandbank::Values& newLevels, float defaultLeftSeconds,
                                  float defaultRightSeconds)
{
    // NaN leaves the stored default delay unchanged, so a caller can update the levels alone.
    if (!std::isnan (defaultLeftSeconds))
        defaultLeft = defaultLeftSeconds;
    if (!std::isnan (defaultRightSeconds))
        defaultRight = defaultRightSeconds;

    // The band-pass does not depend on the level, so a level change needs no redesign.
    bandbank::storeChanged (
        levels, newLevels, [] (float l) { return std::clamp (l, -1.0f, 1.0f); }, [] (int) {});
    // Recomputed over all bands, not only the changed ones, so it turns false once the last band
    // drops below haasOffBelow.
    anyLevel = std::any_of (levels.begin(), levels.end(), [] (float l) { return std::abs (l) >= haasOffBelow; });
}

void BandHaasPumpBank::setQs (const bandbank::Values& bandQs)
{
    // The callback rebuilds one band's band-pass at its current frequency with the newly stored Q;
    // the other bands keep their sections.
    bandbank::storeChanged (qs, bandQs, bandbank::clampQ,
                            [this] (int b) {
                                sections[(size_t) b] =
                                    bandshape::bandPass (sampleRate, frequencies[(size_t) b], qs[(size_t) b]);
                            });
}

void BandHaasPumpBank::setFrequencies (const bandbank::Values& frequenciesHz)
{
    // One differing frequency redesigns every band, because designFilters works on the whole row.
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
        designFilters();
}

void BandHaasPumpBank::setPerBandDelays (const bandbank::Values& leftSeconds,
                                         const bandbank::Values& rightSeconds) noexcept
{
    bandbank::storeIfAnyDiffers (delaysLeft, leftSeconds);
    bandbank::storeIfAnyDiffers (delaysRight, rightSeconds);
    // Every call switches per-band delays on, even when neither array changed;
    // setPerBandDelaysEnabled switches back to the default delays.
    perBandDelaysEnabled = true;
}

void BandHaasPumpBank::setPumps (const Switches& newPumpOn, const bandbank::Values& releaseMs) noexcept
{
    pumpOn = newPumpOn;
    // With no pump on, process skips the kick detector altogether.
    anyPumpOn = std::any_of (pumpOn.begin(), pumpOn.end(), [] (bool on) { return on; });

    for (size_t b = 0; b < releaseMs.size(); ++b)
    {
        // NaN and anything below 1 ms become 1 ms; a time equal to the stored one skips the exp.
        const float ms = std::isnan (releaseMs[b]) ? 1.0f : std::max (releaseMs[b], 1.0f);
        if (ms == pumpReleaseMs[b])
            continue;

        pumpReleaseMs[b] = ms;
        // For 150 ms at 48 kHz, that is 7200 samples and a coefficient of 1 - exp(-1/7200) ≈
        // 0.000139.
        pumpRelease[b] = 1.0f - (float) std::exp (-1.0 / ((double) ms * sampleRate / 1000.0));
    }
}

float BandHaasPumpBank::getLivePumpLevel (int band) const noexcept
{
    // An out-of-range band reads as 0 instead of indexing past the array.
    if (band < 0 || band >= bandbank::numBands)
        return 0.0f;

    return livePumpLevels[(size_t) band].load (std::memory_order_relaxed);
}

float BandHaasPumpBank::getCurrentDelay (int channel, int band) const noexcept
{
    // An unknown channel or band returns -1, the same value as a band that never ran.
    if (channel < 0 || (size_t) channel >= channelStates.size() || band < 0 || band >= bandbank::numBands)
        return -1.0f;

    return channelStates[(size_t) channel].currentDelays[(size_t) band];
}

void BandHaasPumpBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // Extra block channels pass untouched. Before prepare, channelStates is empty, so n exceeds
    // its size and the block is left as it is.
    const size_t n = std::min ((size_t) channels, block.getNumChannels());
    const size_t numSamples = block.getNumSamples();
    if (n == 0 || numSamples == 0 || n > channelStates.size())
        return;

    // Nothing on: no band can start, and the pumps only need clearing once.
    if (!anyPumpOn && !anyLevel)
    {
        active.rest();
        // pumpsAtRest makes this clearing happen once per quiet stretch instead of on every block.
        if (!pumpsAtRest)
        {
            pumpEnvelopes.fill (0.0f);
            for (auto& level : livePumpLevels)
                level.store (0.0f, std::memory_order_relaxed);
            pumpsAtRest = true;
        }
        return;
    }

    // If no band is active, the channels skip filtering and delay, but the pump envelopes still
    // advance.
    const bool anyBand = active.update ([this] (size_t b) { return std::abs (levels[b]) >= haasOffBelow; });

    // A band that comes back starts from silence and glides from its new delay, never replaying
    // the copy it held when it stopped.
    for (size_t b = 0; b < active.now.size(); ++b)
    {
        if (!active.started (b))
            continue;

        // Every channel is reset, so all sides of a returning band restart together.
        for (auto& state : channelStates)
        {
            state.filters[b].reset();
            state.clearRing (b, ringSize);
            state.currentDelays[b] = -1.0f;
        }
    }

    // Set before the chunks, so the next quiet block clears the envelopes again.
    pumpsAtRest = false;
    // packed lists the active bands as lanes in band order, and laneSections copies their sections
    // into lane layout; both stay fixed for the whole block.
    packed.pack ([this] (size_t b) { return active.now[b]; });
    laneSections.pack (sections, packed);
    // Each chunk is at most wet.size() samples, the length the work buffers were given in prepare.
    bandshape::forEachChunk (numSamples, wet.size(),
                             [&] (size_t start, size_t length)
                             {
                                 if (anyPumpOn)
                                     computeGate (block, n, start, length);
                                 // The envelopes must reach pumpGains before processChannel, which
                                 // reuses laneRows for its band-passed samples.
                                 computePumpEnvelopes (length);

                                 if (anyBand)
                                     for (size_t c = 0; c < n; ++c)
                                         processChannel (c, block.getChannelPointer (c) + start, length);
                             });

    // Published once per block, so a reader sees the envelope at the block's end; a band without
    // pump reports 0.
    for (size_t b = 0; b < pumpEnvelopes.size(); ++b)
        livePumpLevels[b].store (pumpOn[b] ? pumpEnvelopes[b] : 0.0f, std::memory_order_relaxed);
}

void BandHaasPumpBank::computeGate (juce::dsp::AudioBlock<float>& block, size_t numChannels, size_t start,
                                    size_t length) noexcept
{
    // Averages the channels before detection: with two channels the input is (L + R) × 0.5. The
    // max guards against dividing by 0 channels.
    const float scale = 1.0f / (float) std::max ((size_t) 1, numChannels);
    for (size_t i = 0; i < length; ++i)
    {
        float sum = 0.0f;
        for (size_t c = 0; c < numChannels; ++c)
            sum += block.getSample ((int) c, (int) (start + i));

        // The gate is 1 only on samples the detector flags as a hit, and 0 elsewhere.
        gate[i] = kickDetector.processSample (sum * scale).hit ? 1.0f : 0.0f;
    }
}

void BandHaasPumpBank::computePumpEnvelopes (size_t length) noexcept
{
    // Runs over all bands, not just the active ones, so a pump envelope keeps moving while its
    // band's level is off.
    const auto all = bandshape::PackedBands::allBands();
    bandshape::LaneValues env, release, level;
    // A band without pump starts from 0, so switching its pump on begins from silence.
    all.fill (env, [this] (size_t b) { return pumpOn[b] ? pumpEnvelopes[b] : 0.0f; });
    all.fill (release, [this] (size_t b) { return pumpRelease[b]; });
    all.fill (level, [this] (size_t b) { return std::abs (levels[b]); });

    // One flag per lane group; a group with no pumped band skips the recurrence.
    std::array<bool, bandshape::laneGroups> pumped{};
    for (size_t b = 0; b < pumpOn.size(); ++b)
        pumped[b / lanes::width] = pumped[b / lanes::width] || pumpOn[b];

    // The bands' envelopes side by side (the groups' recurrences interleaved), then each band's
    // times its level into its own buffer, shared by the channels.
    bandshape::withLanes (
        [&] (auto lane) ORVEL_LANES_LAMBDA
        {
            using V = decltype (lane);
            const V attack = V::broadcast (pumpAttack);
            const size_t groups = all.groups<V>();
            bandshape::forEachChunk (
                length, bandshape::lanePieceLength,
                [&] (size_t start, size_t pieceLength) ORVEL_LANES_LAMBDA
                {
                    for (size_t i = 0; i < pieceLength; ++i)
                    {
                        const V open = V::broadcast (gate[start + i]);
                        for (size_t g = 0; g < groups; ++g)
                        {
                            if (!bandshape::anyInGroup<V> (pumped, g))
                                continue;

                            // Opens within about a millisecond after a kick, dies away with the
                            // band's release.
                            V e = env.group<V> (g);
                            // Attack applies while the gate is above the envelope, release
                            // otherwise. From 0 with the gate at 1 and attack 0.0206, one sample
                            // gives 0.0206; once the gate is back at 0, each sample moves the
                            // envelope toward 0 by the release fraction.
                            e = e + (open - e) * lanes::select (open > e, attack, release.group<V> (g));
                            env.setGroup (g, e);
                            laneRows[i].setGroup (g, e);
                        }
                    }

                    // Transposes the piece's rows into each band's pumpGains at this chunk's
                    // offset, weighted by the band's absolute level.
                    bandshape::rowsToColumns (
                        laneRows, 0, pieceLength, all.count, [&] (size_t b) { return pumpGains[b].data() + start; },
                        &level);
                });
        });

    // The lane values carry the envelopes into the next block; a band without pump is stored as 0.
    for (size_t b = 0; b < pumpEnvelopes.size(); ++b)
        pumpEnvelopes[b] = pumpOn[b] ? env.v[b] : 0.0f;
}

float BandHaasPumpBank::targetDelaySeconds (size_t band, size_t channel) const noexcept
{
    float seconds;
    // Channel 0 takes the left delay and every other channel the right.
    if (perBandDelaysEnabled)
        seconds = channel == 0 ? delaysLeft[band] : delaysRight[band];
    else
    {
        // A negative level swaps the sides of the default delays.
        const bool leftSide = (channel == 0) == (levels[band] >= 0.0f);
        // With defaults of 0.01 and 0.02 s, a level of -0.5 makes channel 0 pick 0.02 s and
        // channel 1 pick 0.01 s.
        seconds = leftSide ? defaultLeft : defaultRight;
    }

    // Clamped to 0..30 ms, which stays inside maximumDelaySamples because prepare adds 8 spare
    // samples.
    return std::clamp (seconds, 0.0f, longestDelaySeconds);
}

void BandHaasPumpBank::processChannel (size_t channel, float* data, size_t length) noexcept
{
    auto& state = channelStates[channel];
    bandshape::LaneStates filters;
    // The active bands' filter states live in lanes for the whole call and are stored back after
    // it.
    filters.load (state.filters, packed);
    // wet is shared by all channels, so it is cleared for each channel; only the first length
    // samples are used.
    std::fill_n (wet.begin(), length, 0.0f);
    const int mask = (int) ringSize - 1;

    bandshape::forEachChunk (length, bandshape::lanePieceLength,
                             [&] (size_t start, size_t pieceLength)
                             {
                                 bandshape::withLanes (
                                     [&] (auto lane) ORVEL_LANES_LAMBDA
                                     {
                                         using V = decltype (lane);
                                         const size_t groups = packed.groups<V>();
                                         for (size_t i = 0; i < pieceLength; ++i)
                                         {
                                             // Each input sample is broadcast to every lane, and
                                             // each group's lanes run their own bands'
                                             // band-passes.
                                             const auto x = V::broadcast (data[start + i]);
                                             for (size_t g = 0; g < groups; ++g)
                                                 laneRows[i].setGroup (
                                                     g, bandshape::processGroup (laneSections, filters, g, x));
                                         }
                                     });

                                 // Rings are written before any copy is read, so a delay of 0
                                 // reads the sample just filtered.
                                 writeRings (state, pieceLength);
                                 for (size_t l = 0; l < packed.count; ++l)
                                     addCopy (l, channel, start, pieceLength);
                                 // write now points at the piece's last sample, which addCopy
                                 // takes as before for the next piece.
                                 state.write = (state.write + (int) pieceLength) & mask;
                             });

    // The dry signal stays; the copies are added on top.
    for (size_t i = 0; i < length; ++i)
        data[i] += wet[i];

    filters.store (state.filters, packed);
    // A band whose filter went non-finite is reset and its ring cleared, so later reads do not
    // replay the bad samples.
    bandshape::resetNonFinite (
        packed, [&] (size_t b) { return state.filters[b].isFinite(); },
        [&] (size_t b)
        {
            state.filters[b].reset();
            state.clearRing (b, ringSize);
        });
}

void BandHaasPumpBank::writeRings (ChannelState& state, size_t length) noexcept
{
    // The piece goes into the rings before any read: a read never reaches back as far as a
    // piece's length beyond the longest delay, so nothing it needs is overwritten.
    const size_t first = (size_t) ((state.write + 1) & ((int) ringSize - 1));
    const size_t untilEnd = std::min (length, ringSize - first);
    bandshape::rowsToColumns (laneRows, 0, untilEnd, packed.count,
                              [&] (size_t l) { return state.ring (packed.bandOfLane[l], ringSize) + first; });
    if (untilEnd < length)
        bandshape::rowsToColumns (laneRows, untilEnd, length - untilEnd, packed.count,
                                  [&] (size_t l) { return state.ring (packed.bandOfLane[l], ringSize); });
}

void BandHaasPumpBank::addCopy (size_t lane, size_t channel, size_t pieceStart, size_t length) noexcept
{
    const size_t band = packed.bandOfLane[lane];
    auto& state = channelStates[channel];
    float* ring = state.ring (band, ringSize);
    const int mask = (int) ringSize - 1;
    const int before = state.write; // where the sample before this piece went

    // The target is in samples: 0.01 s at 48 kHz is 480.
    const float target = targetDelaySeconds (band, channel) * (float) sampleRate;
    // A band on its first run starts at its target instead of gliding.
    float delay = state.currentDelays[band] < 0.0f ? target : state.currentDelays[band];
    const float level = std::abs (levels[band]);
    const float maxDelay = (float) maximumDelaySamples;
    // With the pump, the level times the envelope, sample by sample.
    const float* gain = pumpOn[band] ? pumpGains[band].data() + pieceStart : nullptr;
    float* out = wet.data() + pieceStart;

    const auto readAt = [&] (int position, float d)
    {
        // Delay 0 is the sample just written; between two samples the copy is interpolated.
        const int whole = (int) d;
        const float fraction = d - (float) whole;
        const float newer = ring[(position - whole) & mask];
        const float older = ring[(position - whole - 1) & mask];
        return newer + fraction * (older - newer);
    };

    // The glide stops where its step no longer moves the delay: on the target, or a hair from it
    // where the step rounds away. From there on the delay stays as it is.
    if (delay + (target - delay) * delayGlide != delay)
    {
        // Gliding: the delay moves every sample.
        for (size_t i = 0; i < length; ++i)
        {
            delay += (target - delay) * delayGlide;
            // The clamp keeps each read inside the ring while the glide passes through any value.
            const float copy = readAt (before + 1 + (int) i, std::clamp (delay, 0.0f, maxDelay));
            out[i] += (gain != nullptr ? gain[i] : level) * copy;
        }
        // Saving the glided delay lets the next piece continue the glide from where this one
        // stopped.
        state.currentDelays[band] = delay;
        return;
    }

    // Settled: the copy is the ring read straight through, between the same two neighbours every
    // sample.
    state.currentDelays[band] = delay;
    // Settled, the whole and fractional parts are worked out once for the whole piece.
    const float d = std::clamp (delay, 0.0f, maxDelay);
    const int whole = (int) d;
    const float fraction = d - (float) whole;

    // The runs are plain loops over samples: built for AVX2 where the processor has it, they take
    // eight samples at a time.
    bandshape::withLanes (
        [&] (auto) ORVEL_LANES_LAMBDA
        {
            for (size_t i = 0; i < length;)
            {
                // The index of sample i's newer neighbour.
                const int position = (before + 1 + (int) i - whole) & mask;
                if (position == 0)
                {
                    // The older neighbour wraps to the ring's end.
                    out[i] += (gain != nullptr ? gain[i] : level) * readAt (before + 1 + (int) i, d);
                    ++i;
                    continue;
                }

                // A run ends where newer would pass the ring's end. Because position is at least
                // 1, older = newer - 1 stays in the ring as well.
                const size_t run = std::min (length - i, ringSize - (size_t) position);
                const float* newer = ring + position;
                const float* older = newer - 1;
                float* o = out + i;
                if (gain != nullptr)
                {
                    const float* g = gain + i;
                    for (size_t k = 0; k < run; ++k)
                        o[k] += g[k] * (newer[k] + fraction * (older[k] - newer[k]));
                }
                else
                {
                    for (size_t k = 0; k < run; ++k)
                        o[k] += level * (newer[k] + fraction * (older[k] - newer[k]));
                }
                i += run;
            }
        });
}
