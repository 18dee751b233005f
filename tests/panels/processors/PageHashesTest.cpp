/*
 * Tests the two hashes the processors page compares to tell whether its chain strip or its graph
 * has anything new to draw. Each test builds a default processor, then moves parameters as a host
 * would, or writes values straight into their atomics, and compares hashes taken before and after.
 * The strip hash must follow the chain order and the module switches and nothing else. The graph
 * hash must follow each value the graph draws, at the graph's own resolution, including the fitted
 * MATCH gains and the learned curve. Non-finite and huge inputs must fold into fixed, repeatable
 * results.
 */
#include "panels/processors/PageHashes.h"
#include "panels/ChainStrip.h"

#include "core/FloatLists.h"
#include "core/PlenwickAudioProcessor.h"
#include "modules/match/LogFreqCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Built once so each case below can pass them to storeRaw and into curves unchanged.
constexpr float nanInput = std::numeric_limits<float>::quiet_NaN();
constexpr float infiniteInput = std::numeric_limits<float>::infinity();

// Moves a parameter far across its range (a switch flips), as the host would.
void moveFar (PlenwickAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // A normalised value below 0.5 goes to 0.9, any other to 0.1, so a switch always changes state
    // and a continuous parameter moves by at least 0.4 of its range. Two calls return a switch to
    // where it started, which the enable loop below relies on.
    parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
}

// Puts a value straight into the parameter's atomic, past any range check: what a broken host
// or state could leave there.
void storeRaw (PlenwickAudioProcessor& processor, const juce::String& id, float value)
{
    auto* raw = processor.apvts.getRawParameterValue (id);
    ASSERT_NE (raw, nullptr) << id;
    // The store skips the normalised setter, so the hash sees the value exactly as written, with
    // no clamping to the parameter's range.
    raw->store (value);
}

std::vector<float> curveWithMiddle (float middle)
{
    // A flat -20 dB curve of the grid's full length; only the element at index size/2 is set to
    // the given value.
    std::vector<float> curve ((size_t) LogFreqGrid::points, -20.0f);
    curve[curve.size() / 2] = middle;
    return curve;
}
} // namespace

TEST (ChainStripHash, FollowsTheOrderAndEveryEnableSwitchOnly)
{
    PlenwickAudioProcessor processor;
    // Hashing twice with nothing changed must agree, so the hash depends on state alone.
    const auto start = computeChainStripHash (processor);
    EXPECT_EQ (computeChainStripHash (processor), start);

    auto order = processor.getChainOrder();
    std::swap (order[4], order[11]);
    // If the order were refused, nothing below would be measured; the swap of slots 4 and 11 must
    // then change the hash.
    ASSERT_TRUE (processor.setChainOrder (order));
    const auto swapped = computeChainStripHash (processor);
    EXPECT_NE (swapped, start);

    // All 14 enable switches: each flip must change the hash and the flip back must restore it, so
    // each switch counts by its state alone.
    for (const char* id : { "matchEnabled", "resEnabled", "mbEnabled", "tgEnabled", "gvEnabled", "nyEnabled",
                            "glueEnabled", "crushEnabled", "msEnabled", "punchCompEnabled", "revVerbEnabled",
                            "airEnabled", "sweepEnabled", "maxEnabled" })
    {
        moveFar (processor, id);
        EXPECT_NE (computeChainStripHash (processor), swapped) << id;
        moveFar (processor, id);
        EXPECT_EQ (computeChainStripHash (processor), swapped) << id;
    }

    // A point frequency, a GLUE knob and two other knobs move far but must leave the strip hash as
    // it was.
    for (const char* id : { "resFreq0", "glueThreshold", "vibeAmount", "postVolumeDb" })
    {
        moveFar (processor, id);
        EXPECT_EQ (computeChainStripHash (processor), swapped) << id;
    }
}

TEST (PageGraphHash, ChangesWithEveryValueTheGraphDraws)
{
    PlenwickAudioProcessor processor;
    const std::vector<float> noCurve;

    // Moves accumulate: each id is compared with the hash taken just before its own move, after
    // all earlier ids have moved.
    for (const char* id :
         { "resOn0",       "resFreq0",     "resGain0",     "resQ0",        "resOn6",       "resFreq6",
           "resGain6",     "resQ6",        "resFreq3",     "resDepth",     "resDynamic",   "resEnabled",
           "matchFine",    "matchSmooth",  "matchMs",      "matchAmount",  "matchEnabled", "matchTarget",
           "matchLowHz",   "matchHighHz",  "matchProfile", "crushEnabled", "crushHmOn",    "crushHiOn",
           "crushHmDrive", "crushHmLevel", "crushHiDrive", "crushHiLevel", "gvEnabled",    "gvSize",
           "gvDecay",      "msXover0",     "msXover1",     "msXover2",     "msXover3",     "mbXover0",
           "mbXover1",     "mbXover2",     "mbXover3" })
    {
        const auto before = computePageGraphHash (processor, noCurve);
        moveFar (processor, id);
        EXPECT_NE (computePageGraphHash (processor, noCurve), before) << id;
    }

    const auto settled = computePageGraphHash (processor, noCurve);
    // Unlike resEnabled, matchEnabled, crushEnabled and gvEnabled above, these switches and knobs
    // must leave the graph hash untouched.
    for (const char* id : { "glueThreshold", "glueEnabled", "tgEnabled", "mbEnabled", "msEnabled", "nyThreshold",
                            "maxEnabled", "vibeAmount", "postVolumeDb" })
    {
        moveFar (processor, id);
        EXPECT_EQ (computePageGraphHash (processor, noCurve), settled) << id;
    }

    // The learned curve counts by its length and its middle value only.
    EXPECT_NE (computePageGraphHash (processor, curveWithMiddle (-20.0f)), settled);
    // Moving only the middle by 0.1 dB changes the hash, so the middle value is read.
    EXPECT_NE (computePageGraphHash (processor, curveWithMiddle (-19.9f)),
               computePageGraphHash (processor, curveWithMiddle (-20.0f)));
    // Changing the first and last values while keeping the middle must give the same hash.
    auto otherEnds = curveWithMiddle (-20.0f);
    otherEnds.front() = 5.0f;
    otherEnds.back() = -50.0f;
    EXPECT_EQ (computePageGraphHash (processor, otherEnds), computePageGraphHash (processor, curveWithMiddle (-20.0f)));
}

// Frequencies count to a tenth of a hertz and gains to a hundredth of a dB; finer steps draw the
// same picture and repaint nothing.
TEST (PageGraphHash, CountsValuesAtTheGraphsResolution)
{
    PlenwickAudioProcessor processor;
    const std::vector<float> noCurve;
    const auto hashWith = [&] (const char* id, float value)
    {
        // The stored value stays after each call; each side of a comparison writes its own value
        // before hashing, so the order of evaluation does not matter.
        storeRaw (processor, id, value);
        return computePageGraphHash (processor, noCurve);
    };

    // 1000.04 and 1000.0 share a tenth while 1000.06 does not, which fits rounding to the nearest
    // step: truncation would have put 1000.06 with 1000.0. The gains show the same at a hundredth
    // of a dB.
    EXPECT_EQ (hashWith ("resFreq0", 1000.0f), hashWith ("resFreq0", 1000.04f));
    EXPECT_NE (hashWith ("resFreq0", 1000.0f), hashWith ("resFreq0", 1000.06f));
    EXPECT_EQ (hashWith ("resGain0", -6.0f), hashWith ("resGain0", -6.004f));
    EXPECT_NE (hashWith ("resGain0", -6.0f), hashWith ("resGain0", -6.006f));
}

// The MATCH band gains the processor fitted are part of the picture: restoring learned curves
// changes the hash through them alone, with every parameter as it was.
TEST (PageGraphHash, ChangesWithTheFittedMatchGains)
{
    PlenwickAudioProcessor processor;
    // MATCH on at full amount, then one timer tick, so the baseline hash is taken after the
    // processor's timer work has run.
    processor.apvts.getParameter ("matchEnabled")->setValueNotifyingHost (1.0f);
    auto* amount = processor.apvts.getParameter ("matchAmount");
    amount->setValueNotifyingHost (amount->convertTo0to1 (100.0f));
    processor.timerCallback();
    const std::vector<float> noCurve;
    const auto before = computePageGraphHash (processor, noCurve);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // The curves go in through a saved state, like a session being reloaded; only the two curve
    // attributes change, so the parameters stay as they were.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    std::vector<float> trend ((size_t) LogFreqGrid::points);
    for (int i = 0; i < LogFreqGrid::points; ++i)
    {
        // 4 dB too bright above 1 kHz and 3 dB heavy below 100 Hz.
        const float hz = LogFreqGrid::frequencyHz (i);
        // Traced: at 1 kHz the trend is 0 dB, at 2 kHz it is -4 + 4 = 0, at 500 Hz it is +4, and
        // at 50 Hz about 17.3 + 3 = 20.3 dB.
        trend[(size_t) i] =
            -4.0f * std::log2 (hz / 1000.0f) + (hz > 1000.0f ? 4.0f : 0.0f) + (hz < 100.0f ? 3.0f : 0.0f);
    }
    xml->setAttribute ("resSpectrumDb", joinFloatList (trend));
    xml->setAttribute ("resTrendDb", joinFloatList (trend));
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // A second tick after the restore, so the gains read below come from the new curves.
    processor.timerCallback();

    float largest = 0.0f;
    for (float gain : processor.getMatchBandGains().mainDb)
        largest = std::max (largest, std::abs (gain));
    // Guards the test: if no fitted gain moved by more than 0.5 dB, the hash comparison would
    // prove nothing.
    ASSERT_GT (largest, 0.5f) << "the fit moved nothing";
    EXPECT_NE (computePageGraphHash (processor, noCurve), before);
}

// Values no parameter range allows (a broken state, a gain not known yet, a curve with a hole)
// hash without undefined behaviour: NaN as 0, anything huge as the largest value counted.
TEST (PageGraphHash, HugeAndNonNumberValuesHashSafely)
{
    PlenwickAudioProcessor processor;
    const std::vector<float> noCurve;
    const auto hashWith = [&] (const char* id, float value)
    {
        storeRaw (processor, id, value);
        return computePageGraphHash (processor, noCurve);
    };

    // For each id: NaN matches 0; everything from 1e20 up, float max and +infinity included,
    // hashes alike; the same holds for large negatives and -infinity. The two ends differ, so the
    // sign survives the clamp.
    for (const char* id : { "resFreq2", "resGain2", "resQ2", "resDepth", "matchLowHz", "gvSize", "mbXover1" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (hashWith (id, nanInput), hashWith (id, 0.0f));
        EXPECT_EQ (hashWith (id, 1.0e30f), hashWith (id, infiniteInput));
        EXPECT_EQ (hashWith (id, std::numeric_limits<float>::max()), hashWith (id, 1.0e20f));
        EXPECT_EQ (hashWith (id, -1.0e30f), hashWith (id, -infiniteInput));
        EXPECT_NE (hashWith (id, 1.0e30f), hashWith (id, -1.0e30f));
        // Puts this id back to a finite value before the next id is tested.
        storeRaw (processor, id, 0.0f);
    }

    // The learned curve's middle follows the same rules as the parameters: NaN as 0, and huge
    // values clamped with their sign.
    EXPECT_EQ (computePageGraphHash (processor, curveWithMiddle (nanInput)),
               computePageGraphHash (processor, curveWithMiddle (0.0f)));
    EXPECT_EQ (computePageGraphHash (processor, curveWithMiddle (3.0e38f)),
               computePageGraphHash (processor, curveWithMiddle (infiniteInput)));
    EXPECT_NE (computePageGraphHash (processor, curveWithMiddle (infiniteInput)),
               computePageGraphHash (processor, curveWithMiddle (-infiniteInput)));

    // A MATCH gain of 1e6 dB or more is the "not known yet" marker and counts as no gain.
    auto values = readPageGraphValues (processor);
    // Splitting read and hash lets the test set MATCH gains directly; all zero gains give the
    // baseline.
    values.matchGainsDb.fill (0.0f);
    const auto flat = hashPageGraph (values, noCurve);
    struct GainCase
    {
        float gainDb;
        bool countsAsZero;
    };
    // At 1e6 dB and above, +infinity and NaN all match the flat hash. 999999 sits just under the
    // marker, -1e9 is negative, and 0.01 is a hundredth of a dB; each of these changes it.
    for (const auto& c : { GainCase{ 1.0e9f, true }, GainCase{ 1.0e6f, true }, GainCase{ infiniteInput, true },
                           GainCase{ nanInput, true }, GainCase{ 999999.0f, false }, GainCase{ -1.0e9f, false },
                           GainCase{ 0.01f, false } })
    {
        // Only band 12 is varied; every other gain stays at 0.
        values.matchGainsDb[12] = c.gainDb;
        EXPECT_EQ (hashPageGraph (values, noCurve) == flat, c.countsAsZero) << c.gainDb;
    }
    // -1e30 and -infinity must hash alike, so the negative clamp holds for gains too.
    values.matchGainsDb[12] = -1.0e30f;
    const auto deepest = hashPageGraph (values, noCurve);
    values.matchGainsDb[12] = -infiniteInput;
    EXPECT_EQ (hashPageGraph (values, noCurve), deepest);
}
