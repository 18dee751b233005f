/*
 * Checks the embedded JSON resources. It tests which texts are taken as analog-EQ presets or as
 * match profiles, how many entries of each effect type each vibe and analog-EQ preset holds, and
 * some values of chosen entries. Counts tallies a BandSet's arrays in a fixed order, and operator+
 * sums these tallies over all knob steps of a preset. presetNamed and eqAt find a preset by name
 * and an eq entry by exact frequency. Some checks index presets by position, so they depend on the
 * order in which the loaders return them.
 */
#include "bproc/AeqPresetLibrary.h"
#include "bproc/VibePresetLibrary.h"
#include "dsp/BandGrid.h"
#include "modules/match/MatchProfile.h"
#include "shared/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Entries per array: eq, comp, wide, haas, rev, tran, sat, fill.
using Counts = std::array<size_t, 8>;

// The order eq, comp, wide, haas, rev, tran, sat, fill must match the expected tables below.
Counts countsOf (const BandSet& s)
{
    return { s.eq.size(),  s.comp.size(), s.wide.size(), s.haas.size(),
             s.rev.size(), s.tran.size(), s.sat.size(),  s.fill.size() };
}

// Element-wise sum; a is taken by value and returned as the result.
Counts operator+ (Counts a, const Counts& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// Throws rather than returning a reference when the name is absent, so the test fails with the
// name in the message.
const AeqPreset& presetNamed (const std::vector<AeqPreset>& presets, const juce::String& name)
{
    for (const auto& p : presets)
        if (p.name == name)
            return p;
    throw std::runtime_error ("no preset " + name.toStdString());
}

// The search resumes one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
size_t occurrences (const juce::String& text, const juce::String& needle)
{
    size_t count = 0;
    for (int at = text.indexOf (needle); at >= 0; at = text.indexOf (at + 1, needle))
        ++count;
    return count;
}

// Exact float comparison against the parsed value; returns null when no entry matches, which is
// why callers assert non-null before dereferencing.
const BandSetEqEntry* eqAt (const BandSet& s, float freq)
{
    for (const auto& e : s.eq)
        if (e.freq == freq)
            return &e;
    return nullptr;
}
} // namespace

TEST (FactoryPresets, EachFileIsClassifiedByItsContent)
{
    const auto texts = EmbeddedResources::jsonTexts();
    // From the conditions below, texts 0 to 8 are neither kind, texts 9 to 17 are analog-EQ
    // presets and texts 18 to 22 are match profiles; none may contain an "amount" key.
    ASSERT_EQ (texts.size(), 23u);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        SCOPED_TRACE (texts[i].sourceFileName);
        EXPECT_EQ (isAeqPresetJson (texts[i].text), i >= 9 && i < 18);
        EXPECT_EQ (isMatchProfileJson (texts[i].text), i >= 18);
        EXPECT_FALSE (texts[i].text.contains ("\"amount\""));
    }
}

TEST (FactoryPresets, VibePresetsHoldTheirEntries)
{
    const std::map<juce::String, Counts> expected{
        { "Grand Spectrum", { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "Fennic Polish", { 10, 3, 11, 4, 3, 3, 3, 1 } },
        { "Fennic Warm Analog", { 9, 3, 7, 0, 2, 2, 5, 0 } },
        { "Fennic Club Punch", { 11, 3, 11, 3, 0, 5, 3, 0 } },
        { "Fennic Wide Cinematic", { 8, 2, 14, 7, 6, 3, 0, 1 } },
        { "Fennic Vocal Forward", { 9, 4, 10, 0, 1, 1, 2, 0 } },
        { "Fennic Vintage Tape", { 10, 3, 7, 0, 0, 4, 7, 2 } },
        { "Fennic Deep Dark", { 10, 3, 10, 4, 4, 2, 3, 0 } },
        { "Fennic Rock Energy", { 11, 4, 9, 0, 2, 5, 4, 0 } },
    };
    const auto presets = loadVibePresets (juce::File());
    // The loader must return exactly the nine names of the map, and each name's tally must match
    // its row.
    ASSERT_EQ (presets.size(), expected.size());
    for (const auto& p : presets)
        EXPECT_EQ (countsOf (p.bands), expected.at (p.name)) << p.name;

    // A few entries with their Q changes and Haas delays.
    const auto& polish = presets[1].bands;
    ASSERT_NE (eqAt (polish, 13905.0f), nullptr);
    EXPECT_FLOAT_EQ (eqAt (polish, 13905.0f)->gain, 3.2f);
    EXPECT_FLOAT_EQ (eqAt (polish, 13905.0f)->q, -0.6f);
    const auto& deepDark = presets[7].bands;
    EXPECT_FLOAT_EQ (deepDark.haas[1].freq, 527.0f);
    EXPECT_FLOAT_EQ (deepDark.haas[1].level, -0.24f);
    EXPECT_FLOAT_EQ (deepDark.haas[1].delayL, 10.0f);
    EXPECT_FLOAT_EQ (deepDark.haas[1].delayR, 22.0f);
    ASSERT_NE (eqAt (presets[8].bands, 4670.0f), nullptr);
    EXPECT_FLOAT_EQ (eqAt (presets[8].bands, 4670.0f)->q, 1.0f);

    // Every "eq" entry of a VIBE file carries its "q".
    for (const auto& text : EmbeddedResources::jsonTexts())
    {
        // Texts of neither kind are the vibe files, and their count of "q": keys must equal their
        // eq entries, so every eq entry, and no other, carries a q.
        if (!isAeqPresetJson (text.text) && !isMatchProfileJson (text.text))
        {
            EXPECT_EQ (occurrences (text.text, "\"q\": "), loadVibePresetBands (text.text).eq.size())
                << text.sourceFileName;
        }
    }
}

TEST (FactoryPresets, DefaultAnalogEqIsOneEqEntryPerStepAtTheKnobsBand)
{
    const auto presets = loadAeqPresets (juce::File());
    const auto& def = presetNamed (presets, "Default");
    for (int k = 0; k < aeqKnobCount; ++k)
    {
        SCOPED_TRACE (aeqKnobKey (k));
        for (bool plus : { true, false })
        {
            // Each knob has a +6 and a -6 step, and both are checked.
            const auto& step = plus ? def.knobs[(size_t) k].plus6 : def.knobs[(size_t) k].minus6;
            EXPECT_EQ (countsOf (step), (Counts{ 1, 0, 0, 0, 0, 0, 0, 0 }));
            ASSERT_EQ (step.eq.size(), 1u);
            // The entry may sit anywhere that maps to the same grid band as the knob's frequency;
            // it need not equal it.
            EXPECT_EQ (nearestBandIndex (step.eq[0].freq), nearestBandIndex (aeqKnobFrequencies[(size_t) k]));
            EXPECT_NEAR (step.eq[0].gain, plus ? 5.9904f : -5.9904f, 2e-5f);
            EXPECT_EQ (step.eq[0].q, 0.0f);
        }
    }
}

TEST (FactoryPresets, OtherAnalogEqPresetsFollowTheirDesign)
{
    // Expected totals summed over every knob step, plus the steps that hold no eq entry, listed in
    // loop order: knob ascending, with +6 before -6.
    struct Design
    {
        const char* name;
        Counts counts;
        std::vector<std::pair<int, bool>> stepsWithoutEq; // knob, "+6"
    };
    const Design designs[] = {
        { "Fennic Master Macro", { 44, 11, 26, 4, 6, 11, 12, 1 }, {} },
        { "Fennic Trance EDM", { 32, 6, 23, 6, 6, 10, 6, 1 }, { { 2, true }, { 10, true } } },
        { "Fennic Club Techno", { 28, 4, 20, 4, 9, 6, 6, 1 }, { { 10, true }, { 10, false } } },
        { "Fennic Pop Gloss", { 26, 6, 18, 2, 2, 3, 4, 0 }, { { 8, false }, { 10, true }, { 10, false } } },
        { "Fennic Rock Power", { 29, 4, 13, 2, 4, 7, 6, 0 }, { { 10, true }, { 10, false } } },
        { "Fennic HipHop Knock", { 26, 4, 16, 2, 0, 6, 7, 2 }, { { 9, true }, { 10, true }, { 10, false } } },
        { "Fennic Fix Problems", { 27, 10, 17, 0, 0, 1, 2, 0 }, { { 8, false }, { 10, true }, { 10, false } } },
        { "Fennic Fix Lifeless Mix",
          { 12, 9, 14, 2, 6, 14, 3, 0 },
          { { 1, true },
            { 1, false },
            { 2, true },
            { 2, false },
            { 4, true },
            { 6, true },
            { 6, false },
            { 7, true },
            { 7, false },
            { 8, true },
            { 8, false },
            { 10, true },
            { 10, false } } },
    };

    const auto presets = loadAeqPresets (juce::File());
    for (const auto& design : designs)
    {
        SCOPED_TRACE (design.name);
        const auto& preset = presetNamed (presets, design.name);
        Counts total{};
        std::vector<std::pair<int, bool>> withoutEq;
        for (int k = 0; k < aeqKnobCount; ++k)
            for (bool plus : { true, false })
            {
                const auto& step = plus ? preset.knobs[(size_t) k].plus6 : preset.knobs[(size_t) k].minus6;
                // Every step must hold at least one entry of some type.
                EXPECT_FALSE (step.isEmpty()) << k << (plus ? " +6" : " -6");
                total = total + countsOf (step);
                if (step.eq.empty())
                    withoutEq.push_back ({ k, plus });
            }
        EXPECT_EQ (total, design.counts);
        // Vector equality, so the expected list must follow the loop order exactly.
        EXPECT_EQ (withoutEq, design.stepsWithoutEq);

        // The top knob's cut takes 13905 and 20000 Hz down by 6 dB.
        const auto& top = preset.knobs[11];
        for (float f : { 13905.0f, 20000.0f })
        {
            ASSERT_NE (eqAt (top.minus6, f), nullptr) << f;
            EXPECT_EQ (eqAt (top.minus6, f)->gain, -6.0f);
        }
        // Only these three presets are checked for a +6 boost at 13905 Hz with gain 5 and q -0.3;
        // the others' +6 step is not checked here.
        const bool shelfBoost = juce::String (design.name) == "Fennic Master Macro"
                                || juce::String (design.name) == "Fennic Trance EDM"
                                || juce::String (design.name) == "Fennic Pop Gloss";
        if (shelfBoost)
        {
            ASSERT_NE (eqAt (top.plus6, 13905.0f), nullptr);
            EXPECT_FLOAT_EQ (eqAt (top.plus6, 13905.0f)->gain, 5.0f);
            EXPECT_FLOAT_EQ (eqAt (top.plus6, 13905.0f)->q, -0.3f);
        }

        // The "10000" knob works on width in both directions.
        EXPECT_FALSE (preset.knobs[10].plus6.wide.empty());
        EXPECT_FALSE (preset.knobs[10].minus6.wide.empty());
    }
}
