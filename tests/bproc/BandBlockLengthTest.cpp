#include "BandStageFixture.h"
#include "BandTestUtils.h"

#include <gtest/gtest.h>

// The band processor renders the same input with the same settings held still alike whether the
// host hands it blocks of 1, 17, 64 or 512 samples. The compression and fill banks close their
// level windows at the end of the block in which a window's length is reached, and that block
// already plays the new level: those are the only steps that follow the block length.
namespace
{
constexpr double blockLengthRate = 48000.0;
constexpr int blockLengths[] = { 1, 17, 64 };
constexpr int referenceBlock = 512;

// Noise with a loud burst and a low thump four times a second (attacks for the transient shaper,
// kicks for the pump, deep bands where the filters ring longest), then a quiet passage at
// -80 dB, where the filters' states are small.
juce::AudioBuffer<float> programme (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    bandtest::fillNoise (b, 0.5f, 17);
    const int quietFrom = samples * 3 / 4;
    for (int i = 0; i < samples; ++i)
    {
        const int phase = i % 12000;
        const float burst = i >= quietFrom ? 1.0e-4f : (phase < 600 ? 1.0f : 0.3f);
        const float thump = i >= quietFrom ? 0.0f
                                           : 0.6f * (float) std::sin (bandtest::twoPi * 60.0 * i / blockLengthRate)
                                                 * std::exp ((float) -phase / 2000.0f);
        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, b.getSample (c, i) * burst + thump);
    }
    return b;
}

using Shape = void (*) (ResolvedBandTargets&, BandProcessorGlobals&);

void eqOnEveryBand (ResolvedBandTargets& t)
{
    const float gains[] = { 6, -4, 9, -8, 3, 12, -6, 5, -10, 7, 2, -3, 8, -5, 4, 10, -7, 6, -2, 9, 3 };
    std::copy (std::begin (gains), std::end (gains), t.eqDb.begin());
}

void midSideEq (ResolvedBandTargets& t)
{
    t.eqMidDb[0] = 9.0f;
    t.eqMidDb[8] = -6.0f;
    t.eqSideDb[1] = 8.0f;
    t.eqSideDb[15] = -5.0f;
}

void compression (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.compTargetDb.size(); b += 3)
        t.compTargetDb[b] = b % 2 == 0 ? 6.0f : -5.0f;
}

void width (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.wide.size(); ++b)
        t.wide[b] = (float) (b % 4) * 0.8f;
}

void transients (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.tran.size(); b += 2)
        t.tran[b] = b % 4 == 0 ? -0.8f : 0.9f;
}

void saturation (ResolvedBandTargets& t)
{
    for (size_t b = 1; b < t.sat.size(); b += 2)
        t.sat[b] = 0.8f;
}

void haas (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.haas.size(); b += 3)
    {
        t.haas[b] = 0.7f;
        t.haasDelayLMs[b] = 3.3f + (float) b;
        t.haasDelayRMs[b] = 1.7f;
    }
}

void pumps (BandProcessorGlobals& g)
{
    for (size_t b = 0; b < g.haasPump.size(); b += 3)
    {
        g.haasPump[b] = true;
        g.haasPumpReleaseMs[b] = 80.0f;
    }
}

void reverbSends (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.rev.size(); b += 4)
        t.rev[b] = 0.5f;
}

void fill (ResolvedBandTargets& t)
{
    for (size_t b = 0; b < t.fill.size(); b += 4)
        t.fill[b] = b % 8 == 0 ? 0.6f : -0.6f;
}

// Every bank busy at once, the EQ in the given model.
template <int model>
void everything (ResolvedBandTargets& t, BandProcessorGlobals& g)
{
    g.eqModel = model;
    eqOnEveryBand (t);
    midSideEq (t);
    compression (t);
    width (t);
    transients (t);
    saturation (t);
    haas (t);
    pumps (g);
    reverbSends (t);
    fill (t);
}

// Which level window closes first when the row's banks are busy: the compression's (50 ms) or
// the fill's (100 ms); none for banks without one.
enum class Window
{
    none,
    compression,
    fill
};

int windowLength (Window w)
{
    return w == Window::compression ? (int) std::lround (0.05 * blockLengthRate)
                                    : (w == Window::fill ? (int) std::lround (0.1 * blockLengthRate) : 0);
}

// The framework's convolution rounds its partitions' transforms differently as the blocks split
// them: within a few units in the last place of the reverb's output.
constexpr float convolutionRounding = 1.0e-6f;

struct Row
{
    const char* label;
    Shape shape;
    Window window;
    float tolerance;
};

template <int model>
void eqModel (ResolvedBandTargets& t, BandProcessorGlobals& g)
{
    g.eqModel = model;
    eqOnEveryBand (t);
}

const Row blockLengthRows[] = {
    { "EQ CLEAN", eqModel<0>, Window::none, 0.0f },
    { "EQ MASTER", eqModel<1>, Window::none, 0.0f },
    { "EQ RICH", eqModel<2>, Window::none, 0.0f },
    { "EQ PASSIVE", eqModel<3>, Window::none, 0.0f },
    { "Mid/Side EQ", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { midSideEq (t); }, Window::none, 0.0f },
    { "width", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { width (t); }, Window::none, 0.0f },
    { "transient", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { transients (t); }, Window::none, 0.0f },
    { "saturation", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { saturation (t); }, Window::none, 0.0f },
    { "Haas", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { haas (t); }, Window::none, 0.0f },
    { "Haas with pump",
      [] (ResolvedBandTargets& t, BandProcessorGlobals& g)
      {
          haas (t);
          pumps (g);
      },
      Window::none, 0.0f },
    { "reverb send", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { reverbSends (t); }, Window::none,
      convolutionRounding },
    { "compression", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { compression (t); }, Window::compression,
      0.0f },
    { "fill", [] (ResolvedBandTargets& t, BandProcessorGlobals&) { fill (t); }, Window::fill, 0.0f },
    { "all, MASTER", everything<1>, Window::compression, convolutionRounding },
    { "all, RICH", everything<2>, Window::compression, convolutionRounding },
};

// Renders the programme in blocks of blockSize from cleared banks (the same impulse and the same
// noise every time).
juce::AudioBuffer<float> render (bandtest::Banks& banks, const ResolvedBandTargets& targets, int blockSize, int samples)
{
    banks.reset();
    banks.fill.seedNoise (41);
    auto out = programme (samples);
    banks.run (out, targets, blockSize);
    return out;
}

// Index of the first sample where a and b differ by more than tolerance, or -1.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (!(std::abs (a.getSample (c, i) - b.getSample (c, i)) <= tolerance))
                return i;
    return -1;
}

// The first sample of the block in which a window of `window` samples closes, in blocks of blockSize.
int firstWindowBlockStart (int window, int blockSize) { return (window - 1) / blockSize * blockSize; }
} // namespace

TEST (BandBlockLength, EveryBankRendersAlikeInAnyBlockLength)
{
    const int samples = 19200;

    for (const auto& row : blockLengthRows)
    {
        auto targets = ResolvedBandTargets::flat (bandGridFrequencies());
        bandtest::Banks banks (2, referenceBlock);
        row.shape (targets, banks.globals);

        const auto reference = render (banks, targets, referenceBlock, samples);
        ASSERT_GT (bandtest::largestDifference (reference, programme (samples)), 0.001f) << row.label << " is heard";

        for (const int blockSize : blockLengths)
        {
            const auto out = render (banks, targets, blockSize, samples);
            const int differs = firstDifference (reference, out, row.tolerance);
            if (row.window == Window::none)
            {
                EXPECT_EQ (differs, -1) << row.label << " in blocks of " << blockSize << " differs by "
                                        << bandtest::largestDifference (reference, out);
                continue;
            }

            // Sample for sample the same up to the first block, in either run, in which the window
            // closes; that block already plays the new level, so there they part.
            const int window = windowLength (row.window);
            EXPECT_EQ (differs, std::min (firstWindowBlockStart (window, blockSize),
                                          firstWindowBlockStart (window, referenceBlock)))
                << row.label << " in blocks of " << blockSize;
        }
    }
}

// The compression gains move once per window, in the block that completes it: every
// ceil(window / S) blocks of S samples. A steady tone (48 samples a period) shows every window
// the same peak, so the gains take the same steps in any block length; only when they take them
// follows the blocks.
TEST (BandBlockLength, CompressionGainsStepOncePerWindowOfWholeBlocks)
{
    constexpr size_t band = 11; // 1091 Hz
    const int window = windowLength (Window::compression);
    const int samples = 12 * 2560;
    juce::AudioBuffer<float> tone (2, samples);
    bandtest::fillSine (tone, 1000.0, blockLengthRate, 0.5f);

    std::vector<float> referenceSteps;
    for (const int blockSize : { referenceBlock, 1, 17, 64 })
    {
        BandCompBank comp;
        comp.prepare ({ blockLengthRate, (juce::uint32) referenceBlock, 2 });
        auto targets = bandtest::filled (0.0f);
        targets[band] = 9.0f;
        comp.setCompressionTargets (targets);

        const int period = (window + blockSize - 1) / blockSize * blockSize;
        std::vector<float> steps;
        int end = 0;
        auto audio = tone;
        bandtest::processInBlocks (audio, blockSize,
                                   [&] (juce::dsp::AudioBlock<float> block)
                                   {
                                       const float before = comp.getGainsDb()[band];
                                       comp.process (block);
                                       end += (int) block.getNumSamples();
                                       if (comp.getGainsDb()[band] != before)
                                       {
                                           EXPECT_EQ (end % period, 0)
                                               << "blocks of " << blockSize << ", window ending at " << end;
                                           steps.push_back (comp.getGainsDb()[band]);
                                       }
                                   });

        ASSERT_GE (steps.size(), 10u) << blockSize;
        if (blockSize == referenceBlock)
        {
            referenceSteps = steps;
            continue;
        }
        for (size_t k = 0; k < std::min (steps.size(), referenceSteps.size()); ++k)
            EXPECT_NEAR (steps[k], referenceSteps[k], 1.0e-3f) << "window " << k << " in blocks of " << blockSize;
    }
}
