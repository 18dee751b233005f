/*
 * Checks the band-processor snapshot the editor takes when ORVEL_UI_SNAPSHOT_BPROC names a file.
 * The fixture points the editor and band-processor image paths into ~/shots, each test sets
 * further switches and opens the editor, and the fake clock drives the timers. At 1500 ms the
 * editor image appears, along with the posed view and, when ORVEL_UI_SNAPSHOT_BPROCVALUES is set,
 * the values text. 200 ms later the band-processor image is written and the posed view goes. Tests
 * read back the files, the stored plain parameters and the shared model to tell stored changes
 * from previews.
 */
#include "editor/test_instruments/BprocSnapshot.h"
#include "bproc_ui/OrvelBprocModel.h"
#include "support/EditorFixture.h"
#include "support/Renders.h"

#include <gtest/gtest.h>

using testing_support::HostRecorder;

namespace
{
juce::File shots() { return juce::File ("~/shots"); }
juce::File editorShot() { return shots().getChildFile ("editor.png"); }
juce::File bprocShot() { return shots().getChildFile ("bproc.png"); }
juce::File valuesText() { return shots().getChildFile ("bproc.png.txt"); }

// Expected values text with no band shift. Each entry is name=value with three decimals and a
// trailing blank, so tests compare it verbatim or split it on blanks into nine tokens.
const juce::String flatValues ("directEq0=0.000 directEq1=0.000 directEq2=4.660 directEqMid2=2.796 "
                               "directEqSide2=-2.796 directWide2=0.746 directQ3=4.000 directFreqShift12=0.269 "
                               "directScTgt4=527.000 ");

// The editor's snapshot with the band-processor variables: the editor's image at 1500 ms, the
// posed band-processor view (and its values text) at once, its image 200 ms later.
class BprocSnapshotShot : public EditorFixture
{
protected:
    BprocSnapshotShot()
    {
        // The folder must exist before the first snapshot, because a snapshot into a missing
        // folder is skipped.
        shots().createDirectory();
        environment.set ("ORVEL_UI_SNAPSHOT", editorShot().getFullPathName().toStdString());
        environment.set ("ORVEL_UI_SNAPSHOT_BPROC", bprocShot().getFullPathName().toStdString());
    }

    // Advancing in two steps crosses both deadlines: 1500 ms reaches the editor image and the
    // posed view, and the further 200 ms reaches the band-processor image.
    void runSnapshot()
    {
        openEditor();
        clock.advance (1500);
        clock.advance (200);
    }

    // Reads the model bound to the fixture's current processor, so it shows previews that never
    // reach the stored parameters.
    OrvelBprocModel& model() { return bprocModelOf (*processor); }
};
} // namespace

TEST_F (BprocSnapshotShot, ValuesPatternWritesTheNineValuesExactly)
{
    environment.set ("ORVEL_UI_SNAPSHOT_BPROCVALUES", "true"); // any non-empty value
    openEditor();
    clock.advance (1500);
    EXPECT_TRUE (editorShot().existsAsFile());
    EXPECT_EQ (valuesText().loadFileAsString(), flatValues);
    EXPECT_FALSE (bprocShot().exists()) << "the image follows 200 ms later";

    // Even bands committed, odd ones back to flat; the band properties stored at once.
    EXPECT_NEAR (plain ("directEq0"), 0.0f, 1e-6f);
    // 5·sin(2.4) ≈ 3.38, the +3.4 dB of band 4 whose bar is sampled below. Band 3 is odd and stays
    // at 0, both stored and in the model.
    EXPECT_NEAR (plain ("directEq4"), 5.0f * std::sin (2.4f), 1e-3f);
    EXPECT_NEAR (plain ("directEq3"), 0.0f, 1e-6f);
    EXPECT_NEAR (model().getValue ((int) BprocKind::Eq, 3), 0.0f, 1e-6f) << "nothing pending on odd bands";
    EXPECT_NEAR (model().getValue ((int) BprocKind::Wide, 0), 1.0f, 1e-6f);

    // 199 ms is one tick short of the 200 ms delay, so the image appears only on the next
    // millisecond.
    clock.advance (199);
    EXPECT_FALSE (bprocShot().exists());
    clock.advance (1);
    const auto image = renders::readPng (bprocShot());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1280);
    EXPECT_EQ (image.getHeight(), 376);
    // Three files are expected: the editor image, the values text and the band-processor image.
    // Any further file would be left over from writing.
    EXPECT_EQ (shots().getNumberOfChildFiles (juce::File::findFiles), 3) << "no temporary file left";

    // The EQ bars of the pattern show: band 4 (+3.4 dB) in green above the centre line.
    const float pitch = (1244.0f - 120.0f) / 21.0f;
    // pitch = 1124/21 ≈ 53.52, so band 4's bar centre is 18 + (int)(4·59.52 + 26.76) = 18 + 264 =
    // 282. The sampled y is 50 + 169 − 60 = 159.
    const int x = 18 + (int) (4 * (pitch + 6.0f) + pitch / 2.0f);
    const auto pixel = image.getPixelAt (x, 50 + 169 - 60);
    EXPECT_GT (pixel.getGreen(), pixel.getRed() + 50);
}

TEST_F (BprocSnapshotShot, BandShiftMovesOnlyTheFrequencyValues)
{
    environment.set ("ORVEL_UI_SNAPSHOT_BPROCVALUES", "1");
    environment.set ("ORVEL_UI_SNAPSHOT_SHIFTLOW", "-1");
    runSnapshot();
    const auto text = valuesText().loadFileAsString();
    juce::StringArray expected, got;
    expected.addTokens (flatValues, " ", "");
    got.addTokens (text, " ", "");
    // An equal token count keeps every name in its slot, so a position-wise compare finds exactly
    // the entries whose values moved.
    ASSERT_EQ (got.size(), expected.size());
    juce::StringArray changed;
    for (int i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            changed.add (got[i].upToFirstOccurrenceOf ("=", false, false));
    // With SHIFTLOW at −1, only the frequency-shift and sidechain-target entries may differ from
    // the flat text.
    EXPECT_EQ (changed, juce::StringArray ({ "directFreqShift12", "directScTgt4" })) << text;
}

TEST_F (BprocSnapshotShot, HaasModeAndBandsSetTheSharedState)
{
    environment.set ("ORVEL_UI_SNAPSHOT_BPROCUIMODE", "HAAS");
    // 5 is binary 101, so bands 0 and 2 are active, as the mask and the lit keys below confirm.
    environment.set ("ORVEL_UI_SNAPSHOT_HAASBANDS", "5");
    runSnapshot();
    const auto image = renders::readPng (bprocShot());
    ASSERT_TRUE (image.isValid());
    // The image is 424 px tall here against 376 in the values pattern, with room for the Haas key
    // row starting at 370.
    EXPECT_EQ (image.getHeight(), 424);
    EXPECT_EQ (model().currentModule, "HAAS");
    EXPECT_EQ (model().activeBandMask, 5u);
    EXPECT_FALSE (valuesText().exists()) << "no values without BPROCVALUES";

    // Keys 0 and 2 are lit violet in the Haas row (row top at 370); key 1 is not.
    const float pitch = (1244.0f - 120.0f) / 21.0f;
    // Key x = 18 + (int)(band·59.52) + 5, giving band 0 → 23, band 1 → 82 and band 2 → 142,
    // sampled at y = 378.
    auto keyPixel = [&] (int band) { return image.getPixelAt (18 + (int) (band * (pitch + 6.0f)) + 5, 370 + 8); };
    EXPECT_GT (keyPixel (2).getBlue(), keyPixel (1).getBlue() + 20);
    EXPECT_GT (keyPixel (0).getBlue(), keyPixel (1).getBlue() + 20);
}

TEST_F (BprocSnapshotShot, HoverPosesAPreviewThatEndsWithTheView)
{
    const float pitch = (1244.0f - 120.0f) / 21.0f;
    // No 18 px margin is added here: 10.5·pitch + 60 comes to about 622, the hover x for band 10
    // at y 60.
    const int x = (int) (10 * (pitch + 6.0f) + pitch / 2.0f);
    struct Case
    {
        juce::String hover;
        bool previews;
    };
    // Only an x,y pair on a band previews. Three numbers or a single number leave band 10 at 0.
    for (const auto& c : { Case{ juce::String (x) + ",60", true }, Case{ "1,2,3", false }, Case{ "600", false } })
    {
        SCOPED_TRACE (c.hover);
        environment.set ("ORVEL_UI_SNAPSHOT_BPROCHOVER", c.hover.toStdString());
        // A recorder per case, so a preview that reached the host as a value change would show in
        // the count for directEq10.
        HostRecorder host (*processor);
        openEditor();
        clock.advance (1500);
        const float previewed = model().getValue ((int) BprocKind::Eq, 10);
        EXPECT_EQ (std::abs (previewed) > 1.0f, c.previews) << previewed;
        EXPECT_NEAR (plain ("directEq10"), 0.0f, 1e-6f) << "a preview, not stored";
        clock.advance (200);
        ASSERT_TRUE (renders::readPng (bprocShot()).isValid());
        EXPECT_NEAR (model().getValue ((int) BprocKind::Eq, 10), 0.0f, 1e-6f) << "discarded with the view";
        EXPECT_EQ (host.count (HostRecorder::Kind::value, "directEq10"), 0);
        closeEditor();
    }
}

TEST_F (BprocSnapshotShot, AClosedEditorWritesNoBandProcessorImage)
{
    environment.set ("ORVEL_UI_SNAPSHOT_BPROCHOVER", "265,60"); // the middle of band 4
    openEditor();
    clock.advance (1500);
    EXPECT_TRUE (editorShot().existsAsFile());
    closeEditor();
    EXPECT_NEAR (model().getValue ((int) BprocKind::Eq, 4), 0.0f, 1e-6f) << "the view went with the editor";
    clock.advance (200);
    EXPECT_FALSE (bprocShot().exists());
    // Closing the editor leaves no timer, so the band-processor snapshot due 200 ms later never
    // fires.
    EXPECT_EQ (clock.pendingCalls(), 0);
}
