/*
 * Adds a reverb's wet signal in place to the first one or two channels of a buffer. Each block's
 * input goes through a high-pass and a low-pass section into two reflection lines, each read by
 * twelve taps per side. It is also fed into four delay loops, which a Hadamard matrix with its own
 * gain per row mixes and a one-pole filter damps. The wet signal then passes through the sweep and
 * is added with a width and a mix gain. prepare must come first, since process does nothing until
 * then; the write positions, filter and damping states carry over across pieces and blocks, and
 * reset clears them.
 */
#include "modules/reverb/GlueReverb.h"

#include "dsp/Butterworth.h"
#include "dsp/FloatCompare.h"
#include "dsp/Gain.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Loop lengths at size 1 in milliseconds; prepare sizes each loop for twice its length, so a size
// of up to 2 fits.
constexpr std::array<double, GlueReverb::numCombs> combBaseMs{ 29.7, 34.3, 39.1, 43.9 };

// One early reflection: its delay in milliseconds at size 1 and its gain.
struct Tap
{
    double ms;
    float gain;
};

// Early reflections at size 1: left and right taps.
constexpr std::array<std::array<Tap, GlueReverb::numTaps>, 2> reflectionTaps{ {
    { { { 4.7, 0.8f },
        { 9.1, 0.62f },
        { 13.3, 0.55f },
        { 17.9, 0.47f },
        { 22.6, 0.4f },
        { 27.4, 0.35f },
        { 32.9, 0.3f },
        { 38.1, 0.25f },
        { 43.3, 0.21f },
        { 48.7, 0.18f },
        { 54.2, 0.15f },
        { 59.8, 0.12f } } },
    { { { 5.9, 0.78f },
        { 10.4, 0.64f },
        { 14.8, 0.52f },
        { 19.6, 0.46f },
        { 24.1, 0.41f },
        { 29.3, 0.33f },
        { 34.7, 0.29f },
        { 39.9, 0.24f },
        { 45.2, 0.2f },
        { 50.6, 0.17f },
        { 56.3, 0.14f },
        { 61.7, 0.11f } } },
} };

// crossFeed is the share of the opposite line that each tap adds from the same place, feedLevel is
// the input's share fed into the loops, and reflectionLevel is the early reflections' share in the
// wet signal.
constexpr float reflectionLevel = 0.35f, crossFeed = 0.25f, feedLevel = 0.35f;

// A designed section's raw coefficients (a0 already divided out) as a section to run inline.
SectionCoefficients sectionOf (const juce::dsp::IIR::Coefficients<float>& design) noexcept
{
    // The five normalised values, with a0 already 1, in the order the inline section takes them.
    const float* c = design.getRawCoefficients();
    return { c[0], c[1], c[2], c[3], c[4] };
}

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

float clampedDampHz (float hz, double rate) noexcept
{
    // At 44100 Hz the range is 1000 to 19845 Hz, and a non-finite setting gives 7000 Hz.
    return juce::jlimit (1000.0f, (float) (0.45 * rate), finiteOr (hz, 7000.0f));
}
} // namespace

GlueReverb::GlueReverb() = default;

void GlueReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 && std::isfinite (spec.sampleRate) ? spec.sampleRate : 44100.0;
    channels = std::max (1, (int) spec.numChannels);
    const int blockSize = std::max (1, (int) spec.maximumBlockSize);

    // The two designs get their coefficient objects here; redesigns later write into them.
    const float q = 1.0f / std::sqrt (2.0f);
    highPassDesign = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 250.0f, q);
    lowPassDesign = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 7000.0f, q);
    highPass = sectionOf (*highPassDesign);
    lowPass = sectionOf (*lowPassDesign);
    // Counts the redesigns made by updateFilters from here on.
    filterDesigns = 0;

    // 0.14 s holds the longest tap at size 2 (61.7 ms × 2 = 123.4 ms); at 48 kHz that is 6728
    // samples, against a tap of at most 5923.
    const auto reflectionLength = (size_t) (int) (0.14 * sampleRate) + 8;
    for (auto& line : reflectionLines)
        line.assign (reflectionLength, 0.0f);
    reflectionWrite = 0;

    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        // Twice the base length, so size 2 fits; for example 43.9 ms at 48 kHz gives 4214 + 8 =
        // 4222 samples.
        combLines[i].assign ((size_t) (int) (2.0 * combBaseMs[i] * 0.001 * sampleRate) + 8, 0.0f);
        combWrite[i] = 0;
    }

    // Sized for the largest block here so the audio thread never grows them.
    wet.setSize (2, blockSize);

    sweep.prepare (sampleRate, 2);

    lastApplied = GlueReverbSettings{};
    // This low cut makes the first updateFilters see a change against any usual setting, so the
    // first block designs both filters from the settings.
    lastApplied.lowCutHz = -1.0f;
    prepared = true;
    reset();
    // This comes after the lines are sized, because the tap and loop delays are clamped to the
    // line lengths.
    updateDelays();
}

void GlueReverb::reset()
{
    clearHeldAudio();
    sweep.reset();
}

void GlueReverb::clearHeldAudio() noexcept
{
    for (auto& state : highPassState)
        state.reset();
    for (auto& state : lowPassState)
        state.reset();
    for (auto& line : reflectionLines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : combLines)
        std::fill (line.begin(), line.end(), 0.0f);
    dampState.fill (0.0f);
    sweep.clearHeldAudio();
}

void GlueReverb::setTransport (bool isPlaying, bool hasPpqPosition, double ppqPosition, double bpm,
                               int timeSigNumerator, int timeSigDenominator) noexcept
{
    sweep.setTransport (isPlaying, hasPpqPosition, ppqPosition, bpm, timeSigNumerator, timeSigDenominator);
}

void GlueReverb::updateFilters()
{
    // Skips the redesign when neither frequency has moved, so a steady setting costs only these
    // two comparisons per block.
    if (approximatelyEqualValues (settings.lowCutHz, lastApplied.lowCutHz)
        && approximatelyEqualValues (settings.dampHz, lastApplied.dampHz))
        return;

    const auto rate = (float) sampleRate;
    const float lowCut = juce::jlimit (20.0f, 2000.0f, finiteOr (settings.lowCutHz, 250.0f));
    const auto hp = butterworthHighPass (lowCut, rate);
    const auto lp = butterworthLowPass (clampedDampHz (settings.dampHz, sampleRate), rate);
    *highPassDesign = hp;
    *lowPassDesign = lp;
    // processPiece runs these copies rather than the design objects, so they are refreshed after
    // every redesign.
    highPass = sectionOf (*highPassDesign);
    lowPass = sectionOf (*lowPassDesign);
    ++filterDesigns;
    lastApplied = settings;
}

void GlueReverb::updateDelays() noexcept
{
    // A non-finite size counts as 1, and anything outside 0.5 to 2 is clamped to that range.
    const float s = juce::jlimit (0.5f, 2.0f, finiteOr (settings.size, 1.0f));
    const int reflectionLength = (int) reflectionLines[0].size();
    for (size_t side = 0; side < 2; ++side)
        for (size_t t = 0; t < (size_t) numTaps; ++t)
            tapDelay[side][t] =
                juce::jlimit (1, reflectionLength - 1, (int) (s * reflectionTaps[side][t].ms * 0.001 * sampleRate));

    // Each loop falls by 60 dB in 1.3 × decay seconds.
    const double decay = std::max ((double) finiteOr (settings.decay, 0.4f), 0.05);
    for (size_t i = 0; i < (size_t) numCombs; ++i)
    {
        // The loop delay has at least 8 samples and stays one short of the line length, so a read
        // never lands on the place being written.
        const int d = juce::jlimit (8, (int) combLines[i].size() - 1, (int) (s * combBaseMs[i] * 0.001 * sampleRate));
        combDelay[i] = d;
        // Each trip around the loop loses its share of 60 dB. For example, 1425 samples at 48 kHz
        // (29.7 ms) with a decay of 0.4 gives 10^(−3 × 0.0297 / 0.52) ≈ 0.674.
        combGain[i] = (float) std::pow (10.0, -3.0 * (d / sampleRate) / (1.3 * decay));
    }
    // This is the coefficient of a one-pole low pass at the damping frequency, used in
    // processPiece as damp = (damp − x) × coeff + x.
    dampCoeff = (float) std::exp (-juce::MathConstants<double>::twoPi * clampedDampHz (settings.dampHz, sampleRate)
                                  / sampleRate);
}

namespace
{
using lanes::Floats4;

// One reflection tap over a run: destination[n] += gain x (line[p] + crossFeed x other[p]) from
// position start on, wrapping at the line's length. Run tap by tap, each sample still adds its
// taps in the same order as a sample-by-sample loop does, and the runs vectorise.
void addReflectionTap (float* destination, const float* line, const float* other, int start, int count, float gain,
                       int lineLength) noexcept
{
    // With first ≥ 0 and a tap delay of at most length − 1, start is no lower than −(length − 1),
    // so a single wrap brings it into range.
    start += start < 0 ? lineLength : 0;
    for (int done = 0; done < count;)
    {
        // Each pass reads up to the end of the line, and the rest of the run continues from place
        // 0.
        const int length = std::min (count - done, lineLength - start);
        const float* a = line + start;
        const float* b = other + start;
        float* d = destination + done;
        for (int n = 0; n < length; ++n)
            d[n] += gain * (a[n] + crossFeed * b[n]);
        done += length;
        start = 0;
    }
}
} // namespace

void GlueReverb::processPiece (float* const* io, int c, int numSamples) noexcept
{
    float* wetLeft = wet.getWritePointer (0);
    float* wetRight = wet.getWritePointer (1);
    const float* inLeft = io[0];
    const float* inRight = io[std::min (1, c - 1)];
    float* lineL = reflectionLines[0].data();
    float* lineR = reflectionLines[1].data();
    const int reflectionLength = (int) reflectionLines[0].size();

    // The reflections are read in runs after the run's input is written to the lines; a run is
    // short enough that no tap reads a place the same run has written over since.
    int longestTap = 1;
    for (const auto& side : tapDelay)
        for (const int d : side)
            longestTap = std::max (longestTap, d);
    // A tap of delay d at sample n reads place first − d + n. A place written later in the same
    // run would need d = length − (m − n) for some m − n < count, and a run no longer than length
    // − longestTap rules that out. At 48 kHz with taps of up to 5923, runs are 805 samples long.
    const int runLength = std::max (1, reflectionLength - longestTap);

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int count = std::min (runLength, numSamples - runStart);
        const int first = reflectionWrite;
        // Since n never exceeds runLength, which is less than the line length, one subtraction is
        // enough to wrap.
        const auto linePlace = [first, reflectionLength] (int n)
        {
            const int at = first + n;
            return at >= reflectionLength ? at - reflectionLength : at;
        };

        // Both channels' input filters in the lanes of one vector: the section's sums lane by lane.
        {
            Floats4 highS1{ highPassState[0].s1, highPassState[1].s1 },
                highS2{ highPassState[0].s2, highPassState[1].s2 };
            Floats4 lowS1{ lowPassState[0].s1, lowPassState[1].s1 }, lowS2{ lowPassState[0].s2, lowPassState[1].s2 };
            for (int n = 0; n < count; ++n)
            {
                const int at = linePlace (n);
                const Floats4 x{ inLeft[runStart + n], inRight[runStart + n] };
                // High pass, then low pass; the band-limited input is what both the taps and the
                // loops read.
                const Floats4 y = processSection (lowPass, lowS1, lowS2, processSection (highPass, highS1, highS2, x));
                lineL[at] = y[0];
                lineR[at] = y[1];
            }
            // The lane states go back per channel so that the next run and the next block continue
            // from them.
            for (size_t ch = 0; ch < 2; ++ch)
            {
                highPassState[ch] = { highS1[ch], highS2[ch] };
                lowPassState[ch] = { lowS1[ch], lowS2[ch] };
            }
        }

        float* erLeft = wetLeft + runStart;
        float* erRight = wetRight + runStart;
        // The wet buffer first gathers the reflections; the loop below then turns each sample into
        // the full wet output in place.
        std::fill (erLeft, erLeft + count, 0.0f);
        std::fill (erRight, erRight + count, 0.0f);
        for (size_t t = 0; t < (size_t) numTaps; ++t)
        {
            addReflectionTap (erLeft, lineL, lineR, first - tapDelay[0][t], count, reflectionTaps[0][t].gain,
                              reflectionLength);
            addReflectionTap (erRight, lineR, lineL, first - tapDelay[1][t], count, reflectionTaps[1][t].gain,
                              reflectionLength);
        }

        // The four lines in the lanes of one vector. Lane k of the Hadamard row is
        // ((out0 +- out1) +- out2) +- out3, the signs as lane k's row has them: adding a negated
        // value is the subtraction itself, so each lane sums as a line of its own would.
        const Floats4 gains{ combGain[0], combGain[1], combGain[2], combGain[3] };
        const Floats4 signs1{ 1.0f, -1.0f, 1.0f, -1.0f }, signs2{ 1.0f, 1.0f, -1.0f, -1.0f },
            signs3{ 1.0f, -1.0f, -1.0f, 1.0f };
        Floats4 damp{ dampState[0], dampState[1], dampState[2], dampState[3] };
        for (int n = 0; n < count; ++n)
        {
            const int at = linePlace (n);
            const float l = lineL[at], r = lineR[at];

            std::array<float, numCombs> out;
            for (size_t k = 0; k < (size_t) numCombs; ++k)
            {
                const int length = (int) combLines[k].size();
                int read = combWrite[k] - combDelay[k];
                read += read < 0 ? length : 0;
                out[k] = combLines[k][(size_t) read];
            }

            // Four-line Hadamard mix, each row with its own loop gain, then damping.
            const Floats4 lineZero{ out[0], out[0], out[0], out[0] };
            // The lanes are rows of a 4 × 4 Hadamard matrix, scaled by 0.5 so that the mix
            // preserves energy; the only loss around each loop is its combGain.
            const Floats4 mixed = gains * (lineZero + signs1 * out[1] + signs2 * out[2] + signs3 * out[3]) * 0.5f;
            damp = (damp - mixed) * dampCoeff + mixed;

            // Lanes 0 and 2 take the left input and lanes 1 and 3 the right.
            const Floats4 feed = Floats4{ l, r, l, r } * feedLevel + damp;
            for (size_t k = 0; k < (size_t) numCombs; ++k)
            {
                combLines[k][(size_t) combWrite[k]] = feed[k];
                combWrite[k] = combWrite[k] + 1 == (int) combLines[k].size() ? 0 : combWrite[k] + 1;
            }

            // Left is built from loops 0 and 2 and right from loops 1 and 3, each mixed with its
            // side's reflections.
            erLeft[n] = (out[0] + out[2]) * 0.5f + erLeft[n] * reflectionLevel;
            erRight[n] = (out[1] + out[3]) * 0.5f + erRight[n] * reflectionLevel;
        }
        for (size_t k = 0; k < (size_t) numCombs; ++k)
            dampState[k] = damp[k];
        reflectionWrite = linePlace (count);
    }

    float* wetPointers[] = { wetLeft, wetRight };
    sweep.process (wetPointers, 2, numSamples);

    // A non-finite mix counts as −26 dB, and −100 dB or less silences the wet signal; the wet is
    // scaled by 2.2 on top of the mix.
    const float wetGain = settings.mixDb <= -100.0f ? 0.0f : 2.2f * dbToGainPow (finiteOr (settings.mixDb, -26.0f));
    const float width = juce::jlimit (0.0f, 1.5f, finiteOr (settings.width, 1.0f));
    for (int n = 0; n < numSamples; ++n)
    {
        const float mid = (wetLeft[n] + wetRight[n]) * 0.5f;
        // At width 0 the wet signal is mono, at 1 it is left as it is, and up to 1.5 its side part
        // is widened.
        const float side = (wetLeft[n] - wetRight[n]) * 0.5f * width;
        if (c >= 2)
        {
            io[0][n] += (mid + side) * wetGain;
            io[1][n] += (mid - side) * wetGain;
        }
        else
        {
            // A mono buffer gets only the mid of the wet signal.
            io[0][n] += mid * wetGain;
        }
    }
}

void GlueReverb::process (juce::AudioBuffer<float>& buffer)
{
    // At most two channels are processed; any further channels pass unchanged.
    const int c = std::min ({ channels, buffer.getNumChannels(), 2 });
    const int numSamples = buffer.getNumSamples();
    if (!prepared || !settings.enabled || c <= 0 || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    updateFilters();
    // Both update steps run in every block; only updateFilters skips its work when nothing has
    // changed.
    updateDelays();

    // The sweep runs on the wet only, and only for amounts worth hearing.
    SweepSettings s;
    // Each sweep effect is switched on only above an amount of 0.05, and the sweep as a whole only
    // when at least one of them is on.
    s.flangerOn = settings.flangerAmount > 0.05f;
    s.phaserOn = settings.phaserAmount > 0.05f;
    s.enabled = s.flangerOn || s.phaserOn;
    s.flangerMix = settings.flangerAmount;
    s.phaserMix = settings.phaserAmount;
    s.flangerBars = settings.flangerBars;
    s.phaserBars = settings.phaserBars;
    s.flangerSweep = settings.flangerSweep;
    s.phaserSweep = settings.phaserSweep;
    sweep.setSettings (s);

    // For a mono buffer both pointers refer to channel 0, so processPiece reads that channel as
    // both left and right.
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (c - 1) };
    const int capacity = wet.getNumSamples();
    int pieceLength = 0;
    // The block is split into pieces that fit the wet buffer sized in prepare, so a block longer
    // than the prepared maximum still needs no allocation.
    for (int start = 0; start < numSamples; start += capacity)
    {
        float* piece[2] = { io[0] + start, io[1] + start };
        pieceLength = std::min (capacity, numSamples - start);
        processPiece (piece, c, pieceLength);
    }

    // A non-finite or overflowing input would ring in the lines for good.
    const float probe = dampState[0] + dampState[1] + dampState[2] + dampState[3] + wet.getSample (0, pieceLength - 1)
                        + wet.getSample (1, pieceLength - 1);
    if (!std::isfinite (probe))
        reset();
}
