/*
 * Tests the bproc model that bprocModelOf attaches to a PlenwickAudioProcessor. Each edit path is
 * checked against the processor's stored parameters, its pending-edit store and what a recording
 * host is told. ModelBench bundles a processor, its model, a millisecond clock the test sets and
 * an optional HostRecorder. The table-driven test runs setUp, then creates the recorder, then act
 * and check, so only the action's host traffic is compared with the expected gestures. The other
 * tests cover discard, rejected band-property input, snapshot throttling, the scope ring, state
 * restore, the pump, feature reporting and an audible EQ preview.
 */
#include "bproc_ui/OrvelBprocModel.h"

#include "core/PlenwickAudioProcessor.h"
#include "dsp/BandGrid.h"
#include "support/EditorFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace
{
using testing_support::HostRecorder;

// Appends the band number to a parameter prefix, so id ("directHaasL", 3) gives "directHaasL3".
juce::String id (const char* prefix, int band) { return juce::String (prefix) + juce::String (band); }

// A processor with its model, a host that records what it is told, and a clock the test moves.
struct ModelBench
{
    ModelBench()
    {
        // The model reads time through the bench's now field, so a test can step snapshot timing
        // exactly. The lambda captures this, so it is only valid while the bench lives.
        model.millisecondCounter = [this] { return now; };
    }

    // Reads a parameter in plain units, the units the expectations below are written in.
    float plain (const juce::String& parameterID) { return testing_support::plainValue (processor.apvts, parameterID); }

    void setPlain (const juce::String& parameterID, float value)
    {
        auto* p = processor.apvts.getParameter (parameterID);
        // An ASSERT in a void helper ends only this helper on failure, not the test; the message
        // names the ID that was not found.
        ASSERT_NE (p, nullptr) << parameterID;
        // The parameter takes a 0..1 value, so the plain value is converted first. This notifies
        // the host side, so a recorder attached at this point would see it.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Previews live in the processor's pending-edit store, keyed by the kind as an int and the
    // band, until a commit or discard.
    bool pending (BprocKind kind, int band) { return processor.getPendingEdits().isPending ((int) kind, band); }
    float pendingValue (BprocKind kind, int band) { return processor.getPendingEdits().getValue ((int) kind, band); }

    void playBlocks (int count)
    {
        // Stereo blocks of 512 samples; the block is cleared each time so the previous output is
        // not fed back in as input.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            block.clear();
            processor.processBlock (block, midi);
        }
    }

    PlenwickAudioProcessor processor;
    // Bound after processor is built, since members are initialised in declaration order.
    OrvelBprocModel& model = bprocModelOf (processor);
    std::uint32_t now = 1000;
    // Left empty until the runner creates it after setUp.
    std::unique_ptr<HostRecorder> host; // made after the set-up, so only the action is recorded
};

// The band centre frequencies, indexed by band, that BandFrequency and SidechainTarget values are
// compared with.
const BandFrequencies& grid() { return bandGridFrequencies(); }

// One table row: a label for failure messages, three stages run in order, and the exact gesture
// count expected per parameter.
struct EdgeCase
{
    const char* label;
    std::function<void (ModelBench&)> setUp;
    std::function<void (ModelBench&)> act;
    std::function<void (ModelBench&)> check;
    std::map<juce::String, int> gestures; // per parameter; every other parameter none
};

// What a host saw: exactly the listed gestures, each with one value notification inside it.
void expectHostSaw (const HostRecorder& host, const std::map<juce::String, int>& gestures, const char* label)
{
    // A gesture with its one value notification counts as three events, as the Haas case shows
    // with events 0 to 2 ending in gestureEnd. Any extra event, such as a stray parameter write,
    // fails the total check.
    int expectedEvents = 0;
    for (const auto& [parameterID, count] : gestures)
    {
        EXPECT_EQ (host.gestures (parameterID), count) << label << ": gestures of " << parameterID;
        EXPECT_EQ (host.count (HostRecorder::Kind::value, parameterID), count)
            << label << ": values of " << parameterID;
        expectedEvents += 3 * count;
    }
    // An empty map expects zero events, which is how the preview-only cases assert that the host
    // heard nothing.
    EXPECT_EQ ((int) host.events.size(), expectedEvents) << label << ": nothing else reaches the host";
}
} // namespace

TEST (OrvelBprocModel, EdgeCasesAgainstTheProcessor)
{
    // setUp for rows that start from a fresh processor.
    const auto nothing = [] (ModelBench&) {};
    const EdgeCase cases[] = {
        { "Wide 1.5 is a preview of 0.5",
          nothing,
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::Wide, 4, 1.5f); },
          [] (ModelBench& b)
          {
              // The preview leaves directWide4 at 0. The pending store holds 0.5, the model shows
              // 1.5, and the stored side reads 1.0.
              EXPECT_EQ (b.plain ("directWide4"), 0.0f);
              EXPECT_TRUE (b.pending (BprocKind::Wide, 4));
              EXPECT_FLOAT_EQ (b.pendingValue (BprocKind::Wide, 4), 0.5f);
              EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::Wide, 4), 1.5f);
              EXPECT_FLOAT_EQ (b.model.getParameterValue ((int) BprocKind::Wide, 4), 1.0f);
          },
          {} },
        { "Wide commit stores 0.5 in one gesture",
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::Wide, 4, 1.5f); },
          [] (ModelBench& b) { b.model.commitBand (4); },
          [] (ModelBench& b)
          {
              // A commit moves the pending 0.5 into directWide4 in a single gesture and clears the
              // pending flag, while the shown value stays 1.5.
              EXPECT_FLOAT_EQ (b.plain ("directWide4"), 0.5f);
              EXPECT_FALSE (b.pending (BprocKind::Wide, 4));
              EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::Wide, 4), 1.5f);
          },
          { { "directWide4", 1 } } },
        { "Eq 25 previews the range's end",
          nothing,
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::Eq, 2, 25.0f); },
          [] (ModelBench& b)
          {
              // 25 lies past the EQ range, so both the pending value and the shown value are
              // clamped to 18, and nothing is stored.
              EXPECT_FLOAT_EQ (b.pendingValue (BprocKind::Eq, 2), 18.0f);
              EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::Eq, 2), 18.0f);
              EXPECT_EQ (b.plain ("directEq2"), 0.0f);
          },
          {} },
        { "CompMid is inert",
          nothing,
          [] (ModelBench& b)
          {
              b.model.setValue ((int) BprocKind::CompMid, 3, 5.0f);
              b.model.commitBand (3);
          },
          [] (ModelBench& b)
          {
              // CompMid takes no preview: its dirty mask stays 0, so the commit that follows has
              // nothing to send and the gesture map is empty.
              EXPECT_EQ (b.processor.getPendingEdits().getDirtyMask ((int) BprocKind::CompMid), 0u);
              EXPECT_EQ (b.model.getValue ((int) BprocKind::CompMid, 3), 0.0f);
              EXPECT_EQ (b.model.getParameterValue ((int) BprocKind::CompMid, 3), 0.0f);
          },
          {} },
        { "BandFrequency at its own frequency stores no shift",
          [] (ModelBench& b) { b.setPlain ("directFreqShift5", 0.5f); },
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::BandFrequency, 5, grid()[5]); },
          [] (ModelBench& b) { EXPECT_EQ (b.plain ("directFreqShift5"), 0.0f); },
          { { "directFreqShift5", 1 } } },
        { "BandFrequency at the upper neighbour clamps 2 to 1",
          nothing,
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::BandFrequency, 5, grid()[6]); },
          [] (ModelBench& b)
          {
              // Band 6's frequency asks band 5 for a shift past the range, so it is clamped to 1.
              // A full shift then reads back as the geometric mean of the two band frequencies.
              EXPECT_FLOAT_EQ (b.plain ("directFreqShift5"), 1.0f);
              // A full shift lands halfway to the neighbour on the log scale.
              EXPECT_NEAR (b.model.getValue ((int) BprocKind::BandFrequency, 5), std::sqrt (grid()[5] * grid()[6]),
                           0.01);
          },
          { { "directFreqShift5", 1 } } },
        { "BandFrequency halfway down the lowest band",
          nothing,
          [] (ModelBench& b)
          { b.model.setValue ((int) BprocKind::BandFrequency, 0, grid()[0] * std::sqrt (grid()[0] / grid()[1])); },
          [] (ModelBench& b) { EXPECT_NEAR (b.plain ("directFreqShift0"), -1.0f, 1.0e-4f); },
          { { "directFreqShift0", 1 } } },
        { "SidechainTarget at the band's own frequency clears the target",
          [] (ModelBench& b) { b.setPlain ("directScTgt7", 3000.0f); },
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::SidechainTarget, 7, grid()[7] * 1.005f); },
          [] (ModelBench& b)
          {
              // A target within 0.5% of band 7's own frequency is treated as none: it is stored as
              // 0 and shown as the band frequency. Clearing the 3000 set in setUp costs one
              // gesture.
              EXPECT_EQ (b.plain ("directScTgt7"), 0.0f);
              EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::SidechainTarget, 7), grid()[7]);
          },
          { { "directScTgt7", 1 } } },
        { "SidechainTarget elsewhere is stored",
          nothing,
          [] (ModelBench& b) { b.model.setValue ((int) BprocKind::SidechainTarget, 7, 3000.0f); },
          [] (ModelBench& b) { EXPECT_NEAR (b.model.getValue ((int) BprocKind::SidechainTarget, 7), 3000.0f, 0.5f); },
          { { "directScTgt7", 1 } } },
        { "Haas delay with no active band writes all 21", nothing,
          [] (ModelBench& b) { b.model.haasDelayLSetter (0.012f); },
          [] (ModelBench& b)
          {
              // With activeBandMask at 0, every one of the 21 bands is written. The setter takes
              // seconds and the parameter stores milliseconds, so 0.012 becomes 12.0.
              for (int band = 0; band < 21; ++band)
                  EXPECT_FLOAT_EQ (b.plain (id ("directHaasL", band)), 12.0f) << band;
              EXPECT_FLOAT_EQ (b.model.haasDelayLGetter(), 0.012f);
          },
          []
          {
              std::map<juce::String, int> all;
              for (int band = 0; band < 21; ++band)
                  all[id ("directHaasL", band)] = 1;
              return all;
          }() },
        { "Haas delay with bands 3 and 7 active",
          [] (ModelBench& b)
          {
              // Bands 3 and 7 are active. Band 0 gets 25 before the recorder exists, so that write
              // is not counted.
              b.model.activeBandMask = (1u << 3) | (1u << 7);
              b.setPlain ("directHaasR0", 25.0f);
          },
          [] (ModelBench& b) { b.model.haasDelayRSetter (0.0043f); },
          [] (ModelBench& b)
          {
              // Only the active bands take 4.3, which is 0.0043 s in milliseconds. Band 0 keeps
              // its 25 and the others read 20, the value the test expects for an untouched band.
              for (int band = 0; band < 21; ++band)
                  EXPECT_NEAR (b.plain (id ("directHaasR", band)),
                               band == 3 || band == 7 ? 4.3f
                               : band == 0            ? 25.0f
                                                      : 20.0f,
                               1.0e-4f)
                      << band;
              // One gesture per band, in rising order.
              ASSERT_EQ (b.host->events.size(), 6u);
              // Event 0 opens band 3, event 2 closes it, and event 3 opens band 7, so the writes
              // go one band at a time in rising order.
              EXPECT_EQ (b.host->events[0].id, "directHaasR3");
              EXPECT_EQ (b.host->events[2].kind, HostRecorder::Kind::gestureEnd);
              EXPECT_EQ (b.host->events[3].id, "directHaasR7");
              // Cleared so the direct write below is not counted against the action.
              b.host->clear();
              b.setPlain ("directHaasR7", 9.0f);
              // The getter reads band 3, the lowest active band, so changing band 7 to 9 ms leaves
              // the result at 0.0043.
              EXPECT_NEAR (b.model.haasDelayRGetter(), 0.0043f, 1.0e-7f) << "the lowest active band";
              // Cleared again because this row's gesture map is empty and expectHostSaw would
              // count what is left.
              b.host->clear();
          },
          {} },
        { "resetBand keeps the EqMid preview",
          [] (ModelBench& b)
          {
              // Stored Eq and pump values are set first; the Eq and EqMid previews on band 5 are
              // then layered on top.
              b.setPlain ("directEq5", 3.0f);
              b.setPlain ("directHaasPump5", 1.0f);
              b.model.setValue ((int) BprocKind::Eq, 5, 4.0f);
              b.model.setValue ((int) BprocKind::EqMid, 5, 2.0f);
          },
          [] (ModelBench& b) { b.model.resetBand (5, false); },
          [] (ModelBench& b)
          {
              // resetBand (5, false) drops the stored Eq and its preview, and zeroes the pump, but
              // keeps the EqMid preview of 2. The gesture map requires exactly one gesture on each
              // of ten band-5 parameters and none on any other.
              EXPECT_EQ (b.plain ("directEq5"), 0.0f);
              EXPECT_FALSE (b.pending (BprocKind::Eq, 5));
              EXPECT_TRUE (b.pending (BprocKind::EqMid, 5));
              EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::EqMid, 5), 2.0f);
              EXPECT_EQ (b.plain ("directHaasPump5"), 0.0f);
          },
          { { "directEq5", 1 },
            { "directComp5", 1 },
            { "directWide5", 1 },
            { "directHaas5", 1 },
            { "directFill5", 1 },
            { "directTran5", 1 },
            { "directRev5", 1 },
            { "directSat5", 1 },
            { "directHaasPump5", 1 },
            { "directHaasPumpRel5", 1 } } },
        { "resetAll keeps the fill release",
          [] (ModelBench& b)
          {
              // Two global settings, one sidechain target and one Sat preview give resetAll
              // something to act on.
              b.setPlain ("bprocFillRelease", 1.5f);
              b.setPlain ("bprocRevTime", 0.5f);
              b.setPlain ("directScTgt2", 900.0f);
              b.model.setValue ((int) BprocKind::Sat, 1, 0.7f);
          },
          [] (ModelBench& b) { b.model.resetAll(); },
          [] (ModelBench& b)
          {
              // The fill release keeps 1.5 and gets no gesture. The reverb time goes back to 1.0,
              // the target is cleared, and the Sat preview is dropped.
              EXPECT_FLOAT_EQ (b.plain ("bprocFillRelease"), 1.5f);
              EXPECT_FLOAT_EQ (b.plain ("bprocRevTime"), 1.0f);
              EXPECT_EQ (b.plain ("directScTgt2"), 0.0f);
              EXPECT_FALSE (b.pending (BprocKind::Sat, 1));
              EXPECT_EQ (b.host->gestures ("bprocFillRelease"), 0);
              EXPECT_EQ (b.host->gestures ("bprocRevTime"), 1);
              EXPECT_EQ (b.host->gestures ("bprocScDetQ"), 1);
              EXPECT_EQ (b.host->gestures ("bprocSatXover"), 1);
              // Every band's sidechain target gets exactly one gesture, not only band 2, which was
              // the one set.
              for (int band = 0; band < 21; ++band)
                  EXPECT_EQ (b.host->gestures (id ("directScTgt", band)), 1) << band;
              b.host->clear(); // flattening writes without gestures; counted above what matters
          },
          {} },
    };

    for (const auto& c : cases)
    {
        // Each row gets a fresh bench, so no row's state leaks into the next.
        ModelBench bench;
        c.setUp (bench);
        // Made between setUp and act, so the recorder sees only the action and any writes made
        // inside check.
        bench.host = std::make_unique<HostRecorder> (bench.processor);
        c.act (bench);
        c.check (bench);
        expectHostSaw (*bench.host, c.gestures, c.label);
    }
}

TEST (OrvelBprocModel, AfterADiscardEveryKindShowsItsStoredValue)
{
    ModelBench b;
    // A stored Tran of -0.25 lets the discard show that the stored value comes back, not 0.
    b.setPlain ("directTran6", -0.25f);
    // Previews 0.5 on band 6 for all 12 kinds, including ones a preview may ignore.
    for (int kind = 0; kind < 12; ++kind)
        b.model.setValue (kind, 6, 0.5f);
    b.model.discardBand (6);
    // After the discard, each kind's shown value must equal its stored value.
    for (int kind = 0; kind < 12; ++kind)
        EXPECT_EQ (b.model.getValue (kind, 6), b.model.getParameterValue (kind, 6)) << kind;
    EXPECT_FLOAT_EQ (b.model.getValue ((int) BprocKind::Tran, 6), -0.25f);
    // The band properties answer the same from both.
    for (int kind : { (int) BprocKind::Q, (int) BprocKind::BandFrequency, (int) BprocKind::SidechainTarget })
        EXPECT_EQ (b.model.getParameterValue (kind, 6), b.model.getValue (kind, 6)) << kind;
}

TEST (OrvelBprocModel, BandPropertiesIgnoreValuesThatAreNotPositiveNumbers)
{
    // Their logarithms would store NaN in a parameter.
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 0.0f, -5.0f };
    // Each band-property kind is tried with each rejected value on a fresh bench and recorder, so
    // one case cannot mask another.
    for (int kind : { (int) BprocKind::Q, (int) BprocKind::BandFrequency, (int) BprocKind::SidechainTarget })
        for (float value : bad)
        {
            ModelBench b;
            HostRecorder host (b.processor);
            b.model.setValue (kind, 9, value);
            // No event at all reaches the host, not even a gesture with no value inside it.
            EXPECT_TRUE (host.events.empty()) << "kind " << kind << " value " << value;
            // All three band-9 properties keep the values the test expects for a fresh processor:
            // Q at 1.2, no shift and no target.
            EXPECT_FLOAT_EQ (b.plain ("directQ9"), 1.2f);
            EXPECT_EQ (b.plain ("directFreqShift9"), 0.0f);
            EXPECT_EQ (b.plain ("directScTgt9"), 0.0f);
        }

    // Nor do previews take them.
    ModelBench b;
    // A NaN preview for an ordinary kind is also rejected, so nothing is marked pending.
    b.model.setValue ((int) BprocKind::Eq, 9, std::nanf (""));
    EXPECT_FALSE (b.pending (BprocKind::Eq, 9));
}

TEST (OrvelBprocModel, SnapshotIsCopiedAtMostOncePer30Milliseconds)
{
    ModelBench b;
    // Prepared so the processed blocks produce the applied values the snapshot is copied from.
    b.processor.prepareToPlay (48000.0, 512);
    b.now = 0; // the very first call copies whatever the clock reads
    b.setPlain ("directEq9", 6.0f);
    b.playBlocks (1);
    float applied = -1.0f;
    // getAppliedValue returns whether the kind is metered and writes the value to its
    // out-parameter.
    ASSERT_TRUE (b.model.getAppliedValue ((int) BprocKind::Eq, 9, applied));
    EXPECT_NEAR (applied, 6.0f, 0.01f);

    b.now = 5000;
    // This read copies again and sets the 30 ms window to start at 5000.
    ASSERT_TRUE (b.model.getAppliedValue ((int) BprocKind::Eq, 9, applied)); // copies: 5000 ms later
    b.setPlain ("directEq9", -3.0f);
    b.playBlocks (1);
    // 5030 is exactly 30 ms after the copy, still inside the window, so the stale 6 dB is returned
    // although -3 has been processed.
    b.now = 5030;
    b.model.getAppliedValue ((int) BprocKind::Eq, 9, applied);
    EXPECT_NEAR (applied, 6.0f, 0.01f) << "within 30 ms: the copy already made";
    // One millisecond past the window forces a new copy, which picks up -3.
    b.now = 5031;
    b.model.getAppliedValue ((int) BprocKind::Eq, 9, applied);
    EXPECT_NEAR (applied, -3.0f, 0.01f);

    // The Mid and Side kinds are not metered; Wide reads as a level.
    EXPECT_FALSE (b.model.getAppliedValue ((int) BprocKind::EqMid, 9, applied));
    // Q is one of the band properties and reports no applied value either.
    EXPECT_FALSE (b.model.getAppliedValue ((int) BprocKind::Q, 9, applied));
    ASSERT_TRUE (b.model.getAppliedValue ((int) BprocKind::Wide, 9, applied));
    EXPECT_NEAR (applied, 1.0f, 1.0e-4f);
    float left = -1.0f, right = -1.0f;
    EXPECT_FALSE (b.model.getAppliedHaasDelays (9, left, right)) << "no audible Haas";
}

TEST (OrvelBprocModel, ScopeRateRestoresAndPumpLevels)
{
    ModelBench b;
    // The model reports 44100 until the processor is prepared.
    EXPECT_EQ (b.model.getSampleRate(), 44100.0) << "before prepare";

    // Right after start the newest samples are the ring's zeroed tail; counts are held to the ring.
    std::vector<float> dest (9000, 7.0f);
    // Sixteen samples are copied as zeros, and dest[16] keeps its 7.
    b.model.copyScopeSamples (dest.data(), 16);
    EXPECT_EQ (dest[0], 0.0f);
    EXPECT_EQ (dest[15], 0.0f);
    EXPECT_EQ (dest[16], 7.0f);
    std::fill (dest.begin(), dest.end(), 7.0f);
    // Asking for 9000 samples writes only 8192.
    b.model.copyScopeSamples (dest.data(), 9000);
    EXPECT_EQ (dest[8191], 0.0f);
    EXPECT_EQ (dest[8192], 7.0f) << "never more than the ring holds";
    // A negative count is passed, and the write position is still 0 because no audio has run yet.
    b.model.copyScopeSamples (dest.data(), -4);
    EXPECT_EQ (b.model.getScopeWritePosition(), 0);

    // As a host starts playback: the rate first, then prepare.
    b.processor.setRateAndBufferSizeDetails (48000.0, 512);
    // The model takes the rate from the prepared processor, so getSampleRate now reads 48000.
    b.processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (b.model.getSampleRate(), 48000.0);
    b.playBlocks (3);
    // Three blocks of 512 move the write position to 1536.
    EXPECT_EQ (b.model.getScopeWritePosition(), 3 * 512);

    // Only a change of the counter is checked, not its size, so the test holds however much a
    // restore adds.
    const int restores = b.model.getStateRestoreCount();
    juce::MemoryBlock state;
    b.processor.getStateInformation (state);
    b.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NE (b.model.getStateRestoreCount(), restores);

    // The pump: its switch and release as parameters, its live level from the audio.
    EXPECT_EQ (b.model.getHaasPumpLevel (2), 0.0f);
    b.model.setHaasPump (2, true);
    b.model.setHaasPumpRelease (2, 2000.0f);
    EXPECT_TRUE (b.model.getHaasPump (2));
    EXPECT_FLOAT_EQ (b.model.getHaasPumpRelease (2), 2000.0f);
    // directHaas2 at 0.8 gives band 2 audible Haas for the kick to drive the pump through.
    b.setPlain ("directHaas2", 0.8f);
    testing_support::playOneKick (b.processor);
    EXPECT_GT (b.model.getHaasPumpLevel (2), 0.0f);
    // Band 3's pump was never switched on, so its level stays 0 after the same kick.
    EXPECT_EQ (b.model.getHaasPumpLevel (3), 0.0f) << "pump off";
}

TEST (OrvelBprocModel, IsMadeOnceAndOffersWhatThePlugInHas)
{
    PlenwickAudioProcessor processor;
    auto& model = bprocModelOf (processor);
    // A second call returns the same instance, so the model is made once per processor.
    EXPECT_EQ (&bprocModelOf (processor), &model);
    EXPECT_EQ (model.currentModule, "EQ");
    EXPECT_EQ (model.adjustRangeDb, 6);

    // Kinds -1 to 14 are tried; support is expected for 0 to 11 only, minus 4 and 5.
    for (int kind = -1; kind < 15; ++kind)
        EXPECT_EQ (model.hasFeature ((int) BprocFeature::KindSupported, kind),
                   kind >= 0 && kind < 12 && kind != 4 && kind != 5)
            << kind;
    // With band -1, features 1 to 4 report false and 5 to 7 report true.
    const bool offered[] = { false, false, false, false, true, true, true };
    for (int feature = 1; feature <= 7; ++feature)
        EXPECT_EQ (model.hasFeature (feature, -1), offered[feature - 1]) << feature;
    EXPECT_TRUE (model.hasPerBandHaasDelays());
    EXPECT_FALSE (model.bypassGetter());
    EXPECT_EQ (model.soloMaskGetter(), 0u);

    // The single settings, bound to their parameters.
    model.reverbTimeSetter (0.25f);
    EXPECT_FLOAT_EQ (model.reverbTimeGetter(), 0.25f);
    model.fillDriveSetter (true);
    EXPECT_TRUE (model.fillDriveGetter());
    model.satCrossoverSetter (2500.0f);
    EXPECT_FLOAT_EQ (model.satCrossoverGetter(), 2500.0f);
}

TEST (OrvelBprocModel, AnEqPreviewIsHeardAtOnceAndCommitKeepsIt)
{
    // Band 9 sits at 527 Hz: a +6 dB preview there lifts a 527 Hz tone by 6 dB; a commit keeps the
    // lift, a discard takes it away.
    const auto levelAfter = [] (ModelBench& b, const std::function<void()>& change)
    {
        change();
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int counted = 0;
        double phase = 0.0;
        for (int i = 0; i < 120; ++i)
        {
            // Phase counts cycles at 527 / 48000 per sample and carries across blocks, so the tone
            // has no seam.
            for (int n = 0; n < 512; ++n, phase += 527.0 / 48000.0)
                for (int ch = 0; ch < 2; ++ch)
                    block.setSample (ch, n, 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * phase));
            b.processor.processBlock (block, midi);
            // The first 80 blocks are skipped so the filter settles before anything is measured.
            if (i >= 80)
                for (int n = 0; n < 512; ++n, ++counted)
                    sum += (double) block.getSample (0, n) * block.getSample (0, n);
        }
        return 10.0 * std::log10 (sum / counted);
    };

    for (const bool commit : { true, false })
    {
        ModelBench b;
        // Auto gain is turned off so the level change comes from the EQ alone.
        b.setPlain ("autoGainEnabled", 0.0f);
        b.processor.prepareToPlay (48000.0, 512);
        // The flat level is the reference that the two later measurements are compared with.
        const double flat = levelAfter (b, [] {});
        const double previewed = levelAfter (b, [&] { b.model.setValue ((int) BprocKind::Eq, 9, 6.0f); });
        EXPECT_NEAR (previewed - flat, 6.0, 0.3);
        // The 6 dB lift is heard while directEq9 still reads 0.
        EXPECT_EQ (b.plain ("directEq9"), 0.0f) << "the host has not been told";

        // The same bench runs both endings: a commit must keep the 6 dB lift and store 6, and a
        // discard must go back to flat and store nothing.
        const double after = levelAfter (b, [&] { commit ? b.model.commitBand (9) : b.model.discardBand (9); });
        EXPECT_NEAR (after - flat, commit ? 6.0 : 0.0, 0.3) << (commit ? "commit" : "discard");
        EXPECT_FLOAT_EQ (b.plain ("directEq9"), commit ? 6.0f : 0.0f);
    }
}
