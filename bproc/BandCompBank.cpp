/*
 * A per-band compressor over the band grid. A band-pass detector per band follows the mean of all
 * channels. Each band whose compression target is active gets a peak gain filter, and its gain is
 * updated once per window (about 50 ms) from the window's detector peak. Running bands' gain
 * filters run in series on every prepared channel. When a running band's filter frequency or Q
 * changes, the old design keeps filtering a copy of each piece's start while the output crossfades
 * to the new design over about 10 ms. A further move during a fade waits for its end.
 */
#include "bproc/BandCompBank.h"

#include "dsp/Gain.h"

// All three coefficient rows are allocated here, so later redesigns only rewrite them in place.
BandCompBank::BandCompBank()
    : detectorCoefficients (bandbank::makeCoefficientRow())
    , gainCoefficients (bandbank::makeCoefficientRow())
    , fadingCoefficients (bandbank::makeCoefficientRow())
{
    frequencies = bandGridFrequencies();
    gainFilters.resize ((size_t) channels);
}

void BandCompBank::prepare (const juce::dsp::ProcessSpec& spec)
{
    // An invalid sample rate falls back to 44100. The window is 0.05 s, e.g. 2400 samples at 48
    // kHz, and never under 1 sample.
    sampleRate = bandbank::validSampleRate (spec.sampleRate, 44100.0);
    windowLength = std::max (1, (int) std::lround (0.05 * sampleRate));
    detectors = {};

    channels = bandbank::channelCount (spec);
    gainFilters.assign ((size_t) channels, {});
    fadingFilters.assign ((size_t) channels, {});

    // The sidechain and fade copy hold one maximum-size block, at least 1 sample; process splits
    // longer blocks into pieces of this size.
    sidechain.assign (std::max ((size_t) 1, bandbank::blockLength (spec)), 0.0f);
    fadeWork.setSize (channels, (int) sidechain.size());
    // The fade lasts 10 ms but at least 32 samples: 480 at 48 kHz, 32 at 2 kHz.
    fadeLength = std::max (32, (int) std::lround (0.01 * sampleRate));

    compressionTargets.fill (0.0f);
    gains.fill (0.0f);
    windowPeaks.fill (0.0f);
    wasRunning.fill (false);
    anyTarget = false;
    resting = true;
    windowPosition = 0;
    // Band centres come from the stored warp values, so a warp set before prepare survives it.
    frequencies = bandbank::gridFrequencies (warpLow, warpHigh);
    designDetectors();
    designGainFilters();
}

void BandCompBank::reset() noexcept
{
    // Targets and designed frequencies stay. Gains return to 0, and designGainFilters rebuilds the
    // gain filters at 0 dB and cancels any fade.
    detectors = {};
    std::fill (gainFilters.begin(), gainFilters.end(), bandshape::StateRow{});

    gains.fill (0.0f);
    windowPeaks.fill (0.0f);
    windowPosition = 0;
    resting = false; // the next piece finds out again
    designGainFilters();
}

void BandCompBank::setTargetFrequencies (const bandbank::Values& frequenciesHz) noexcept
{
    const bool changed = bandbank::storeIfAnyDiffers (targetFrequencies, frequenciesHz);
    // The first call moves the gain filters even when the values equal the stored ones, since
    // until then gainFilterFrequency ignores the targets.
    if (changed || !targetsSet)
    {
        targetsSet = true;
        moveGainFilters();
    }
}

namespace
{
// Stores q clamped to 0.3..12 when it differs (approximate compare); NaN changes nothing.
bool storeSidechainQ (float& stored, float q) noexcept
{
    if (std::isnan (q))
        return false;

    q = std::clamp (q, 0.3f, 12.0f);
    if (approximatelyEqualValues (q, stored))
        return false;

    stored = q;
    return true;
}
} // namespace

void BandCompBank::setDetectorQ (float q) noexcept
{
    if (storeSidechainQ (detectorQ, q))
        designDetectors();
}

void BandCompBank::setTargetQ (float q) noexcept
{
    if (storeSidechainQ (targetQ, q))
        moveGainFilters();
}

void BandCompBank::setFrequencies (const bandbank::Values& frequenciesHz) noexcept
{
    if (bandbank::storeIfAnyDiffers (frequencies, frequenciesHz))
    {
        designDetectors();
        moveGainFilters();
    }
}

void BandCompBank::setCompressionTargets (const bandbank::Values& targetsDb) noexcept
{
    for (size_t b = 0; b < targetsDb.size(); ++b)
        compressionTargets[b] = std::isnan (targetsDb[b]) ? 0.0f : std::clamp (targetsDb[b], -200.0f, 200.0f);
    // anyTarget lets process skip all filtering once the bank is resting.
    anyTarget = std::any_of (compressionTargets.begin(), compressionTargets.end(), isActive);
}

void BandCompBank::designDetectors() noexcept
{
    for (size_t b = 0; b < detectorCoefficients.size(); ++b)
    {
        // A band above 0.49 fs is designed at 0.49 fs, e.g. 21609 Hz at 44.1 kHz.
        const double f = bandbank::designFrequency (frequencies[b], sampleRate);
        assignFilterCoefficients (*detectorCoefficients[b],
                                  designMatchedBiquad (MatchedShape::bandPass, f, 0.0, detectorQ, sampleRate));
    }
}

void BandCompBank::designGainFilters() noexcept
{
    // Redesigns every band directly, with no fade, and drops any pending move. This is only for
    // prepare and reset, where the filter states have just been cleared.
    fadeRemaining = 0;
    movePending = false;
    for (int b = 0; b < bandbank::numBands; ++b)
    {
        designedFrequencies[(size_t) b] = gainFilterFrequency (b);
        designedQ[(size_t) b] = targetQ;
        updateGainFilter (b);
    }
}

void BandCompBank::moveGainFilters() noexcept
{
    // Bands with unchanged frequency and Q are skipped. Running bands with changes only mark a
    // fade; resting bands take the new design at once.
    movePending = false;
    bool fade = false;
    for (int band = 0; band < bandbank::numBands; ++band)
    {
        const auto b = (size_t) band;
        const double f = gainFilterFrequency (band);
        if (f == designedFrequencies[b] && targetQ == designedQ[b])
            continue;
        if (wasRunning[b])
        {
            fade = true;
            continue;
        }
        // A band at rest starts from clean states, so it takes the new design at once, in the
        // fading design too should it start during a fade.
        designedFrequencies[b] = fadingFrequencies[b] = f;
        designedQ[b] = fadingQ[b] = targetQ;
        updateGainFilter (band);
    }

    if (!fade)
        return;
    // A move during a fade is deferred, and endFadePiece calls this again once the fade ends.
    if (fadeRemaining > 0)
        movePending = true;
    else
        beginFade();
}

void BandCompBank::beginFade() noexcept
{
    // The old coefficient objects become the fading design without allocating. The swapped-in
    // row's stale values are all overwritten by updateGainFilter below.
    std::swap (gainCoefficients, fadingCoefficients);
    fadingFrequencies = designedFrequencies;
    fadingQ = designedQ;
    // The fading side continues from the current states. Only bands whose design changes restart
    // their new-design states from zero; unchanged bands keep theirs.
    std::copy (gainFilters.begin(), gainFilters.end(), fadingFilters.begin());
    for (int band = 0; band < bandbank::numBands; ++band)
    {
        const auto b = (size_t) band;
        const double f = gainFilterFrequency (band);
        if (f != designedFrequencies[b] || targetQ != designedQ[b])
            bandshape::resetBand (gainFilters, b);
        designedFrequencies[b] = f;
        designedQ[b] = targetQ;
        updateGainFilter (band);
    }
    // Set after the loop, so updateGainFilter above rewrote only the new row and left the fading
    // row with the old coefficients.
    fadeRemaining = fadeLength;
}

double BandCompBank::gainFilterFrequency (int band) const noexcept
{
    const float target = targetFrequencies[(size_t) band];
    // A target frequency counts only once targets are set and it is at least 1 Hz; 0, for
    // instance, falls back to the band centre.
    const float f = targetsSet && target >= 1.0f ? target : frequencies[(size_t) band];
    return bandbank::designFrequency (f, sampleRate);
}

void BandCompBank::updateGainFilter (int band) noexcept
{
    if (band < 0 || band >= bandbank::numBands)
        return;

    const auto b = (size_t) band;
    // A gain of -100 dB or lower gives a linear gain of 0.
    const double linearGain = bandbank::gainFromDb (gains[b]);
    assignFilterCoefficients (*gainCoefficients[b],
                              matchedPeakCoeffs (sampleRate, designedFrequencies[b], designedQ[b], linearGain));
    // The fading design follows the gain as well, so neither side lags the compression.
    if (fadeRemaining > 0)
        assignFilterCoefficients (*fadingCoefficients[b],
                                  matchedPeakCoeffs (sampleRate, fadingFrequencies[b], fadingQ[b], linearGain));
}

BiquadCoeffs BandCompBank::getDetectorSection (int band) const noexcept
{
    // Out-of-range bands are clamped, e.g. -1 reads band 0.
    return bandbank::sectionOf (*detectorCoefficients[(size_t) std::clamp (band, 0, numGridBands - 1)]);
}

BiquadCoeffs BandCompBank::getGainSection (int band) const noexcept
{
    return bandbank::sectionOf (*gainCoefficients[(size_t) std::clamp (band, 0, numGridBands - 1)]);
}

void BandCompBank::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t capacity = sidechain.size();
    const size_t numSamples = block.getNumSamples();
    // An empty block returns without advancing the window.
    if (block.getNumChannels() == 0 || numSamples == 0 || capacity == 0)
        return;

    // Idle path: only the window counter advances, piece by piece as in the full path. Its end is
    // ignored, since with no targets and all gains and peaks at 0 endWindow would change nothing.
    if (!anyTarget && resting)
    {
        for (size_t start = 0; start < numSamples; start += capacity)
            advanceWindow (std::min (capacity, numSamples - start));
        return;
    }

    // Pieces never exceed the sidechain's length, e.g. 1000 samples with capacity 512 become 512
    // and 488.
    for (size_t start = 0; start < numSamples; start += capacity)
        processPiece (block.getSubBlock (start, std::min (capacity, numSamples - start)));
}

bool BandCompBank::advanceWindow (size_t pieceLength) noexcept
{
    // Tested once per piece, so a piece longer than the window still gives one update.
    windowPosition += (int) pieceLength;
    // Example: a 2400-sample window with 512-sample pieces ends on the fifth piece (2560); the 160
    // samples beyond are dropped, as the position restarts at 0.
    if (windowPosition < windowLength)
        return false;

    windowPosition = 0;
    return true;
}

void BandCompBank::processPiece (juce::dsp::AudioBlock<float> block) noexcept
{
    const size_t numChannels = block.getNumChannels();
    const size_t numSamples = block.getNumSamples();

    // Bands that start running again begin from clean filters.
    for (size_t b = 0; b < (size_t) bandbank::numBands; ++b)
    {
        const bool running = isActive (compressionTargets[b]);
        if (running && !wasRunning[b])
        {
            // A band starting to run again begins with a cleared detector and cleared new-design
            // and fading gain filter states.
            detectors[b].reset();
            bandshape::resetBand (gainFilters, b);
            bandshape::resetBand (fadingFilters, b);
        }
        wasRunning[b] = running;
    }

    // With no band running there is nothing to detect or filter; the window still counts on.
    runningBands.pack ([this] (size_t b) { return isActive (compressionTargets[b]); });
    const bool anyRunning = runningBands.count > 0;
    if (anyRunning)
    {
        // Sidechain: the mean of all channels.
        const float scale = 1.0f / (float) numChannels;
        for (size_t i = 0; i < numSamples; ++i)
        {
            float sum = 0.0f;
            for (size_t ch = 0; ch < numChannels; ++ch)
                sum += block.getSample ((int) ch, (int) i);
            sidechain[i] = sum * scale;
        }
        detect (numSamples);
    }

    // The window ends after detection, so this piece's peak counts. It ends before filtering, so
    // new gains already shape this piece.
    if (advanceWindow (numSamples))
        endWindow();

    if (anyRunning)
        filterChannels (block);

    const auto zero = [] (float v) { return v == 0.0f; };
    // Resting needs exact zeros. After the last target is cleared, the next window end sets every
    // gain to 0, and the bank rests from that piece on.
    resting = !anyRunning && std::all_of (gains.begin(), gains.end(), zero)
              && std::all_of (windowPeaks.begin(), windowPeaks.end(), zero);
}

void BandCompBank::detect (size_t numSamples) noexcept
{
    bandshape::SectionRow row;
    // Sections for all bands are built; the tracker runs only the bands packed in runningBands.
    for (size_t b = 0; b < row.size(); ++b)
        row[b] = bandcascade::sectionOf (*detectorCoefficients[b]);

    // Each running band's detector on the sidechain; its window peak follows the largest output.
    bandshape::PeakTracker tracker (runningBands, row, detectors, windowPeaks);
    tracker.run (sidechain.data(), numSamples);
    tracker.finish (detectors, windowPeaks);
}

void BandCompBank::filterChannels (juce::dsp::AudioBlock<float>& block) noexcept
{
    // The running bands' gain filters in series, band order, two channels at a time.
    const bandcascade::Layout layout (runningBands.count);
    bandshape::LaneSections sections;
    bandcascade::packSections (sections, layout,
                               [this] (size_t k)
                               { return bandcascade::sectionOf (*gainCoefficients[runningBands.bandOfLane[k]]); });

    // Channels beyond those prepared pass through unfiltered.
    const size_t filteredChannels = std::min ((size_t) channels, block.getNumChannels());
    // The fade copies the piece before processChannels overwrites it with the new design's output.
    if (fadeRemaining > 0)
        runFade (block, filteredChannels, layout);

    bandcascade::processChannels (layout, sections, block, filteredChannels,
                                  [this] (size_t ch, size_t s) -> bandshape::SectionState&
                                  { return gainFilters[ch][runningBands.bandOfLane[s]]; });

    if (fadeRemaining > 0)
        endFadePiece (block, filteredChannels);
}

void BandCompBank::runFade (juce::dsp::AudioBlock<float>& block, size_t filteredChannels,
                            const bandcascade::Layout& layout) noexcept
{
    // The fading design on a copy of the piece's start, before the new design filters the block.
    const size_t length = std::min (block.getNumSamples(), (size_t) fadeRemaining);
    juce::dsp::AudioBlock<float> work (fadeWork);
    work = work.getSubsetChannelBlock (0, filteredChannels).getSubBlock (0, length);
    work.copyFrom (block.getSubsetChannelBlock (0, filteredChannels).getSubBlock (0, length));

    bandshape::LaneSections sections;
    bandcascade::packSections (sections, layout,
                               [this] (size_t k)
                               { return bandcascade::sectionOf (*fadingCoefficients[runningBands.bandOfLane[k]]); });
    bandcascade::processChannels (layout, sections, work, filteredChannels,
                                  [this] (size_t ch, size_t s) -> bandshape::SectionState&
                                  { return fadingFilters[ch][runningBands.bandOfLane[s]]; });
}

void BandCompBank::endFadePiece (juce::dsp::AudioBlock<float>& block, size_t filteredChannels) noexcept
{
    const size_t length = std::min (block.getNumSamples(), (size_t) fadeRemaining);
    const float step = 1.0f / (float) fadeLength;
    // Continues the ramp across pieces. With fadeLength 480 and 224 samples left, the first
    // blended sample takes 256/480 of the new design, and each further sample 1/480 more.
    const float first = (float) (fadeLength - fadeRemaining) * step; // the new design's share
    for (size_t ch = 0; ch < filteredChannels; ++ch)
    {
        float* samples = block.getChannelPointer (ch);
        const float* old = fadeWork.getReadPointer ((int) ch);
        for (size_t s = 0; s < length; ++s)
        {
            const float share = first + (float) s * step;
            samples[s] = old[s] + share * (samples[s] - old[s]);
        }
    }

    fadeRemaining -= (int) length;
    // At the fade's end a deferred move starts the next fade, or applies to resting bands.
    if (fadeRemaining == 0 && movePending)
        moveGainFilters();
}

void BandCompBank::endWindow() noexcept
{
    for (int band = 0; band < bandbank::numBands; ++band)
    {
        const auto b = (size_t) band;
        const float target = compressionTargets[b];
        const float peak = windowPeaks[b];
        windowPeaks[b] = 0.0f;

        const float gain = gains[b];
        if (!isActive (target))
        {
            // An inactive band drops its gain to 0 at once, redesigning only when it was not
            // already 0.
            if (gain != 0.0f)
            {
                gains[b] = 0.0f;
                updateGainFilter (band);
            }
            continue;
        }

        // A peak below 0.0002 lets the gain decay by 0.92 per window, e.g. -2 dB becomes -1.84 dB.
        float next = 0.92f * gain; // silence lets the gain fade
        if (peak >= 0.0002f)
        {
            // -40 dBFS and below gives 0, -10 dBFS and above the full target.
            const float level = std::clamp ((gainToDb (peak) + 40.0f) / 30.0f, 0.0f, 1.0f);
            // A positive target cuts. E.g. a peak of -25 dBFS gives level 0.5, so a target of 6
            // wants -3 dB.
            const float wanted = -target * level;
            // A deeper cut is approached fast (65% per window), a release slowly (25%). From 0 dB
            // toward -3 dB the next gain is -1.95 dB.
            next = std::abs (wanted) > std::abs (gain) ? 0.35f * gain + 0.65f * wanted : 0.75f * gain + 0.25f * wanted;
        }

        // Changes too small to differ skip the redesign.
        if (approximatelyEqualValues (next, gain))
            continue;

        gains[b] = next;
        updateGainFilter (band);
    }
}
