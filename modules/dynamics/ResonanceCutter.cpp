/*
 * Applies a bank of numCuts peak filters in place and passes every block's input to capture first,
 * even while disabled. Setters only record changes and raise dirty; the next process call
 * redesigns through designCuts. In static mode each active cut filters the whole block. In dynamic
 * mode each cut's depth follows a detector on a mono mix, redesigned every detectorChunk samples.
 * A cut whose design changes while running crossfades from its old filters, which are swapped into
 * the fading set, to the new ones over fadeLength samples.
 */
#include "modules/dynamics/ResonanceCutter.h"

#include "dsp/FloatCompare.h"
#include "dsp/Gain.h"

#include <cmath>

namespace
{
// Deeper than any cut can go.
constexpr float unlimitedExcessDb = 1000.0f;

// The framework's peak design gives NaN for a gain factor of 0 (-100 dB and below): floor it.
double peakGainFactor (double gainDb) noexcept
{
    // At or below -100 dB the factor is 0 before the floor, so -120 dB designs with 1e-15 instead.
    return std::max (1.0e-15, gainDb > -100.0 ? dbToGainPow (gainDb) : 0.0);
}

// Narrows a double-precision design to the six floats the Coefficients objects hold.
std::array<float, 6> toFloat (const std::array<double, 6>& c) noexcept
{
    return { (float) c[0], (float) c[1], (float) c[2], (float) c[3], (float) c[4], (float) c[5] };
}

// Second-order band-pass (bilinear, 0 dB at the centre) for the detectors.
std::array<float, 6> bandPass (double frequencyHz, double q, double sampleRate) noexcept
{
    // k = cot (pi f / fs). At f = fs / 4 with q = 1: k = 1, e = 1/3, b0 = 1/3, a1 = 0, a2 = 1/3.
    // The array is already normalised to a0 = 1.
    const double k = 1.0 / std::tan (juce::MathConstants<double>::pi * frequencyHz / sampleRate);
    const double e = 1.0 / (k / q + 1.0 + k * k);
    const double b0 = k / q * e;
    return toFloat ({ b0, 0.0, -b0, 1.0, 2.0 * e * (1.0 - k * k), e * (1.0 - k / q + k * k) });
}
} // namespace

ResonanceCutter::ResonanceCutter()
{
    for (auto& m : cutMeterDb)
        m.store (0.0f);
}

// Allocates. Every filter gets a neutral placeholder design (1 kHz, Q 4, gain 1), and dirty forces
// the real design on the first block.
void ResonanceCutter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    channels = std::max (1, (int) spec.numChannels);

    for (size_t i = 0; i < (size_t) numCuts; ++i)
    {
        cutCoefficients[i] = new Coefficients (
            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, 1000.0f, 4.0f, 1.0f));
        cutFilters[i].resize ((size_t) channels);
        for (auto& f : cutFilters[i])
        {
            f.coefficients = cutCoefficients[i];
            f.reset();
        }
        // A separate copy, so the swap in beginFade exchanges two distinct coefficient objects
        // rather than aliasing one.
        fadingCoefficients[i] = new Coefficients (*cutCoefficients[i]);
        fadingFilters[i].resize ((size_t) channels);
        for (auto& f : fadingFilters[i])
        {
            f.coefficients = fadingCoefficients[i];
            f.reset();
        }
        fadeRemaining[i] = 0;
        designedGainDb[i] = 0.0f;

        designedCuts[i] = ResonanceCut{};
        active[i] = false;

        detectorNarrow[i].coefficients = Coefficients::makeBandPass (sampleRate, 1000.0f, 4.0f);
        detectorWide[i].coefficients = Coefficients::makeBandPass (sampleRate, 1000.0f, 0.7f);
        detectorNarrow[i].reset();
        detectorWide[i].reset();

        narrowPower[i] = widePower[i] = cutAmountDb[i] = 0.0f;
        cutMeterDb[i].store (0.0f);
    }
    dirty = true;

    // One-pole steps applied once per detector chunk: 10 ms when power rises, 150 ms when it
    // falls, counted in chunks of detectorChunk samples.
    chunkAttack = (float) (1.0 - std::exp (-detectorChunk / (0.010 * sampleRate)));
    chunkRelease = (float) (1.0 - std::exp (-detectorChunk / (0.150 * sampleRate)));
    // At least one detector step, so a host that announces blocks of 0 still gets cuts.
    monoWork.assign ((size_t) std::max ((int) spec.maximumBlockSize, detectorChunk), 0.0f);
    fadeWork.assign (monoWork.size(), 0.0f);
    // 10 ms of crossfade but never under 32 samples; at 48 kHz that is 480.
    fadeLength = std::max (32, (int) std::lround (0.01 * sampleRate));

    capture.prepare (sampleRate);
}

// Clears filter and detector state and drops any running fade, but keeps designs, active flags and
// meters, so no redesign is needed.
void ResonanceCutter::reset()
{
    for (size_t i = 0; i < (size_t) numCuts; ++i)
    {
        for (auto& f : cutFilters[i])
            f.reset();
        for (auto& f : fadingFilters[i])
            f.reset();
        fadeRemaining[i] = 0;
        detectorNarrow[i].reset();
        detectorWide[i].reset();
        narrowPower[i] = widePower[i] = cutAmountDb[i] = 0.0f;
    }
}

// A non-finite depth reads as 1, others clamp to 0…1.5. Only a real change marks dirty.
void ResonanceCutter::setDepth (float depthFraction) noexcept
{
    const float d = std::isfinite (depthFraction) ? juce::jlimit (0.0f, 1.5f, depthFraction) : 1.0f;
    if (!approximatelyEqualValues (d, depth))
    {
        depth = d;
        dirty = true;
    }
}

void ResonanceCutter::setDynamic (bool shouldBeDynamic) noexcept
{
    if (shouldBeDynamic != dynamic)
    {
        dynamic = shouldBeDynamic;
        dirty = true;
    }
}

// An out-of-range index is ignored. Unchanged values leave dirty alone, so calling this every
// block costs no redesign.
void ResonanceCutter::setCut (int index, bool on, float freqHz, float gainDb, float q) noexcept
{
    if (index < 0 || index >= numCuts)
        return;

    auto& cut = cuts[(size_t) index];
    if (on == cut.on && approximatelyEqualValues (freqHz, cut.freqHz) && approximatelyEqualValues (gainDb, cut.gainDb)
        && approximatelyEqualValues (q, cut.q))
        return;

    cut = ResonanceCut{ on, freqHz, gainDb, q };
    dirty = true;
}

// Example: an excess of 4.5 dB cuts 0.5 × 4.5 = 2.25 dB, an excess of 9 dB cuts 9 dB, capped at
// maxCutDb. A negative excess gives 0.
float ResonanceCutter::dynamicCutDb (float excessDb, float maxCutDb) noexcept
{
    // Nothing below 3 dB of excess, the full excess from 6 dB, never deeper than the cut allows.
    const float amount = juce::jlimit (0.0f, 1.0f, (excessDb - 3.0f) / 3.0f) * excessDb;
    return amount < 0.0f ? 0.0f : std::min (maxCutDb, amount);
}

// The excess a flat spectrum shows for this Q. For q = 2.8: 2.8 / 0.7 − 1 = 3, giving −4.77 dB. Q
// below 1.05 clamps to 1.5 − 1 = 0.5, giving +3.01 dB.
float ResonanceCutter::flatSpectrumExcessOffsetDb (float q) noexcept
{
    return -10.0f * std::log10 (std::max (q / 0.7f, 1.5f) - 1.0f);
}

// Keeps the design in 20 Hz … 0.45 fs; at 44.1 kHz the top is 19845 Hz.
float ResonanceCutter::designFrequency (const ResonanceCut& cut) const noexcept
{
    return cut.freqHz < 20.0f ? 20.0f : std::min ((float) (0.45 * sampleRate), cut.freqHz);
}

// The design in force: a change waiting for a running fade to end is not taken up yet.
void ResonanceCutter::designPeak (size_t cut, float gainDb) noexcept
{
    const auto& c = designedCuts[cut];
    *cutCoefficients[cut] = toFloat (juce::dsp::IIR::ArrayCoefficients<double>::makePeakFilter (
        sampleRate, designFrequency (c), designQ (c), peakGainFactor (gainDb)));
}

// Exact comparison against what the running filters were designed from, not against the last
// request.
bool ResonanceCutter::designMoved (size_t cut, float gainDb) const noexcept
{
    const auto &now = cuts[cut], &before = designedCuts[cut];
    return designFrequency (now) != designFrequency (before) || designQ (now) != designQ (before)
           || gainDb != designedGainDb[cut];
}

// After the swap the fading side holds the old filters with their running state. The cut side gets
// the former fading filters, cleared, ready for the new design. Coefficient pointers swap along
// with the filters, so each filter keeps its own coefficients.
void ResonanceCutter::beginFade (size_t cut) noexcept
{
    std::swap (cutCoefficients[cut], fadingCoefficients[cut]);
    std::swap (cutFilters[cut], fadingFilters[cut]);
    for (auto& f : cutFilters[cut])
        f.reset();
    fadeRemaining[cut] = fadeLength;
    // The detectors measure only: they start again rather than carry a state from another design.
    detectorNarrow[cut].reset();
    detectorWide[cut].reset();
}

void ResonanceCutter::designCuts() noexcept
{
    // Cleared first, so a change deferred during a fade can raise it again and be retried on the
    // next block.
    dirty = false;
    for (size_t i = 0; i < (size_t) numCuts; ++i)
    {
        const auto& c = cuts[i];
        // Depth scales the requested gain: −6 dB at depth 0.5 designs −3 dB.
        const float a = c.gainDb * depth;
        const bool usable =
            std::isfinite (a) && std::isfinite (c.freqHz) && std::isfinite (c.q) && cutCoefficients[i] != nullptr;
        if (!c.on || !usable || std::abs (a) <= 0.01f)
        {
            active[i] = false;
            cutMeterDb[i].store (0.0f);
            continue;
        }

        // A cut that comes back starts from silence. A moved one fades over from the design it
        // runs, one fade at a time: a change during a fade waits for its end.
        if (!active[i])
        {
            for (auto& f : cutFilters[i])
                f.reset();
            fadeRemaining[i] = 0;
        }
        else if (designMoved (i, a))
        {
            // While a fade is running, the cut keeps its current design untouched and waits.
            if (fadeRemaining[i] > 0)
            {
                dirty = true;
                continue;
            }
            beginFade (i);
        }
        active[i] = true;
        designedGainDb[i] = a;
        designedCuts[i] = c;
        designPeak (i, a);

        // The narrow detector matches the cut's Q; the wide one at Q 0.7 measures the band around
        // it.
        const double f = designFrequency (c);
        *detectorNarrow[i].coefficients = bandPass (f, designQ (c), sampleRate);
        *detectorWide[i].coefficients = bandPass (f, 0.7, sampleRate);

        // A dynamic cut's meter follows its detector instead.
        if (!(dynamic && a < 0.0f))
            cutMeterDb[i].store (a);
    }
}

void ResonanceCutter::runCut (size_t cut, float* const* data, int numChannels, int start, int length) noexcept
{
    // A fading cut goes through the crossfade, which hands any samples after the fade back to this
    // method.
    if (fadeRemaining[cut] > 0)
    {
        runCrossfade (cut, data, numChannels, start, length);
        return;
    }
    // Channels beyond those prepared pass unfiltered.
    const int n = std::min (numChannels, (int) cutFilters[cut].size());
    for (int ch = 0; ch < n; ++ch)
    {
        float* samples = data[ch] + start;
        juce::dsp::AudioBlock<float> block (&samples, 1, (size_t) length);
        cutFilters[cut][(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

void ResonanceCutter::runCrossfade (size_t cut, float* const* data, int numChannels, int start, int length) noexcept
{
    const int n = std::min (numChannels, (int) cutFilters[cut].size());
    // Pieces are bounded by fadeWork, which holds the old design's output for one channel at a
    // time.
    while (length > 0 && fadeRemaining[cut] > 0)
    {
        const int piece = std::min ({ length, fadeRemaining[cut], (int) fadeWork.size() });
        if (piece <= 0)
            return;
        const float step = 1.0f / (float) fadeLength;
        // With fadeLength 480 and a first piece of 256, the second piece starts at share 256/480
        // and rises by 1/480 per sample.
        const float first = (float) (fadeLength - fadeRemaining[cut]) * step; // the new design's share
        for (int ch = 0; ch < n; ++ch)
        {
            float* samples = data[ch] + start;
            std::copy (samples, samples + piece, fadeWork.begin());
            float* old = fadeWork.data();
            juce::dsp::AudioBlock<float> oldBlock (&old, 1, (size_t) piece), newBlock (&samples, 1, (size_t) piece);
            fadingFilters[cut][(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (oldBlock));
            cutFilters[cut][(size_t) ch].process (juce::dsp::ProcessContextReplacing<float> (newBlock));
            for (int s = 0; s < piece; ++s)
            {
                const float share = first + (float) s * step;
                samples[s] = old[s] + share * (samples[s] - old[s]);
            }
        }
        fadeRemaining[cut] -= piece;
        start += piece;
        length -= piece;
    }
    if (length > 0)
        runCut (cut, data, numChannels, start, length);
}

void ResonanceCutter::process (juce::AudioBuffer<float>& buffer)
{
    const int n = std::min (channels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (n <= 0 || numSamples <= 0)
        return;

    auto* const* data = buffer.getArrayOfWritePointers();
    // Capture sees the unprocessed input, including while the cutter is disabled.
    capture.process (data, n, numSamples);

    if (!enabled)
        return;
    if (dirty)
        designCuts();

    if (dynamic)
    {
        processDynamic (data, n, numSamples);
        return;
    }

    for (size_t i = 0; i < (size_t) numCuts; ++i)
        if (active[i])
            runCut (i, data, n, 0, numSamples);
}

void ResonanceCutter::processDynamic (float* const* data, int numChannels, int numSamples) noexcept
{
    // Blocks longer than prepared run in pieces of whole detector steps; unprepared, no cut is
    // active and there is nothing to do.
    const int piece = (int) monoWork.size() - (int) monoWork.size() % detectorChunk;
    if (piece <= 0)
        return;
    for (int start = 0; start < numSamples; start += piece)
    {
        const int length = std::min (piece, numSamples - start);
        // Every detector listens to the block's input, not to the output of earlier cuts.
        for (int s = 0; s < length; ++s)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                sum += data[ch][start + s];
            // The detectors hear the average of the channels.
            monoWork[(size_t) s] = sum / (float) numChannels;
        }

        for (size_t i = 0; i < (size_t) numCuts; ++i)
        {
            if (!active[i])
                continue;
            // A boost stays static.
            if (designedCuts[i].gainDb > 0.0f)
            {
                runCut (i, data, numChannels, start, length);
                continue;
            }

            for (int chunk = 0; chunk < length; chunk += detectorChunk)
            {
                const int chunkLength = std::min (detectorChunk, length - chunk);
                // Each chunk: measure, redesign the peak to the new depth, then filter just that
                // chunk. A cut of 0 designs gain 1, which leaves the chunk unchanged.
                const float cut = followResonance (i, monoWork.data() + chunk, chunkLength);
                cutAmountDb[i] = cut;
                designPeak (i, -cut);
                runCut (i, data, numChannels, start + chunk, chunkLength);
            }
        }
    }

    // The meter shows the depth from the block's last chunk.
    for (size_t i = 0; i < (size_t) numCuts; ++i)
        if (active[i] && designedCuts[i].gainDb <= 0.0f)
            cutMeterDb[i].store (-cutAmountDb[i]);
}

float ResonanceCutter::followResonance (size_t cut, const float* mono, int length) noexcept
{
    auto& narrow = detectorNarrow[cut];
    auto& wide = detectorWide[cut];
    float narrowSum = 0.0f, wideSum = 0.0f;
    for (int s = 0; s < length; ++s)
    {
        const float a = narrow.processSample (mono[s]);
        const float b = wide.processSample (mono[s]);
        // Mean-square power of each band over the chunk; snapToZero then keeps denormals out of
        // the detector state.
        narrowSum += a * a;
        wideSum += b * b;
    }
    narrow.snapToZero();
    wide.snapToZero();

    const auto follow = [this] (float& power, float target)
    { power += (target - power) * (power < target ? chunkAttack : chunkRelease); };
    follow (narrowPower[cut], narrowSum / (float) length);
    follow (widePower[cut], wideSum / (float) length);

    // How far the narrow band stands out of the band around it, beyond what a flat spectrum gives.
    // When the narrow band holds all there is (a pure tone at the cut), it stands out without
    // limit: the ratio's guard must not read that as no resonance at all.
    const float n = narrowPower[cut], w = widePower[cut];
    float excess = 0.0f;
    if (n > 1.0e-12f)
        excess = w - n > 1.0e-12f ? 10.0f * std::log10 (n / (w - n)) - flatSpectrumExcessOffsetDb (designedCuts[cut].q)
                                  : unlimitedExcessDb;

    // The deepest allowed cut is the designed gain times depth, made positive.
    return dynamicCutDb (excess, -designedCuts[cut].gainDb * depth);
}
