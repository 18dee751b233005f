/*
 * Checks that each module's settings record holds by default what its make or read function builds
 * from the parameter layout at its defaults, and that each module built by value holds its
 * record's defaults. fieldsOf flattens a record into an ordered list of name and double pairs.
 * expectSameFields compares two such lists position by position, allowing a named set of fields
 * that must instead differ. LayoutDefaults builds a parameter tree on a bare graph processor so
 * that BlockParameters can resolve its parameters before any record is read.
 */
#include "core/ChainSettings.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MsBalance.h"
#include "modules/dynamics/MultiSettings.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/NyCompSettings.h"
#include "modules/dynamics/PunchComp.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"
#include "params/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// A record's defaults are what its module holds until the chain first writes it, and what any code
// that builds a record without the parameters gets: they agree with what the record reads from the
// parameter layout's defaults, so that no default is kept in two places that can drift apart.
namespace
{
// A record's fields in order, each widened to double, arrays element by element.
class Fields
{
public:
    // A bool converts to 1.0 or 0.0 here, so switches compare like any number; the builder returns
    // itself so calls chain.
    Fields& add (const char* name, double value)
    {
        list.push_back ({ name, value });
        return *this;
    }

    template <typename T, size_t N>
    Fields& add (const char* name, const std::array<T, N>& values)
    {
        // Each element gets the array's name plus its index, so an array "x" of three values
        // becomes "x0", "x1", "x2".
        for (size_t i = 0; i < N; ++i)
            list.push_back ({ name + std::to_string (i), (double) values[i] });
        return *this;
    }

    // Appends another builder's pairs in their order, which is how both reverb records share the
    // modulation fields.
    Fields& add (const Fields& more)
    {
        list.insert (list.end(), more.list.begin(), more.list.end());
        return *this;
    }

    // Order is what expectSameFields matches on, so two fieldsOf lists must add the same fields in
    // the same sequence.
    std::vector<std::pair<std::string, double>> list;
};

// The flanger and phaser timing that the two reverbs take from SWEEP's controls.
template <typename Record>
Fields modulationFields (const Record& s)
{
    // MsBalance and GlueReverb both append these four under the same names, after their own
    // fields.
    return Fields()
        .add ("flangerBars", s.flangerBars)
        .add ("phaserBars", s.phaserBars)
        .add ("flangerSweep", s.flangerSweep)
        .add ("phaserSweep", s.phaserSweep);
}

// This record has no "enabled" field, so it can be checked only with no fields of its own, since
// those require "enabled".
Fields fieldsOf (const KickSettings& s)
{
    return Fields().add ("thresholdDb", s.thresholdDb).add ("detectFreqHz", s.detectFreqHz).add ("loCutHz", s.loCutHz);
}

Fields fieldsOf (const GlueSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("thresholdDb", s.thresholdDb)
        .add ("ratio", s.ratio)
        .add ("attackMs", s.attackMs)
        .add ("releaseMs", s.releaseMs)
        .add ("autoRelease", s.autoRelease)
        .add ("scHpfHz", s.scHpfHz)
        .add ("makeupDb", s.makeupDb)
        .add ("mix", s.mix);
}

Fields fieldsOf (const PunchCompSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("thresholdDb", s.thresholdDb)
        .add ("ratio", s.ratio)
        .add ("attack", s.attack)
        .add ("release", s.release);
}

Fields fieldsOf (const NyCompSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("thresholdDb", s.thresholdDb)
        .add ("ratio", s.ratio)
        .add ("attackMs", s.attackMs)
        .add ("releaseMs", s.releaseMs)
        .add ("targetGrDb", s.targetGrDb)
        .add ("mixDb", s.mixDb)
        .add ("lowCutHz", s.lowCutHz)
        .add ("airDb", s.airDb);
}

Fields fieldsOf (const TransSettings& s)
{
    return Fields().add ("enabled", s.enabled).add ("compressionUp", s.compressionUp).add ("transient", s.transient);
}

Fields fieldsOf (const MultiSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("crossoverHz", s.crossoverHz)
        .add ("targetDb", s.targetDb)
        .add ("range", s.range)
        .add ("up", s.up)
        .add ("releaseMs", s.releaseMs)
        .add ("solo", s.solo)
        .add ("bypass", s.bypass)
        .add ("margin", s.margin)
        .add ("ratio", s.ratio)
        .add ("attackMs", s.attackMs);
}

Fields fieldsOf (const MsBalanceSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("crossoverHz", s.crossoverHz)
        .add ("correction", s.correction)
        .add ("pump", s.pump)
        .add ("kickThresholdDb", s.kickThresholdDb)
        .add ("kickDetectHz", s.kickDetectHz)
        .add ("kickLowCutHz", s.kickLowCutHz)
        .add ("pumpAttack", s.pumpAttack)
        .add ("pumpRelease", s.pumpRelease)
        .add ("solo", s.solo)
        .add ("bypass", s.bypass)
        .add ("widthLimit", s.widthLimit)
        .add ("verbLevel", s.verbLevel)
        .add ("verbTime", s.verbTime)
        .add ("verbSpread", s.verbSpread)
        .add ("verbFlangerAmount", s.verbFlangerAmount)
        .add ("verbPhaserAmount", s.verbPhaserAmount)
        .add (modulationFields (s));
}

Fields fieldsOf (const GlueReverbSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("mixDb", s.mixDb)
        .add ("size", s.size)
        .add ("decay", s.decay)
        .add ("dampHz", s.dampHz)
        .add ("lowCutHz", s.lowCutHz)
        .add ("width", s.width)
        .add ("flangerAmount", s.flangerAmount)
        .add ("phaserAmount", s.phaserAmount)
        .add (modulationFields (s));
}

Fields fieldsOf (const SweepSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("flangerOn", s.flangerOn)
        .add ("phaserOn", s.phaserOn)
        .add ("flangerMix", s.flangerMix)
        .add ("flangerSweep", s.flangerSweep)
        .add ("flangerBars", s.flangerBars)
        .add ("phaserMix", s.phaserMix)
        .add ("phaserSweep", s.phaserSweep)
        .add ("phaserBars", s.phaserBars);
}

Fields fieldsOf (const CrushSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("hiMidOn", s.hiMidOn)
        .add ("highOn", s.highOn)
        .add ("solo", s.solo)
        .add ("hiMidDrive", s.hiMidDrive)
        .add ("hiMidLevel", s.hiMidLevel)
        .add ("highDrive", s.highDrive)
        .add ("highLevel", s.highLevel);
}

Fields fieldsOf (const AirSettings& s)
{
    // The de-ringer's fields take a "deringer." prefix, so names such as "air" stay distinct from
    // the outer record's own names.
    const auto& dr = s.deringer;
    return Fields()
        .add ("enabled", s.enabled)
        .add ("cutFreq", s.cutFreq)
        .add ("cutDepth", s.cutDepth)
        .add ("cutQ", s.cutQ)
        .add ("cascade", s.cascade)
        .add ("adaptDepth", s.adaptDepth)
        .add ("adaptQ", s.adaptQ)
        .add ("bandSolo", s.bandSolo)
        .add ("monitor", s.monitor)
        .add ("fill", s.fill)
        .add ("boost", s.boost)
        .add ("safeGap", s.safeGap)
        .add ("gloss", s.gloss)
        .add ("transient", s.transient)
        .add ("width", s.width)
        .add ("fillQ", s.fillQ)
        .add ("exciter", s.exciter)
        .add ("soloFill", s.soloFill)
        .add ("highRepair", s.highRepair)
        .add ("highRepairPreset", s.highRepairPreset)
        .add ("highRepairAmount", s.highRepairAmount)
        .add ("shelfFreq", s.shelfFreq)
        .add ("shelfDepth", s.shelfDepth)
        .add ("shimFreq", s.shimFreq)
        .add ("shimDepth", s.shimDepth)
        .add ("smoothFreq", s.smoothFreq)
        .add ("removedSolo", s.removedSolo)
        .add ("deringer.on", dr.on)
        .add ("deringer.amount", dr.amount)
        .add ("deringer.threshold", dr.threshold)
        .add ("deringer.low", dr.low)
        .add ("deringer.high", dr.high)
        .add ("deringer.stationarity", dr.stationarity)
        .add ("deringer.maxCut", dr.maxCut)
        .add ("deringer.contour", dr.contour)
        .add ("deringer.air", dr.air)
        .add ("deringer.airWidth", dr.airWidth)
        .add ("deringer.denoise", dr.denoise)
        .add ("deringer.cymbal", dr.cymbal)
        .add ("deringer.metal", dr.metal)
        .add ("deringer.glue", dr.glue)
        .add ("deringer.neutral", dr.neutral)
        .add ("deringer.resynth", dr.resynth)
        .add ("deringer.makeup", dr.makeup)
        .add ("deringer.delta", dr.delta)
        .add ("deringer.ms", dr.ms)
        .add ("deringer.hd", dr.hd)
        .add ("deringer.hq", dr.hq)
        .add ("dxOn", s.dxOn)
        .add ("dxAmount", s.dxAmount)
        .add ("dxBreath", s.dxBreath)
        .add ("dxDensity", s.dxDensity)
        .add ("dxXover", s.dxXover)
        .add ("dxMaxCut", s.dxMaxCut)
        .add ("dxRelease", s.dxRelease)
        .add ("dxTransient", s.dxTransient)
        .add ("dxSideHf", s.dxSideHf)
        .add ("dxExpand", s.dxExpand)
        .add ("dxDelta", s.dxDelta)
        .add ("dxMs", s.dxMs)
        .add ("humanize", s.humanize)
        .add ("humanizeMode", s.humanizeMode);
}

Fields fieldsOf (const MaximizerSettings& s)
{
    return Fields()
        .add ("enabled", s.enabled)
        .add ("targetLufs", s.targetLufs)
        .add ("ceilingDbtp", s.ceilingDbtp)
        .add ("releaseMs", s.releaseMs)
        .add ("driveLimitDb", s.driveLimitDb)
        .add ("multiband", s.multiband)
        .add ("bandTrim", s.bandTrim)
        .add ("loudnessMatch", s.loudnessMatch)
        .add ("punch", s.punch)
        .add ("dirtOn", s.dirtOn)
        .add ("dirt", s.dirt)
        .add ("multibandPunch", s.multibandPunch);
}

// Linear search that returns the first pair with that name; a missing name records a failure and
// yields 0.0, which lets the caller's zero checks go on.
double fieldValue (const Fields& fields, const std::string& name)
{
    for (const auto& [n, v] : fields.list)
        if (n == name)
            return v;
    ADD_FAILURE() << "no field " << name;
    return 0.0;
}

// Field by field, but for the fields named in `ownConstructionValues`: a module starts those from
// values of its own that the parameters' defaults do not give. Nothing hears them, since the chain
// writes the whole record from the parameters before the module's every block and the module is off
// by default; that is checked, and a named field that agrees with the layout must leave the list.
// The framework stores each parameter's default normalised and hands it back denormalised: through
// a skewed range that moves it by a rounding step of a float (the ratios, times and frequencies),
// so a relative 1e-6 allows that and nothing a person could set.
void expectSameFields (const Fields& defaults, const Fields& fromLayout,
                       std::initializer_list<const char*> ownConstructionValues = {})
{
    // Stops this comparison at once on a length mismatch, since the loop below indexes both lists
    // by the same position.
    ASSERT_EQ (defaults.list.size(), fromLayout.list.size());
    // Only records with fields of their own must be off, both as built and as read from the
    // layout.
    if (ownConstructionValues.size() > 0)
    {
        EXPECT_EQ (fieldValue (defaults, "enabled"), 0.0);
        EXPECT_EQ (fieldValue (fromLayout, "enabled"), 0.0);
    }
    for (size_t i = 0; i < defaults.list.size(); ++i)
    {
        const auto& [name, value] = defaults.list[i];
        const double layoutValue = fromLayout.list[i].second;
        // The init-capture is needed because lambdas before C++20 cannot capture a structured
        // binding; a match is an exact string compare.
        const bool own = std::any_of (ownConstructionValues.begin(), ownConstructionValues.end(),
                                      [&name = name] (const char* field) { return name == field; });
        if (own)
            EXPECT_NE (value, layoutValue) << name << " agrees with the layout now";
        else
            EXPECT_NEAR (value, layoutValue, 1e-6 * std::max (1.0, std::abs (layoutValue))) << name;
    }
}

// The layout's parameters at their defaults, as the chain reads them.
struct LayoutDefaults
{
    // Members are built in declaration order, processor before the tree that refers to it, and
    // resolve runs once all three exist.
    LayoutDefaults() { parameters.resolve (apvts); }

    juce::AudioProcessorGraph processor;
    // The tree has no undo manager, and its layout is built with three empty arguments.
    juce::AudioProcessorValueTreeState apvts{ processor, nullptr, "PARAMETERS", createParameterLayout ({}, {}, {}) };
    BlockParameters parameters;
};

} // namespace

TEST (SettingsDefaults, RecordsHoldTheParameterDefaults)
{
    const LayoutDefaults layout;
    const auto& p = layout.parameters;
    // Stops before any record is read if some parameter failed to resolve, since every make
    // function reads through these parameters.
    ASSERT_TRUE (p.allResolved());

    // The trace puts the record's name on every failure raised inside expectSameFields.
    const auto check = [] (const char* record, const Fields& defaults, const Fields& fromLayout,
                           std::initializer_list<const char*> ownConstructionValues = {})
    {
        SCOPED_TRACE (record);
        expectSameFields (defaults, fromLayout, ownConstructionValues);
    };
    check ("KickSettings", fieldsOf (KickSettings()), fieldsOf (readKickSettings (p)));
    check ("GlueSettings", fieldsOf (GlueSettings()), fieldsOf (makeGlueSettings (p)));
    check ("PunchCompSettings", fieldsOf (PunchCompSettings()), fieldsOf (makePunchCompSettings (p)));
    check ("NyCompSettings", fieldsOf (NyCompSettings()), fieldsOf (makeNyCompSettings (p)));
    // Only TRANS's "transient" may differ from the layout; the check also proves the record is off
    // by default.
    check ("TransSettings", fieldsOf (TransSettings()), fieldsOf (makeTransSettings (p)), { "transient" });
    check ("MultiSettings", fieldsOf (MultiSettings()), fieldsOf (makeMultiSettings (p)));
    check ("MsBalanceSettings", fieldsOf (MsBalanceSettings()),
           fieldsOf (makeMsBalanceSettings (p, readKickSettings (p))));
    check ("GlueReverbSettings", fieldsOf (GlueReverbSettings()), fieldsOf (makeGlueReverbSettings (p)));
    check ("SweepSettings", fieldsOf (SweepSettings()), fieldsOf (makeSweepSettings (p)),
           { "flangerMix", "phaserMix" });
    check ("CrushSettings", fieldsOf (CrushSettings()), fieldsOf (makeCrushSettings (p)));
    // AIR starts with its de-ringer and de-exciter off, and those at middling settings.
    check ("AirSettings", fieldsOf (AirSettings()), fieldsOf (makeAirSettings (p)),
           { "deringer.on", "deringer.cymbal", "deringer.metal", "deringer.glue", "deringer.hd", "dxOn", "dxAmount",
             "dxXover", "dxExpand" });
    // The maximizer starts with multiband and dirt at values of its own, so both must differ from
    // the layout's.
    check ("MaximizerSettings", fieldsOf (MaximizerSettings()), fieldsOf (makeMaximizerSettings (p)),
           { "multiband", "dirt" });
}

TEST (SettingsDefaults, ModulesStartFromTheirConstructionValues)
{
    // What each module holds when built by value, before the chain writes its first block: its
    // record's defaults.
    const auto same = [] (const Fields& held, const Fields& defaults) { expectSameFields (held, defaults); };
    same (fieldsOf (GlueComp().getSettings()), fieldsOf (GlueSettings()));
    same (fieldsOf (PunchComp().getSettings()), fieldsOf (PunchCompSettings()));
    same (fieldsOf (NyComp().getSettings()), fieldsOf (NyCompSettings()));
    same (fieldsOf (TransStftEngine().getSettings()), fieldsOf (TransSettings()));
    same (fieldsOf (MultibandComp().getSettings()), fieldsOf (MultiSettings()));
    same (fieldsOf (MsBalance().getSettings()), fieldsOf (MsBalanceSettings()));
    same (fieldsOf (GlueReverb().getSettings()), fieldsOf (GlueReverbSettings()));
    same (fieldsOf (SweepEngine().getSettings()), fieldsOf (SweepSettings()));
    // Crusher hands back its record through getParams rather than getSettings.
    same (fieldsOf (Crusher().getParams()), fieldsOf (CrushSettings()));

    const Maximizer max;
    same (fieldsOf (max.getSettings()), fieldsOf (MaximizerSettings()));
    // Before any processing, both meters read the -70 floor and the maximizer reports nothing
    // learned.
    EXPECT_EQ (max.getMeterLufs(), -70.0f);
    EXPECT_EQ (max.getMeterPeakDbtp(), -70.0f);
    EXPECT_FALSE (max.hasLearned());
}
