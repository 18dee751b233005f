/*
 * Checks the contract between the band processor window and its model: the defaults of the base
 * model class, and the preview, discard, commit and reset steps that both the in-memory model and
 * the plug-in's model must keep. expectProtocol runs the same steps on either model, so the window
 * cannot tell the two ways of storing values apart. Its steps change bands 4 and 8 of the model
 * passed in and expect them to start neutral.
 */
#include "bproc_ui/BprocUiModel.h"

#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"
#include "support/InMemoryBprocModel.h"

#include <gtest/gtest.h>

namespace
{
// What every model owes the window, whoever stores the values.
void expectProtocol (BprocUi::Model& model, const char* label)
{
    // Band properties read the same either way.
    for (int kind : { (int) BprocKind::Q, (int) BprocKind::BandFrequency, (int) BprocKind::SidechainTarget })
        EXPECT_EQ (model.getParameterValue (kind, 4), model.getValue (kind, 4)) << label << " kind " << kind;

    // A discarded preview shows the stored value again in every module kind.
    for (int kind = 0; kind < BprocUi::Model::numModuleKinds; ++kind)
        model.setValue (kind, 4, 0.75f);
    // setValue only previews. discardBand drops every pending value of band 4, so getValue falls
    // back to the stored parameter value in each kind.
    model.discardBand (4);
    for (int kind = 0; kind < BprocUi::Model::numModuleKinds; ++kind)
        EXPECT_EQ (model.getValue (kind, 4), model.getParameterValue (kind, 4)) << label << " kind " << kind;

    // The window's double click: in "EQ" the Mid and Side values stay, in "EQ_MID" they go.
    for (const bool includeMidSide : { false, true })
    {
        for (int kind : { (int) BprocKind::Eq, (int) BprocKind::EqMid, (int) BprocKind::EqSide })
        {
            model.setValue (kind, 8, 3.0f);
        }
        // Committing first makes 3.0 the stored value, so the checks that follow show what
        // resetBand does to committed values, not to previews.
        model.commitBand (8);
        model.resetBand (8, includeMidSide);
        EXPECT_EQ (model.getValue ((int) BprocKind::Eq, 8), 0.0f) << label;
        for (int kind : { (int) BprocKind::EqMid, (int) BprocKind::EqSide })
            EXPECT_EQ (model.getValue (kind, 8), includeMidSide ? 0.0f : 3.0f)
                << label << " kind " << kind << (includeMidSide ? " reset with Mid/Side" : " kept");
    }
}
} // namespace

TEST (BprocUiModel, BaseClassDefaults)
{
    InMemoryBprocModel model;
    // Kinds -1 and 14 are included as well: the base class answers true for features 0 to 6 and
    // false for feature 7, whatever the kind.
    for (int kind : { -1, 0, 7, 14 })
        for (int feature = 0; feature < 8; ++feature)
            EXPECT_EQ (model.hasFeature (feature, kind), feature != 7) << "feature " << feature << " kind " << kind;

    float out = 5.0f, left = 5.0f, right = 5.0f;
    EXPECT_FALSE (model.getAppliedValue ((int) BprocKind::Eq, 0, out));
    EXPECT_FALSE (model.getAppliedHaasDelays (0, left, right));
    EXPECT_FALSE (model.hasPerBandHaasDelays());
    // The base class ignores Haas pump writes: the pump stays off, and the release stays at its
    // default of 150 rather than the 900 written.
    model.setHaasPump (3, true);
    model.setHaasPumpRelease (3, 900.0f);
    EXPECT_FALSE (model.getHaasPump (3));
    EXPECT_EQ (model.getHaasPumpRelease (3), 150.0f);
    EXPECT_EQ (model.getHaasPumpLevel (3), 0.0f);
    EXPECT_EQ (model.getHaasPumpReleaseMin(), 10.0f);
    EXPECT_EQ (model.getHaasPumpReleaseMax(), 2000.0f);
    EXPECT_EQ (model.getHaasPumpReleaseDefault(), 150.0f);

    // Shared state as a new window finds it.
    EXPECT_EQ (model.currentModule, "EQ");
    EXPECT_EQ (model.adjustRangeDb, 6);
    EXPECT_FALSE (model.flatView);
    EXPECT_FALSE (model.lockFrequencies);
    EXPECT_EQ (model.analyzerColour, 0);
    EXPECT_EQ (model.activeBandMask, 0u);

    // Empty accessors read as nothing and are never called.
    EXPECT_EQ (BprocUi::Model::read (model.detectQGetter), 0.0f);
    EXPECT_FALSE (BprocUi::Model::read (model.bypassGetter));
    EXPECT_EQ (BprocUi::Model::read (model.soloMaskGetter), 0u);
    // Writing through an empty setter must simply do nothing.
    BprocUi::Model::write (model.soloMaskSetter, 5u);
    BprocUi::Model::write (model.fillReleaseSetter, 1.0f);

    EXPECT_EQ (BprocUi::Model::moduleKey ((int) BprocKind::CompSide), "COMP_SIDE");
    EXPECT_EQ (BprocUi::Model::moduleKey ((int) BprocKind::Sat), "SAT");
    // Q is a band property rather than a module and gets no module key.
    EXPECT_EQ (BprocUi::Model::moduleKey ((int) BprocKind::Q), "");
}

TEST (BprocUiModel, InMemoryAndPlugInModelsKeepTheProtocol)
{
    InMemoryBprocModel inMemory;
    expectProtocol (inMemory, "in memory");

    // The plug-in's model works on the parameters of a fresh processor that is never prepared for
    // playback.
    PlenwickAudioProcessor processor;
    expectProtocol (bprocModelOf (processor), "plug-in");
}
