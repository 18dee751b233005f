/*
 * Builds the band-processor view that the debug snapshot draws. The view is posed from environment
 * variables and, when asked, the model is filled with a fixed test pattern whose parameter values
 * are written as text beside the image. makePosedView first sets the band mask, then builds and
 * sizes the view, selects a module and resizes, steps the spectrum's idle animation and places the
 * hover. Last, it sets the pattern, syncs the view and writes the values. bandValuesText reads the
 * processor's parameter tree, and writeText replaces its target through a hidden temporary file.
 */
#include "editor/test_instruments/BprocSnapshot.h"

#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"
#include "platform/Platform.h"

#include <cmath>
#include <utility>

namespace BprocSnapshot
{
namespace
{
// The nine parameter ids that bandValuesText reports, in this order; an id the tree does not hold
// reads as 0.
const char* const valueIds[] = { "directEq0",   "directEq1", "directEq2",         "directEqMid2", "directEqSide2",
                                 "directWide2", "directQ3",  "directFreqShift12", "directScTgt4" };

juce::String variable (const char* name) { return platform::environmentVariable (name); }

void hover (BandProcUi::SpectrumView& spectrum, const juce::String& position)
{
    // position is "x,y" in view pixels. Anything but exactly two tokens, or a non-finite
    // coordinate, leaves the spectrum without a hover. The integer point is the truncated float
    // one, e.g. "10.7,3.2" gives (10, 3).
    juce::StringArray tokens;
    tokens.addTokens (position, ",", "");
    if (tokens.size() != 2)
        return;
    const float x = tokens[0].getFloatValue(), y = tokens[1].getFloatValue();
    if (!std::isfinite (x) || !std::isfinite (y))
        return;
    spectrum.trackPointer ({ x, y }, { (int) x, (int) y });
}

// A fixed pattern over every module: only the even bands are committed, so the odd ones show
// what a discard leaves.
void setTestPattern (BprocUi::Model& model)
{
    model.resetAll();
    for (int band = 0; band < BprocUi::Model::numBands; ++band)
    {
        // m is sin(0.6 · band), so the pattern swings between about -1 and 1 along the bands; band
        // 0 gives m = 0, so every kind gets 0 there except Wide, which gets 1.0.
        const float m = std::sin (0.6f * (float) band);
        const std::pair<BprocKind, float> values[] = {
            { BprocKind::Eq, 5.0f * m },
            { BprocKind::Comp, -4.0f * m },
            { BprocKind::Wide, 0.8f * m + 1.0f },
            { BprocKind::EqMid, 3.0f * m },
            { BprocKind::EqSide, -3.0f * m },
            { BprocKind::Haas, 0.7f * m },
            { BprocKind::Fill, 0.7f * m },
            { BprocKind::Tran, 0.7f * m },
            { BprocKind::Rev, 0.7f * std::abs (m) },
            { BprocKind::Sat, 0.7f * std::abs (m) },
        };
        for (const auto& [kind, value] : values)
            model.setValue ((int) kind, band, value);
        // Each band is committed or discarded only after all ten kinds have been set for it.
        if (band % 2 == 0)
            model.commitBand (band);
        else
            model.discardBand (band);
    }

    // Band properties: stored at once by the model.
    model.setValue ((int) BprocKind::Q, 3, 4.0f);
    // Band 12's frequency rises by 5 % of its current value, so it depends on what resetAll left.
    // Band 4's sidechain target copies band 9's frequency.
    model.setValue ((int) BprocKind::BandFrequency, 12, model.getValue ((int) BprocKind::BandFrequency, 12) * 1.05f);
    model.setValue ((int) BprocKind::SidechainTarget, 4, model.getValue ((int) BprocKind::BandFrequency, 9));
}
} // namespace

std::unique_ptr<BandProcUi::BprocView> makePosedView (PlenwickAudioProcessor& processor, const juce::File& textFile)
{
    auto& model = bprocModelOf (processor);
    // The band mask is read as a decimal integer and set on the model before the view is built
    // over it.
    if (const auto mask = variable ("ORVEL_UI_SNAPSHOT_HAASBANDS"); mask.isNotEmpty())
        model.activeBandMask = (std::uint32_t) mask.getIntValue();

    auto view = std::make_unique<BandProcUi::BprocView> (model, false, "BPROC", true);
    view->setSize (1280, view->getPreferredHeight());

    if (const auto module = variable ("ORVEL_UI_SNAPSHOT_BPROCUIMODE"); module.isNotEmpty())
    {
        view->selectModule (module);
        // The size is taken again after the module change, because the preferred height is read
        // anew.
        view->setSize (1280, view->getPreferredHeight());
    }

    // Forty idle steps of the spectrum animation run before anything is drawn.
    for (int i = 0; i < 40; ++i)
        view->spectrum.animateIdle();

    hover (view->spectrum, variable ("ORVEL_UI_SNAPSHOT_BPROCHOVER"));

    if (variable ("ORVEL_UI_SNAPSHOT_BPROCVALUES").isNotEmpty())
    {
        // The pattern is set only here, after the hover and the animation. syncFromModel carries
        // it into the controls before the values are read back from the processor's parameter
        // tree.
        setTestPattern (model);
        view->syncFromModel();
        writeText (textFile, bandValuesText (processor));
    }
    return view;
}

juce::String bandValuesText (PlenwickAudioProcessor& processor)
{
    juce::String text;
    for (const char* id : valueIds)
    {
        const auto* value = processor.apvts.getRawParameterValue (id);
        // A missing id writes 0.000; each entry ends with a blank, the last one too.
        text << id << "=" << juce::String (value != nullptr ? value->load() : 0.0f, 3) << " ";
    }
    return text;
}

bool writeText (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    // The text goes into a hidden temporary file with CRLF line ends; if that write fails, false
    // is returned and the target stays as it was.
    if (!temporary.getFile().replaceWithText (text, false, false, "\r\n"))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace BprocSnapshot
