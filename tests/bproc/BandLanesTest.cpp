/*
 * Checks the lane-based arithmetic the band banks share against plain references. Tests cover the
 * vectorised tanh against double precision and the packed biquad cascade against JUCE IIR filters
 * in series. They also check that every bank gives the same samples with eight-float lanes as with
 * four. Last come the Haas copy against a sample-by-sample glide-and-interpolate model and the
 * saturation bank against its Shaper after settings change. Most comparisons are bit-exact; the
 * model checks allow 1e-6.
 */
#include "BandShapingTestUtils.h"
#include "bproc/BandCascade.h"
#include "bproc/BandCompBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>

using bandtest::filled;
using bandtest::noise;
using shapingtest::oneBand;
using shapingtest::shapingRate;

namespace
{
// Runs the whole buffer in blocks whose lengths cycle through the list.
template <typename Process>
void processInVaryingBlocks (juce::AudioBuffer<float>& buffer, std::initializer_list<int> lengths, Process&& process)
{
    // Blocks take the next length from the list each time, wrapping to the start. The last one is
    // cut to what remains, e.g. lengths {1, 2} over 6 samples give blocks at 0, 1, 3 and 4. The
    // callback also gets the block's start so references can index the whole buffer.
    juce::dsp::AudioBlock<float> whole (buffer);
    auto next = lengths.begin();
    for (int start = 0; start < buffer.getNumSamples();)
    {
        const int n = std::min (*next, buffer.getNumSamples() - start);
        process (whole.getSubBlock ((size_t) start, (size_t) n), start);
        start += n;
        if (++next == lengths.end())
            next = lengths.begin();
    }
}

// The band-pass a bank designs for a band at the default Q, as a framework filter.
juce::dsp::IIR::Filter<float> bankBandPass (size_t band)
{
    const auto c = bandshape::bandPass (shapingRate, shapingtest::grid()[band], bandbank::defaultQ);
    // The bank's coefficients are already normalised, so a0 is given as 1.
    return juce::dsp::IIR::Filter<float> (new juce::dsp::IIR::Coefficients<float> (c.b0, c.b1, c.b2, 1.0f, c.a1, c.a2));
}

// Switches the eight-float lanes off for a scope.
struct NarrowLanesOnly
{
    // The lanes setting is global, so the destructor turns wide lanes back on when the scope ends,
    // even on a failed assertion.
    NarrowLanesOnly() { lanes::allowWideLanes (false); }
    ~NarrowLanesOnly() { lanes::allowWideLanes (true); }
};
} // namespace

TEST (BandLanes, TanhIsWithinFloatPrecisionEverywhere)
{
    // Every 97th float from 6e-8 to 12, both signs, against the double-precision curve.
    const auto bitsOf = [] (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };
    double worst = 0.0;
    // Bit patterns of positive floats order like their values, so stepping the integer by 97 walks
    // upward through floats from 6e-8 to 12.
    for (std::uint32_t bits = bitsOf (6.0e-8f); bits < bitsOf (12.0f); bits += 97)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        for (const float v : { x, -x })
        {
            const double exact = std::tanh ((double) v);
            const float rounded = (float) std::abs (exact);
            // `unit` is the float spacing at the correctly rounded result, so the error below is
            // measured in units in the last place.
            const double unit = (double) std::nextafter (rounded, 2.0f) - (double) rounded;
            worst = std::max (worst, std::abs ((double) lanes::tanh (v) - exact) / unit);
        }
    }
    EXPECT_LE (worst, 1.5);

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (lanes::tanh (0.0f), 0.0f);
    // Beyond the fitted range the curve must saturate to exactly ±1, and NaN must pass through as
    // NaN.
    EXPECT_EQ (lanes::tanh (inf), 1.0f);
    EXPECT_EQ (lanes::tanh (-inf), -1.0f);
    EXPECT_EQ (lanes::tanh (-80.0f), -1.0f);
    EXPECT_TRUE (std::isnan (lanes::tanh (std::numeric_limits<float>::quiet_NaN())));
}

TEST (BandLanes, CascadeEqualsTheFrameworkFiltersInSeries)
{
    // Sections of all kinds in series, one signal and two, in blocks of every length from 1 up.
    std::mt19937 random (5);
    std::uniform_real_distribution<double> gainDb (-15.0, 15.0), q (0.3, 8.0), octave (0.0, 10.0);
    // Every third section, starting with the first, is a band-pass and the rest are peaks. Centres
    // run from 20 Hz up to 20 × 2¹⁰ = 20480 Hz.
    const auto makeSections = [&] (size_t count)
    {
        std::vector<BiquadCoeffs> sections;
        for (size_t s = 0; s < count; ++s)
            sections.push_back (designMatchedBiquad (s % 3 == 0 ? MatchedShape::bandPass : MatchedShape::peak,
                                                     20.0 * std::pow (2.0, octave (random)), gainDb (random),
                                                     q (random), shapingRate));
        return sections;
    };

    // Four lanes everywhere; eight too where the processor runs them.
    for (const size_t width : { lanes::width, bandcascade::laneWidth() })
        for (const size_t count : { 1, 3, 4, 5, 12, 21, 24 })
        {
            // The two section sets are drawn one after the other from the same generator, so the
            // two channels run different filters.
            const std::vector<BiquadCoeffs> sections[] = { makeSections (count), makeSections (count) };
            // Section counts such as 1, 3, 5 and 21 leave a partly filled last group of lanes at
            // both widths.
            const bandcascade::Layout layout (count, width);
            bandshape::LaneSections packed[2];
            bandshape::LaneStates states[2];
            std::vector<juce::dsp::IIR::Filter<float>> reference[2];
            for (int k = 0; k < 2; ++k)
            {
                // The packer asks for each section by index; the double-precision design is
                // rounded to float here, as the bank would hold it.
                bandcascade::packSections (packed[k], layout,
                                           [&] (size_t s)
                                           {
                                               const auto& c = sections[k][s];
                                               return bandshape::SectionCoefficients{ (float) c.b0, (float) c.b1,
                                                                                      (float) c.b2, (float) c.a1,
                                                                                      (float) c.a2 };
                                           });
                for (const auto& c : sections[k])
                    reference[k].emplace_back (toFilterCoefficients (c));
            }

            for (const bool pair : { false, true })
            {
                for (int k = 0; k < 2; ++k)
                {
                    // State is cleared for both the cascade and the reference, so the single and
                    // paired runs start alike.
                    states[k] = {};
                    for (auto& f : reference[k])
                        f.reset();
                }

                // The same seed gives both runs the same input.
                auto buffer = noise (2, 6000, 0.7f, 9);
                auto expected = buffer;
                processInVaryingBlocks (buffer, { 1, 2, 3, 4, 5, 7, 64, 517, 1000 },
                                        [&] (juce::dsp::AudioBlock<float> block, int start)
                                        {
                                            const auto n = block.getNumSamples();
                                            // `processTwo` runs both channels' cascades together
                                            // and must match running each channel on its own.
                                            if (pair)
                                                bandcascade::processTwo (layout, packed[0], states[0],
                                                                         block.getChannelPointer (0), packed[1],
                                                                         states[1], block.getChannelPointer (1), n);
                                            else
                                                for (int k = 0; k < 2; ++k)
                                                    bandcascade::process (layout, packed[k], states[k],
                                                                          block.getChannelPointer ((size_t) k), n);

                                            // Sample by sample, so the framework rounds no state to 0 at the blocks'
                                            // ends.
                                            for (int k = 0; k < 2; ++k)
                                            {
                                                float* channel = expected.getWritePointer (k, start);
                                                // Running each reference filter over the whole block
                                                // before the next equals running them in series per
                                                // sample, since each filter keeps its own state.
                                                for (auto& f : reference[k])
                                                    for (size_t i = 0; i < n; ++i)
                                                        channel[i] = f.processSample (channel[i]);
                                            }
                                        });
                EXPECT_TRUE (bandtest::identical (buffer, expected))
                    << count << " sections, pair " << pair << ", " << width << " lanes";
            }
        }
}

TEST (BandLanes, WideAndNarrowLanesGiveTheSameSamples)
{
    // Where the processor runs eight-float lanes, the four-float ones must give every sample
    // alike (elsewhere both runs take the four-float lanes).
    struct Case
    {
        const char* name;
        std::function<void (juce::AudioBuffer<float>&)> run;
    };
    bandbank::Values amounts;
    // Every band with b % 5 == 2 is off and the rest rise with the band, e.g. band 3 gets 0.305.
    // This mixes skipped and active bands in the same lane groups.
    for (size_t b = 0; b < amounts.size(); ++b)
        amounts[b] = b % 5 == 2 ? 0.0f : 0.2f + 0.035f * (float) b;

    const Case cases[] = {
        { "transient",
          [&] (auto& buffer)
          {
              auto bank = std::make_unique<BandTransientBank>();
              bank->prepare ({ shapingRate, 512, 2 });
              bank->setAmounts (amounts);
              bandtest::processInBlocks (buffer, 300, [&] (auto block) { bank->process (block); });
          } },
        { "saturation",
          [&] (auto& buffer)
          {
              auto bank = std::make_unique<BandSaturationBank>();
              bank->prepare ({ shapingRate, 512, 2 });
              bank->setAmounts (amounts);
              bandtest::processInBlocks (buffer, 300, [&] (auto block) { bank->process (block); });
          } },
        { "haas with pumps",
          [&] (auto& buffer)
          {
              auto bank = std::make_unique<BandHaasPumpBank>();
              bank->prepare ({ shapingRate, 512, 2 });
              bank->setLevels (amounts, 0.01f, 0.02f);
              BandHaasPumpBank::Switches pumps{};
              // Bands 0, 3, 6 and so on get a pump.
              for (size_t b = 0; b < pumps.size(); b += 3)
                  pumps[b] = true;
              bank->setPumps (pumps, filled (80.0f));
              bandtest::processInBlocks (buffer, 300, [&] (auto block) { bank->process (block); });
          } },
        { "compression",
          [&] (auto& buffer)
          {
              auto bank = std::make_unique<BandCompBank>();
              bank->prepare ({ shapingRate, 512, 2 });
              bank->setCompressionTargets (filled (6.0f));
              bandtest::processInBlocks (buffer, 300, [&] (auto block) { bank->process (block); });
          } },
    };

    auto source = noise (2, 24000, 0.6f, 4);
    // Every 4800 samples a 960-sample 90 Hz burst at 0.9 is added on both channels.
    for (int i = 0; i < source.getNumSamples(); i += 4800) // bursts for the pumps' kick detector
        for (int k = 0; k < 960; ++k)
            for (int c = 0; c < 2; ++c)
                source.addSample (c, i + k, 0.9f * (float) std::sin (bandtest::twoPi * 90.0 * k / shapingRate));

    for (const auto& c : cases)
    {
        auto wide = source;
        c.run (wide);
        auto narrow = source;
        {
            // Wide lanes are on for the first run and off only for the second; the guard turns
            // them back on afterwards.
            const NarrowLanesOnly narrowOnly;
            c.run (narrow);
        }
        EXPECT_FALSE (bandtest::identical (wide, source)) << c.name;
        // A case that left the signal unchanged would pass the equality check without testing
        // anything, hence the check above.
        EXPECT_TRUE (bandtest::identical (wide, narrow)) << c.name;
    }
}

TEST (BandLanes, HaasCopyFollowsTheGlidingThenSteadyDelayExactly)
{
    // One band against the delay model sample by sample: the copy glides to a new delay, ends up
    // steady (on its target or where the glide's step no longer moves it) and is then read
    // straight through the ring, across its wrap-around.
    const size_t band = 9;
    const float level = 0.6f;
    const int length = 60000, changeAt = 3072;
    // `glide` is the per-sample step of a one-pole with a time constant of 30 ms in samples.
    // `longest` is that same count plus 8, the clamp bound the model uses.
    const float glide = 1.0f - (float) std::exp (-1.0 / (0.03 * shapingRate));
    const float longest = (float) (8 + (int) (0.03 * shapingRate));

    auto bank = std::make_unique<BandHaasPumpBank>();
    bank->prepare ({ shapingRate, 256, 2 });
    bank->setLevels (oneBand (band, level), 0.01f, 0.02f);
    // The first delays are 192 and 528 samples.
    bank->setPerBandDelays (filled (0.004f), filled (0.011f));

    const auto input = noise (2, length, 0.5f, 12);
    auto output = input;
    bandtest::processInBlocks (output, 256,
                               [&] (juce::dsp::AudioBlock<float> block)
                               {
                                   // 3072 is 12 × 256, so the new delays land exactly at the start
                                   // of a block, found by its channel pointer.
                                   if (block.getChannelPointer (0) == output.getWritePointer (0) + changeAt)
                                       bank->setPerBandDelays (filled (0.017f), filled (0.002f));
                                   bank->process (block);
                               });

    for (int c = 0; c < 2; ++c)
    {
        auto filter = bankBandPass (band);
        std::vector<float> history;
        // The model starts on the first target, as the bank does, so the first samples do not
        // glide.
        float delay = (c == 0 ? 0.004f : 0.011f) * (float) shapingRate;
        for (int i = 0; i < length; ++i)
        {
            // After the change the targets are 816 samples on the left and 96 on the right.
            const float target =
                (i < changeAt ? (c == 0 ? 0.004f : 0.011f) : (c == 0 ? 0.017f : 0.002f)) * (float) shapingRate;
            // The glide step is applied before the read, including on the sample where the target
            // changes.
            delay += (target - delay) * glide;
            history.push_back (filter.processSample (input.getSample (c, i)));

            // The read splits the delay into whole and fractional samples and interpolates
            // linearly. E.g. d = 192.4 gives 0.6·y[i−192] + 0.4·y[i−193]. Samples before the start
            // read as 0.
            const float d = std::clamp (delay, 0.0f, longest);
            const int whole = (int) d;
            const auto at = [&] (int back) { return i - back >= 0 ? history[(size_t) (i - back)] : 0.0f; };
            const float copy = at (whole) + (d - (float) whole) * (at (whole + 1) - at (whole));
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i) + level * copy, 1.0e-6f)
                << "channel " << c << ", sample " << i;
        }
    }
}

TEST (BandLanes, SaturationFollowsANewCrossoverAndAmount)
{
    // The bank keeps its shapers between blocks; a new crossover or amount must reach the next one.
    const size_t band = 8;
    const float frequency = shapingtest::grid()[band];
    auto bank = std::make_unique<BandSaturationBank>();
    bank->prepare ({ shapingRate, 512, 1 });

    struct Step
    {
        float amount, crossover;
    };
    // The crossover changes, then the amount, then the crossover again, so each setting must reach
    // the next block by itself.
    const Step steps[] = { { 0.8f, 5000.0f }, { 0.8f, 100.0f }, { 0.3f, 100.0f }, { 0.3f, 700.0f } };

    // One reference filter runs through all four steps, since the bank's band-pass keeps its state
    // across blocks.
    auto filter = bankBandPass (band);
    const auto input = noise (1, 4 * 512, 0.9f, 3);
    auto output = input;
    for (int s = 0; s < 4; ++s)
    {
        bank->setAmounts (oneBand (band, steps[s].amount));
        bank->setCrossover (steps[s].crossover);
        juce::dsp::AudioBlock<float> whole (output);
        bank->process (whole.getSubBlock ((size_t) s * 512, 512));

        // A new Shaper built from the step's amount, the band's centre and the crossover is the
        // reference for that block.
        const BandSaturationBank::Shaper shaper (steps[s].amount, frequency, steps[s].crossover);
        for (int i = s * 512; i < (s + 1) * 512; ++i)
        {
            const float x = input.getSample (0, i);
            const float y = filter.processSample (x);
            // The bank adds only what shaping changes, shaper(y) − y, on top of the dry sample.
            ASSERT_NEAR (output.getSample (0, i), x + (shaper (y) - y), 1.0e-6f) << "step " << s << ", sample " << i;
        }
    }
}
