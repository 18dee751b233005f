/*
 * Checks the plug-in's parameter layout against a hand-written table of every parameter and
 * against targeted spot checks. Each test builds a layout into a minimal processor, so the
 * framework creates the real parameter objects. The tests then read those objects back by position
 * or by id. Library lists for vibe presets, AEQ presets and match profiles vary between tests
 * because they fill choice parameters. The table is given the same lists, so its choice entries
 * can match. Other tests pin block start positions, kind counts, unique ids, one-entry choice
 * behaviour, sample formatter text, skew centres and defaults taken from module settings records.
 */
#include "ExpectedParameterTable.h"

#include "modules/dynamics/MultiSettings.h"
#include "modules/dynamics/NyCompSettings.h"
#include "params/ParameterLayout.h"
#include "params/ValueFormatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{
// The smallest processor that owns a parameter tree, the way the plug-in hands the layout over.
class LayoutHost final : public juce::AudioProcessor
{
public:
    // The tree state is built from the layout here, which attaches the parameters to this
    // processor. No undo manager is passed, so getParameters() and the state both see the layout's
    // parameters in layout order.
    explicit LayoutHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : apvts (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    // The remaining overrides are empty or fixed answers. The tests only create parameters and
    // read the tree state; no audio, programs or saved state pass through the host.
    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Public so tests can look parameters up by id, read raw values and copy the stored state.
    juce::AudioProcessorValueTreeState apvts;
};

// Maps each formatter name used in the expected table to its ValueFormatters function, so
// checkFloat can compute the text a named rule gives for a value. It is built once as a
// function-local static and shared by every call. A name used in the table but absent here fails
// the ASSERT in checkFloat for that parameter.
const std::map<std::string, ValueFormatter>& formattersByName()
{
    using namespace ValueFormatters;
    static const std::map<std::string, ValueFormatter> table{ { "unitPercentText", unitPercentText },
                                                              { "percentText", percentText },
                                                              { "db1Text", db1Text },
                                                              { "dbWholeText", dbWholeText },
                                                              { "plusDb1Text", plusDb1Text },
                                                              { "minusDb1Text", minusDb1Text },
                                                              { "plusMinusDb1Text", plusMinusDb1Text },
                                                              { "hzWholeText", hzWholeText },
                                                              { "khz1Text", khz1Text },
                                                              { "ms1Text", ms1Text },
                                                              { "msWholeText", msWholeText },
                                                              { "seconds1Text", seconds1Text },
                                                              { "seconds2Text", seconds2Text },
                                                              { "oct2Text", oct2Text },
                                                              { "number1Text", number1Text },
                                                              { "number2Text", number2Text },
                                                              { "ratio1Text", ratio1Text },
                                                              { "factor2Text", factor2Text },
                                                              { "gateRatioText", gateRatioText },
                                                              { "aeqQText", aeqQText },
                                                              { "bpmText", bpmText },
                                                              { "lufsText", lufsText },
                                                              { "dbtpText", dbtpText },
                                                              { "signedDb1Text", signedDb1Text },
                                                              { "signedOct2Text", signedOct2Text },
                                                              { "msAdaptiveText", msAdaptiveText },
                                                              { "ratioAdaptiveText", ratioAdaptiveText },
                                                              { "frequencyText", frequencyText },
                                                              { "sweepFrequencyText", sweepFrequencyText },
                                                              { "sweepSpeedText", sweepSpeedText },
                                                              { "lowCutHzText", lowCutHzText },
                                                              { "highCutHzText", highCutHzText },
                                                              { "holdMsText", holdMsText },
                                                              { "percentOrOffText", percentOrOffText },
                                                              { "boostOrOffText", boostOrOffText },
                                                              { "signedDbOrOffText", signedDbOrOffText },
                                                              { "sendDbText", sendDbText },
                                                              { "widthLimitText", widthLimitText },
                                                              { "dirtText", dirtText },
                                                              { "humanizeText", humanizeText },
                                                              { "noiseSlopeText", noiseSlopeText },
                                                              { "sidechainTargetText", sidechainTargetText } };
    return table;
}

// Copies the list in order. It is used both to compare choice lists and to hand the layout exactly
// the lists the table receives.
juce::StringArray toStringArray (const std::vector<std::string>& list)
{
    juce::StringArray out;
    for (const auto& s : list)
        out.add (s);
    return out;
}

// Reads the id through the with-ID parameter base, the type checkAgainstExpectedList requires of
// every layout entry.
juce::String idOf (const juce::AudioProcessorParameter* p)
{
    return dynamic_cast<const juce::AudioProcessorParameterWithID*> (p)->paramID;
}

// The range checks use exact float equality because the table holds the same literal values the
// layout is expected to use. A positive centre means the skewed range must map that value to half
// travel within 1e-6. With no centre the skew must stay 1, i.e. linear. The default is then
// checked twice, once in its own units and once through the normalised round trip.
void checkFloat (const juce::AudioParameterFloat& p, const ExpectedParameter& e)
{
    // getDefaultValue and getText are called through the base, where they take and return
    // normalised 0..1 values rather than parameter units.
    const juce::AudioProcessorParameter& base = p;
    const auto& range = p.getNormalisableRange();
    EXPECT_EQ (range.start, e.start);
    EXPECT_EQ (range.end, e.end);
    EXPECT_EQ (range.interval, e.interval);
    EXPECT_FALSE (range.symmetricSkew);

    if (e.centre > 0.0f)
        EXPECT_NEAR (range.convertTo0to1 (e.centre), 0.5f, 1.0e-6f) << "skew centre " << e.centre;
    else
        EXPECT_EQ (range.skew, 1.0f);

    // A freshly created parameter holds its default, so the current value in its own units must
    // equal the table's default exactly.
    EXPECT_EQ (p.get(), e.defaultValue);
    // The round trip may lose a little precision, so the tolerance scales with the span. For
    // example, a range of 20 to 20000 allows about 0.2.
    EXPECT_NEAR (p.convertFrom0to1 (base.getDefaultValue()), e.defaultValue, (e.end - e.start) * 1.0e-5f);

    // The attached formatter: the same text as the named rule across the travel.
    if (e.formatter.empty())
        return;

    // An ASSERT failure here returns only from checkFloat, so checkAgainstExpectedList goes on to
    // the next position.
    const auto found = formattersByName().find (e.formatter);
    ASSERT_NE (found, formattersByName().end()) << e.formatter;
    // The formatter is probed at seven fixed proportions plus the default's own proportion, so
    // edge texts and the starting text are all covered.
    for (float proportion : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, base.getDefaultValue() })
    {
        const float value = p.convertFrom0to1 (proportion);
        // The parameter's text at a proportion must equal the named formatter applied to the value
        // that proportion maps to. Both are called with a length limit of 0.
        EXPECT_EQ (base.getText (proportion, 0), found->second (value, 0)) << e.formatter << " at " << value;
    }
}

// Builds the host, fetches the expected table for the same libraries, and compares entry by entry.
// Every entry gets the shared checks first, then the checks for its kind. SCOPED_TRACE tags each
// failure with the position and the expected id.
void checkAgainstExpectedList (const LibraryLists& libraries,
                               juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    LayoutHost host (std::move (layout));
    const auto& params = host.getParameters();
    const auto expected = expectedParameters (libraries);

    // Both sizes are asserted before the loop so params[i] is always in range. expected.size() is
    // unsigned, hence 738u, while params.size() is an int.
    ASSERT_EQ (expected.size(), 738u);
    ASSERT_EQ (params.size(), 738);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        const auto* param = params[(int) i];
        SCOPED_TRACE ("position " + std::to_string (i) + " " + e.id);

        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (param);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (e.id));
        // A limit of 1000 characters keeps the full name, so the comparison is not against a
        // truncated form.
        EXPECT_EQ (withId->getName (1000), juce::String (e.name));
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->getLabel().isEmpty());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());

        // The kind decides which concrete class the parameter must be. A failed cast stops this
        // call through ASSERT_NE, so the remaining positions go unchecked.
        switch (e.kind)
        {
            case ExpectedParameter::Kind::floating:
            {
                const auto* f = dynamic_cast<const juce::AudioParameterFloat*> (param);
                ASSERT_NE (f, nullptr) << "not a float";
                checkFloat (*f, e);
                break;
            }
            case ExpectedParameter::Kind::boolean:
            {
                const auto* b = dynamic_cast<const juce::AudioParameterBool*> (param);
                ASSERT_NE (b, nullptr) << "not a bool";
                // The table stores booleans as 0 or 1. get() must be true exactly when that value
                // is above 0.5, and the normalised default must equal it exactly.
                EXPECT_EQ (b->get(), e.defaultValue > 0.5f);
                EXPECT_EQ (param->getDefaultValue(), e.defaultValue);
                break;
            }
            case ExpectedParameter::Kind::choice:
            {
                const auto* c = dynamic_cast<const juce::AudioParameterChoice*> (param);
                ASSERT_NE (c, nullptr) << "not a choice";
                // Choices must match in content and order. The default index comes from
                // defaultValue, and mapping the normalised default back must give that same index
                // as a float.
                EXPECT_EQ (c->choices, toStringArray (e.choices));
                EXPECT_EQ (c->getIndex(), (int) e.defaultValue);
                EXPECT_EQ (c->convertFrom0to1 (param->getDefaultValue()), e.defaultValue);
                break;
            }
        }
    }
}
} // namespace

TEST (ParameterLayout, MatchesTheTableWithEmptyLibraries)
{
    // Empty lists go to both the table and the layout. As LibraryChoiceLists shows, the layout
    // turns an empty preset list into the single entry "(no presets)".
    checkAgainstExpectedList ({}, createParameterLayout ({}, {}, {}));
}

// The test runner's sandbox holds no user files, so the choices are the built-in libraries.
TEST (ParameterLayout, MatchesTheTableWithTheBuiltInLibraries)
{
    // The no-argument layout is checked against these lists of nine vibe presets, nine AEQ presets
    // and five match profiles.
    const LibraryLists libs{
        { "Grand Spectrum", "Fennic Polish", "Fennic Warm Analog", "Fennic Club Punch", "Fennic Wide Cinematic",
          "Fennic Vocal Forward", "Fennic Vintage Tape", "Fennic Deep Dark", "Fennic Rock Energy" },
        { "Default", "Fennic Master Macro", "Fennic Trance EDM", "Fennic Club Techno", "Fennic Pop Gloss",
          "Fennic Rock Power", "Fennic HipHop Knock", "Fennic Fix Problems", "Fennic Fix Lifeless Mix" },
        { "EDM", "HIPHOP", "POP", "ROCK", "TECHNO" }
    };
    // The layout is given no lists here, so the entries above must equal what it loads by itself.
    checkAgainstExpectedList (libs, createParameterLayout());
}

TEST (ParameterLayout, MatchesTheTableWithFilledLibraries)
{
    // Lists of three, two and three names go to the layout as StringArrays, so the table and the
    // layout see identical input.
    const LibraryLists libs{ { "Warm Tape", "Bright", "User One" },
                             { "Vintage", "Air" },
                             { "Pop", "Hip Hop", "Rock" } };
    checkAgainstExpectedList (libs,
                              createParameterLayout (toStringArray (libs.vibePresets), toStringArray (libs.aeqPresets),
                                                     toStringArray (libs.matchProfiles)));
}

// Names the id expected at block starts and inside families, so a shifted block is reported by
// name. For example, aeqShift0 at 27, aeqQ0 at 28 and aeqShift5 at 37 show shifts and Qs
// alternating per band. Likewise, msBypass0 at 353 and msBypass4 at 365 show a stride of three.
TEST (ParameterLayout, EachBlockStartsAtItsIndex)
{
    LayoutHost host (createParameterLayout());
    const auto& params = host.getParameters();
    const std::pair<int, const char*> anchors[] = {
        { 0, "vibeAmount" },        { 2, "bypass" },           { 14, "aeqPresetIndex" },  { 15, "aeqKnob0" },
        { 26, "aeqKnob11" },        { 27, "aeqShift0" },       { 28, "aeqQ0" },           { 37, "aeqShift5" },
        { 50, "aeqQ11" },           { 51, "postTiltDb" },      { 55, "punchEnabled" },    { 69, "revVerbEnabled" },
        { 81, "punchCompEnabled" }, { 99, "airEnabled" },      { 165, "maxEnabled" },     { 167, "volMatch" },
        { 168, "eqModel" },         { 182, "sweepEnabled" },   { 199, "deesserEnabled" }, { 202, "resEnabled" },
        { 205, "resOn0" },          { 232, "resQ6" },          { 233, "matchEnabled" },   { 243, "glueEnabled" },
        { 253, "tapeEnabled" },     { 268, "mbEnabled" },      { 297, "mbRelease" },      { 302, "tgEnabled" },
        { 307, "gvEnabled" },       { 316, "msEnabled" },      { 319, "msTarget0" },      { 320, "msLearned0" },
        { 328, "msLearned4" },      { 351, "msPumpRelease0" }, { 352, "msSolo0" },        { 353, "msBypass0" },
        { 365, "msBypass4" },       { 366, "nyEnabled" },      { 375, "directEq0" },      { 384, "directHaasPumpRel0" },
        { 392, "directEq1" },       { 731, "directScTgt20" },  { 732, "bprocScDetQ" },    { 737, "bprocSatXover" },
    };
    for (const auto& [position, id] : anchors)
        EXPECT_EQ (idOf (params[position]), juce::String (id)) << "position " << position;
}

// The three concrete classes are distinct, so each parameter adds to at most one count. The
// expected counts sum to 622 + 104 + 12 = 738, the total the other tests assert. Inserting every
// id into a set catches duplicates, and zero subgroups means the tree is flat.
TEST (ParameterLayout, KindsCountsAndUniqueIds)
{
    LayoutHost host (createParameterLayout());
    int floats = 0, bools = 0, choices = 0;
    std::set<juce::String> ids;
    for (auto* p : host.getParameters())
    {
        floats += dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? 1 : 0;
        bools += dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? 1 : 0;
        choices += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;
        EXPECT_TRUE (ids.insert (idOf (p)).second) << "duplicate " << idOf (p);
    }
    EXPECT_EQ (floats, 622);
    EXPECT_EQ (bools, 104);
    EXPECT_EQ (choices, 12);
    EXPECT_EQ (host.getParameterTree().getSubgroups (false).size(), 0);
}

TEST (ParameterLayout, LibraryChoiceLists)
{
    // An empty preset list becomes one placeholder entry. Match profile lists always gain NOISE
    // first and REFERENCE last, even when empty.
    EXPECT_EQ (presetChoiceList ({}), juce::StringArray ("(no presets)"));
    EXPECT_EQ (presetChoiceList ({ "A", "B" }), juce::StringArray ("A", "B"));
    EXPECT_EQ (matchProfileChoiceList ({}), juce::StringArray ("NOISE", "REFERENCE"));
    EXPECT_EQ (matchProfileChoiceList ({ "Pop", "Rock" }), juce::StringArray ("NOISE", "Pop", "Rock", "REFERENCE"));

    // Feeds short lists into the layout. The vibe choice must start on its first entry, and the
    // total must stay 738 whatever the list lengths.
    LayoutHost host (createParameterLayout ({ "First", "Second" }, { "Only" }, { "Pop" }));
    auto* vibe = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("presetIndex"));
    auto* aeq = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("aeqPresetIndex"));
    auto* match = dynamic_cast<juce::AudioParameterChoice*> (host.apvts.getParameter ("matchProfile"));
    ASSERT_TRUE (vibe != nullptr && aeq != nullptr && match != nullptr);
    EXPECT_EQ (vibe->getCurrentChoiceName(), "First");
    EXPECT_EQ (aeq->choices, juce::StringArray ("Only"));
    EXPECT_EQ (match->choices, juce::StringArray ("NOISE", "Pop", "REFERENCE"));
    EXPECT_EQ (host.getParameters().size(), 738);
}

// A one-entry choice (an empty library's "(no presets)", or a library of one) must not hand
// NaN to the host, the parameter tree or the saved state.
TEST (ParameterLayout, OneEntryChoiceStaysFiniteAtIndexZero)
{
    // Runs once with no names and once with a single name. Either way each preset choice holds
    // exactly one entry.
    for (auto names : { juce::StringArray(), juce::StringArray ("Only") })
    {
        // Match profiles get an empty list, which still yields NOISE and REFERENCE, so only the
        // two preset choices are looped over.
        LayoutHost host (createParameterLayout (names, names, {}));
        for (const char* id : { "presetIndex", "aeqPresetIndex" })
        {
            SCOPED_TRACE (id);
            auto* param = host.apvts.getParameter (id);
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param);
            ASSERT_NE (choice, nullptr);
            const auto expectedText = names.isEmpty() ? juce::String ("(no presets)") : names[0];
            EXPECT_EQ (choice->choices, juce::StringArray (expectedText));
            EXPECT_EQ (param->getValue(), 0.0f);
            EXPECT_EQ (param->getDefaultValue(), 0.0f);
            // Any proportion, here 0.7, must give the only entry's text.
            EXPECT_EQ (param->getText (0.7f, 0), expectedText);
            EXPECT_EQ (host.apvts.getRawParameterValue (id)->load(), 0.0f);

            // Pushing the value to the far end must still leave index 0 and a normalised value of
            // 0.
            param->setValueNotifyingHost (1.0f);
            EXPECT_EQ (choice->getIndex(), 0);
            EXPECT_EQ (param->getValue(), 0.0f);
            EXPECT_EQ (choice->getCurrentChoiceName(), expectedText);

            // The copied state holds one child per parameter, found by its id property, whose
            // stored value must also be 0.
            const auto state = host.apvts.copyState().getChildWithProperty ("id", id);
            EXPECT_EQ (static_cast<double> (state.getProperty ("value")), 0.0);
        }
    }
}

// Each case converts a value in parameter units to a proportion and reads the text back. Several
// cases sit at a range end or a special value where the expected text is a word rather than a
// number.
TEST (ParameterLayout, FormattersReachTheParameterText)
{
    LayoutHost host (createParameterLayout());
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "kickDetectLoCutHz", 20.0f, "OFF" },
        { "kickThreshDb", -18.0f, "-18 dB" },
        { "haasDuckThreshold", -18.0f, "-18.0 dB" },
        { "punchComp2LpfHz", 20000.0f, "OFF" },
        { "punchComp2LpfHz", 60.0f, "60 Hz" },
        { "punchHoldMs", 0.0f, "OFF" },
        { "maxDirt", -0.5f, "OFF" },
        { "msVerb0", -40.0f, "OFF" },
        { "mbRange2", 4.0f, "-4.0 dB" },
        { "directScTgt20", 0.0f, "OWN" },
        { "airHumanize", 0.0f, "OFF" },
        { "msWidthLimit", 1.0f, "OFF" },
        // The five band-processor globals keep the framework's own text.
        { "bprocScDetQ", 12.0f, "12.0000000" },
        { "bprocSatXover", 100.0f, "100.0000000" },
    };
    for (const auto& c : cases)
    {
        auto* p = host.apvts.getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 0), juce::String (c.text)) << c.id << " at " << c.value;
    }
}

// At half travel, maxRelease must read 80. resFreq0 must read the square root of 400000, about
// 632.46, within 0.01.
TEST (ParameterLayout, SkewCentresSitAtHalfTravel)
{
    LayoutHost host (createParameterLayout());
    EXPECT_NEAR (host.apvts.getParameter ("maxRelease")->convertFrom0to1 (0.5f), 80.0f, 1.0e-3f);
    EXPECT_NEAR (host.apvts.getParameter ("resFreq0")->getNormalisableRange().convertFrom0to1 (0.5f),
                 std::sqrt (400000.0f), 0.01f);
    // A default below its centre starts below half travel.
    EXPECT_LT (host.apvts.getParameter ("directHaasPumpRel0")->getDefaultValue(), 0.5f);
    EXPECT_GT (host.apvts.getParameter ("resQ3")->getDefaultValue(), 0.5f);
}

TEST (ParameterLayout, ModuleDefaultsComeFromTheSettingsRecords)
{
    LayoutHost host (createParameterLayout());
    // Returns NaN when the id is missing or not a float parameter. NaN equals nothing, so the
    // EXPECT below fails in that case.
    const auto defaultOf = [&host] (const juce::String& id)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (host.apvts.getParameter (id));
        return p != nullptr ? p->get() : std::nanf ("");
    };

    // Default-constructed settings records supply the values. The layout's five band targets and
    // four crossovers must equal them exactly.
    const MultiSettings multi;
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (defaultOf ("mbTarget" + juce::String (k)), multi.targetDb[k]);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (defaultOf ("mbXover" + juce::String (k)), multi.crossoverHz[k]);

    // Each nyComp parameter's default must equal the matching field of a default NyCompSettings.
    const NyCompSettings ny;
    const std::pair<const char*, float> nyDefaults[] = {
        { "nyThreshold", ny.thresholdDb }, { "nyRatio", ny.ratio },         { "nyAttack", ny.attackMs },
        { "nyRelease", ny.releaseMs },     { "nyTargetGr", ny.targetGrDb }, { "nyMix", ny.mixDb },
        { "nyLowCut", ny.lowCutHz },       { "nyAir", ny.airDb },
    };
    for (const auto& [id, value] : nyDefaults)
        EXPECT_EQ (defaultOf (id), value) << id;
}
