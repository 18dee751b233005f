/*
 * Checks the tolerant JSON reading of band sets. parseBandSet keeps what it can read and skips the
 * rest. loadVibePresetBands takes only the master band's "+6" step of a VIBE document.
 * loadAeqPresetKnobs sorts an Analog EQ document's bands onto the knobs by exact key, with both
 * steps per knob. Input that is unreadable or wrongly shaped yields empty sets rather than a
 * failure.
 */
#include "bproc/BandSet.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
BandSet parse (const char* json) { return parseBandSet (juce::JSON::parse (json)); }

// Sum of all eight entry lists, so a case can assert that nothing beyond the expected entries was
// read.
size_t entryCount (const BandSet& s)
{
    return s.eq.size() + s.haas.size() + s.wide.size() + s.comp.size() + s.rev.size() + s.tran.size() + s.sat.size()
           + s.fill.size();
}
} // namespace

TEST (BandSet, TolerantReadingRules)
{
    struct Case
    {
        const char* label;
        const char* json;
        size_t entries;
        std::function<void (const BandSet&)> check;
    };
    const Case cases[] = {
        { "eq without q", R"({"eq": [{"freq": 1000, "gain": 3}]})", 1,
          [] (const BandSet& s)
          {
              EXPECT_FLOAT_EQ (s.eq[0].freq, 1000.0f);
              EXPECT_FLOAT_EQ (s.eq[0].gain, 3.0f);
              // A missing q reads as 0.
              EXPECT_FLOAT_EQ (s.eq[0].q, 0.0f);
          } },
        { "haas default delays", R"({"haas": [{"freq": 500, "level": 0.5}]})", 1,
          [] (const BandSet& s)
          {
              EXPECT_FLOAT_EQ (s.haas[0].level, 0.5f);
              // Without delayL and delayR, a Haas entry gets 10 and 20 ms.
              EXPECT_FLOAT_EQ (s.haas[0].delayL, 10.0f);
              EXPECT_FLOAT_EQ (s.haas[0].delayR, 20.0f);
          } },
        { "haas delays clamped", R"({"haas": [{"freq": 500, "level": 0.5, "delayL": 0.2, "delayR": 45}]})", 1,
          [] (const BandSet& s)
          {
              // Delays are held to 1..30 ms: 0.2 rises to 1 and 45 falls to 30.
              EXPECT_FLOAT_EQ (s.haas[0].delayL, 1.0f);
              EXPECT_FLOAT_EQ (s.haas[0].delayR, 30.0f);
          } },
        { "tran amount", R"({"tran": [{"freq": 200, "amount": 0.4}]})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.tran[0].value, 0.4f); } },
        { "level wins over amount", R"({"sat": [{"freq": 200, "level": 0.1, "amount": 0.4}]})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.sat[0].value, 0.1f); } },
        { "fill amount", R"({"fill": {"freq": 9000, "amount": -0.2}})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.fill[0].value, -0.2f); } },
        { "rev has no amount alias", R"({"rev": [{"freq": 200, "amount": 0.4}]})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.rev[0].value, 0.0f); } },
        { "lone object is one entry", R"({"wide": {"freq": 4000, "spread": 0.3}})", 1,
          [] (const BandSet& s)
          {
              EXPECT_FLOAT_EQ (s.wide[0].freq, 4000.0f);
              // A wide entry takes its value from "spread", and a lone object in place of an array
              // counts as one entry.
              EXPECT_FLOAT_EQ (s.wide[0].value, 0.3f);
          } },
        { "non-objects skipped", R"({"comp": [3, "x", null, {"freq": 100, "value": -4}]})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.comp[0].value, -4.0f); } },
        { "numeric conversions", R"({"eq": [{"freq": "250Hz", "gain": true, "q": {"a": 1}}, {}]})", 2,
          [] (const BandSet& s)
          {
              // A string with a unit suffix reads its leading number, true reads as 1 and an
              // object as 0. The empty second entry is kept, with every field 0.
              EXPECT_FLOAT_EQ (s.eq[0].freq, 250.0f);
              EXPECT_FLOAT_EQ (s.eq[0].gain, 1.0f);
              EXPECT_FLOAT_EQ (s.eq[0].q, 0.0f);
              EXPECT_FLOAT_EQ (s.eq[1].freq, 0.0f); // kept, not validated
          } },
        { "non-finite reads as 0", R"({"eq": [{"freq": 1000, "gain": 1e999}]})", 1,
          [] (const BandSet& s) { EXPECT_FLOAT_EQ (s.eq[0].gain, 0.0f); } },
        { "order kept, unknown keys ignored",
          R"({"x": [{"freq": 1}], "eq": [{"freq": 60, "gain": 1}, {"freq": 20, "gain": 2}], "fill": null})", 2,
          [] (const BandSet& s)
          {
              EXPECT_FLOAT_EQ (s.eq[0].freq, 60.0f);
              EXPECT_FLOAT_EQ (s.eq[1].freq, 20.0f);
          } },
        { "not an object", R"([{"eq": [{"freq": 1000, "gain": 3}]}])", 0, [] (const BandSet&) {} },
        { "a number", "5", 0, [] (const BandSet&) {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto set = parse (c.json);
        // ASSERT stops the case here, so check never indexes entries that were not read.
        ASSERT_EQ (entryCount (set), c.entries);
        c.check (set);
    }
}

TEST (BandSet, VibeDocumentReadsOnlyThePlusSixStep)
{
    const auto bands = loadVibePresetBands (
        R"({"bands": {"master": {"steps": {"-6": {"eq": [{"freq": 1, "gain": 1}]}, "+6": {"eq": [{"freq": 41.0, "gain": 2.4, "q": 0.0}]}}}}})");
    // The "-6" step's entry is skipped; only the "+6" entry with gain 2.4 is read.
    ASSERT_EQ (bands.eq.size(), 1u);
    EXPECT_FLOAT_EQ (bands.eq[0].gain, 2.4f);

    // Each document lacks a usable "+6" step somewhere along bands, master and steps. Either the
    // step is missing or empty, bands is an array, steps is a string, there is no master band, or
    // the text is not JSON at all.
    for (const char* empty : {
             R"({"bands": {"master": {"steps": {"-6": {"eq": [{"freq": 1, "gain": 1}]}}}}})",
             R"({"bands": {"master": {"steps": {"+6": {}}}}})",
             R"({"bands": [{"master": {"steps": {"+6": {"eq": [{"freq": 1, "gain": 1}]}}}}]})",
             R"({"bands": {"master": {"steps": "+6"}}})",
             R"({"bands": {"40": {}}})",
             "not json",
             "",
         })
        EXPECT_TRUE (loadVibePresetBands (empty).isEmpty()) << empty;
}

TEST (BandSet, AnalogEqDocumentFillsKnobsByKey)
{
    const auto knobs = loadAeqPresetKnobs (
        R"({"bands": {"1000": {"steps": {"-6": {"eq": [{"freq": 1091, "gain": -6}]}}},
                      "1000.0": {"steps": {"+6": {"eq": [{"freq": 1, "gain": 1}]}}},
                      "40": {"steps": []}, "80": 7,
                      "14000": {"steps": {"+6": {"comp": [{"freq": 13904, "value": 2}]}, "-6": 3}}}})");

    // Only "1000" (knob 5) and "14000" (knob 11) yield entries. "40", with an array of steps, and
    // "80", with a number, give nothing.
    for (int k = 0; k < aeqKnobCount; ++k)
    {
        SCOPED_TRACE (k);
        const auto& steps = knobs[(size_t) k];
        EXPECT_EQ (steps.minus6.eq.size(), k == 5 ? 1u : 0u);
        EXPECT_EQ (steps.plus6.comp.size(), k == 11 ? 1u : 0u);
        EXPECT_EQ (steps.plus6.eq.size(), 0u); // "1000.0" is not a knob key
    }
    EXPECT_FLOAT_EQ (knobs[5].minus6.eq[0].gain, -6.0f);
    EXPECT_TRUE (knobs[11].minus6.isEmpty()); // a step that is no object reads as empty

    // Truncated JSON still returns the full knob array, with every step empty.
    for (const auto& steps : loadAeqPresetKnobs ("{\"bands\": "))
        EXPECT_TRUE (steps.plus6.isEmpty() && steps.minus6.isEmpty());

    // The knob keys in knob order, which aeqKnobKey must return as strings.
    const char* keys[] = { "40", "80", "125", "250", "500", "1000", "2000", "4000", "6500", "8000", "10000", "14000" };
    for (int k = 0; k < aeqKnobCount; ++k)
        EXPECT_EQ (aeqKnobKey (k), juce::String (keys[k]));
}
