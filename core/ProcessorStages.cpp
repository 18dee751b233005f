// Every processing member's life in one table: how prepare sizes it, when it is cleared (also
// when its switch turns it on again) and the latency it can add. Prepare, release, the clearing
// after skipped blocks, the clearing at a switch and both latency sums walk the same rows, so a
// new stage is one new row.

#include "core/PlenwickAudioProcessor.h"

#include <iterator>

namespace
{
using Processor = PlenwickAudioProcessor;
} // namespace

// In prepare order: the latency is reported after the maximizer, before the meters and the
// stages that add none.
const PlenwickAudioProcessor::StageRow PlenwickAudioProcessor::stageTable[] = {
    { [] (Processor& p, const StagePreparation& s)
      {
          // The band EQ's nonlinearity is switched on again at every prepare, after the EQ has
          // been prepared with the full channel count.
          p.bandEq.prepare (s.spec);
          p.bandEq.setNonlinearityEnabled (true);
      },
      [] (Processor& p) { p.bandEq.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandEqMid.prepare (s.monoSpec); },
      [] (Processor& p) { p.bandEqMid.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandEqSide.prepare (s.monoSpec); },
      [] (Processor& p) { p.bandEqSide.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s)
      {
          // The scratch buffer is resized only when its shape differs from two channels of the
          // maximum block, so a repeated prepare with the same block size keeps the existing
          // buffer. This row has no reset, so release and the clearing after skipped blocks leave
          // the buffer as it is.
          if (p.midSideScratch.getNumChannels() != 2 || p.midSideScratch.getNumSamples() != s.maximumBlock)
              p.midSideScratch.setSize (2, s.maximumBlock);
          // The flag is cleared at each prepare, so the first block afterwards starts with it
          // false.
          p.midSideEqWasActive = false;
      } },
    { [] (Processor& p, const StagePreparation& s) { p.bandComp.prepare (s.spec); },
      [] (Processor& p) { p.bandComp.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandWide.prepare (s.spec); },
      [] (Processor& p) { p.bandWide.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandHaasPump.prepare (s.spec); },
      [] (Processor& p) { p.bandHaasPump.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandReverbSend.prepare (s.spec); },
      [] (Processor& p) { p.bandReverbSend.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandTransient.prepare (s.spec); },
      [] (Processor& p) { p.bandTransient.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandSaturation.prepare (s.spec); },
      [] (Processor& p) { p.bandSaturation.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.bandFill.prepare (s.spec); },
      [] (Processor& p) { p.bandFill.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.punchFilter.prepare (s.spec); },
      [] (Processor& p) { p.punchFilter.reset(); }, StageClearing::onRelease },
    { [] (Processor& p, const StagePreparation& s) { p.reverseVerb.prepare (s.spec); },
      [] (Processor& p) { p.reverseVerb.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    // Bypassed blocks reset both punch stages themselves.
    { [] (Processor& p, const StagePreparation& s) { p.punchCompPair.prepare (s.spec); },
      [] (Processor& p) { p.punchCompPair.reset(); }, StageClearing::onRelease },
    { [] (Processor& p, const StagePreparation& s) { p.punchComp.prepare (s.spec); },
      [] (Processor& p) { p.punchComp.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::punchCompEnabled>, SwitchClearing::alsoWhenSwitchedOff } },
    { [] (Processor& p, const StagePreparation& s) { p.resonanceCutter.prepare (s.spec); },
      [] (Processor& p) { p.resonanceCutter.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::resEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.matchEqMain.prepare (s.spec); },
      [] (Processor& p) { p.matchEqMain.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::matchEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.matchEqSide.prepare (s.spec); },
      [] (Processor& p) { p.matchEqSide.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::matchEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.glueComp.prepare (s.spec); },
      [] (Processor& p) { p.glueComp.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::glueEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.tapeStage.prepare (s.spec); },
      [] (Processor& p) { p.tapeStage.reset(); }, StageClearing::onRelease },
    // Cleared before the chain hands it new settings, so its smoothing starts from where it stood.
    { [] (Processor& p, const StagePreparation& s) { p.crusher.prepare (s.sampleRate, s.channels); },
      [] (Processor& p) { p.crusher.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::crushEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.multibandComp.prepare (s.spec); },
      [] (Processor& p) { p.multibandComp.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::mbEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.transStft.prepare (s.sampleRate, s.channels); },
      [] (Processor& p) { p.transStft.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::tgEnabled>, SwitchClearing::alsoWhenSwitchedOff },
      [] (const Processor& p) { return p.transStft.getLatencySamples(); },
      [] (const Processor& p, int)
      { return p.transStft.getSettings().enabled ? p.transStft.getLatencySamples() : 0; } },
    { [] (Processor& p, const StagePreparation& s) { p.transLimiter.prepare (s.sampleRate); },
      [] (Processor& p) { p.transLimiter.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { [] (const Processor& p)
        { return p.blockParameters.on (BlockParam::tgEnabled) && p.blockParameters.on (BlockParam::scLimit); },
        SwitchClearing::alsoWhenSwitchedOff },
      [] (const Processor& p) { return p.transLimiter.getLookahead(); },
      [] (const Processor& p, int)
      { return p.transStft.getSettings().enabled && p.transLimiterRan ? p.transLimiter.getLookahead() : 0; } },
    // Switched on again, VERB's sweep keeps counting its song position.
    { [] (Processor& p, const StagePreparation& s) { p.glueReverb.prepare (s.spec); },
      [] (Processor& p) { p.glueReverb.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::gvEnabled>, SwitchClearing::whenSwitchedOn,
        [] (Processor& p) { p.glueReverb.clearHeldAudio(); } } },
    { [] (Processor& p, const StagePreparation& s) { p.msBalance.prepare (s.spec); },
      [] (Processor& p) { p.msBalance.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    // AIR leaves a mono block untouched, so only a stereo block carries its delay.
    { [] (Processor& p, const StagePreparation& s) { p.airRepair.prepare (s.spec); },
      [] (Processor& p) { p.airRepair.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { [] (const Processor& p) { return p.blockParameters.airOn(); }, SwitchClearing::alsoWhenSwitchedOff },
      [] (const Processor& p) { return p.airRepair.getLargestLatency(); },
      [] (const Processor& p, int numChannels) { return numChannels >= 2 ? p.airRepair.getLatency() : 0; } },
    { [] (Processor& p, const StagePreparation& s) { p.airFrames.prepare (s.sampleRate); } },
    { [] (Processor& p, const StagePreparation& s) { p.sweepEngine.prepare (s.sampleRate, s.channels); },
      [] (Processor& p) { p.sweepEngine.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    // The spectral stage runs in every block, at amount 0 while bypassed.
    { [] (Processor& p, const StagePreparation& s) { p.vibeSpectral.prepare (s.sampleRate); },
      [] (Processor& p) { p.vibeSpectral.reset(); },
      StageClearing::onRelease,
      {},
      [] (const Processor& p) { return p.vibeSpectral.getFrameSize(); },
      [] (const Processor& p, int) { return p.vibeSpectral.getFrameSize(); },
      true },
    { [] (Processor& p, const StagePreparation& s) { p.maximizer.prepare (s.sampleRate, s.maximumBlock); },
      [] (Processor& p) { p.maximizer.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::maxEnabled>, SwitchClearing::alsoWhenSwitchedOff },
      [] (const Processor& p) { return p.maximizer.getLargestLatency(); },
      [] (const Processor& p, int)
      { return p.maximizer.getSettings().enabled ? p.maximizer.getCurrentLatency() : 0; } },
    // The rows above are prepared, so their largest latencies are known.
    { [] (Processor& p, const StagePreparation& s)
      {
          // Only the rows with a largest-latency function add to this sum, and all of them sit
          // above this row, so each has just been prepared with the new rate and block size. For
          // example, largest latencies of 1024, 64, 32, 2048 and 128 samples give 3296.
          const int latency = p.computeReportedLatency();
          // The compensator is sized from the same figure that is reported to the host just below,
          // so the two cannot drift apart within one prepare.
          p.latencyCompensator.prepare (s.sampleRate, latency);
          p.setLatencySamples (latency);
      } },
    { [] (Processor& p, const StagePreparation& s) { p.volMatchMeter.prepare (s.sampleRate, s.maximumBlock); },
      [] (Processor& p) { p.volMatchMeter.reset(); }, StageClearing::onRelease },
    { [] (Processor& p, const StagePreparation& s) { p.inputKickDetector.prepare (s.sampleRate); } },
    { [] (Processor& p, const StagePreparation& s) { p.nyComp.prepare (s.spec); },
      [] (Processor& p) { p.nyComp.reset(); },
      StageClearing::alsoAfterSkippedBlocks,
      { switchOn<BlockParam::nyEnabled> } },
    { [] (Processor& p, const StagePreparation& s) { p.deEsser.prepare (s.spec); },
      [] (Processor& p) { p.deEsser.reset(); }, StageClearing::onRelease },
    { [] (Processor& p, const StagePreparation& s) { p.tiltVolume.prepare (s.sampleRate, s.channels); },
      [] (Processor& p) { p.tiltVolume.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s) { p.subEnhancer.prepare (s.sampleRate); },
      [] (Processor& p) { p.subEnhancer.reset(); }, StageClearing::alsoAfterSkippedBlocks },
    { [] (Processor& p, const StagePreparation& s)
      {
          // The auto gain stage is prepared first and then has its K-weighting switched on, at
          // every prepare.
          p.autoGain.prepare (s.spec);
          p.autoGain.setUseKWeighting (true);
      },
      [] (Processor& p) { p.autoGain.reset(); }, StageClearing::onRelease },
};

// Runs every row's prepare in table order with one shared StagePreparation, then marks the applied
// band settings stale. Rows that read latency or buffer sizes from other members depend on this
// order.
void PlenwickAudioProcessor::prepareMembers (double sampleRate, int maximumBlock)
{
    // The JUCE spec wants an unsigned block size, so the maximum block is cast once here and
    // reused in both specs.
    const auto block = (juce::uint32) maximumBlock;
    // The channel count is at least 1. A layout with 0 output channels still prepares every stage
    // for one channel.
    const auto channels = (juce::uint32) juce::jmax (1, getTotalNumOutputChannels());
    // Two specs are built: one with every output channel, and a one-channel spec at the same rate
    // and block size for the rows that take monoSpec, the mid and side band EQs.
    const StagePreparation preparation{ sampleRate,
                                        maximumBlock,
                                        (int) channels,
                                        { sampleRate, block, channels },
                                        { sampleRate, block, 1 } };

    // The rows are prepared in table order.
    for (const auto& stage : stageTable)
        stage.prepare (*this, preparation);
    // After the stages are re-prepared, the band settings recorded as applied are no longer taken
    // as current.
    appliedBandSettings.valid = false;
    sizeResolutionMemo();
}

// Every row that has a reset is cleared here, whatever its StageClearing kind. Rows with only a
// prepare (the scratch buffer, the AIR frames, the latency row and the input kick detector) are
// left untouched.
void PlenwickAudioProcessor::releaseResources()
{
    // Both onRelease and alsoAfterSkippedBlocks rows are reset here.
    for (const auto& stage : stageTable)
        if (stage.reset != nullptr)
            stage.reset (*this);
    appliedBandSettings.valid = false;
}

// Only the rows marked alsoAfterSkippedBlocks are cleared here. The onRelease rows keep their
// state: the punch stages reset themselves in bypassed blocks, and the spectral stage runs in
// every block.
void PlenwickAudioProcessor::resetStagesSkippedWhileBypassed()
{
    // Both a reset function and the alsoAfterSkippedBlocks kind are required for a row to be
    // cleared here.
    for (const auto& stage : stageTable)
        if (stage.reset != nullptr && stage.clearing == StageClearing::alsoAfterSkippedBlocks)
            stage.reset (*this);
    // As in release, the band settings recorded as applied are marked stale along with the cleared
    // stages.
    appliedBandSettings.valid = false;
}

// Only blocks that run the chain and the maximizer come here: the bypass path and the AIR frames
// monitor leave the switches as the last such block read them.
void PlenwickAudioProcessor::clearStagesAtTheirSwitch() noexcept
{
    // Each row owns the bit at its own index in the 64-bit stageSwitchesOn mask, so the table can
    // grow to 64 rows at most. Moving a row changes which bit it owns.
    static_assert (std::size (stageTable) <= 64, "one bit of stageSwitchesOn per row");
    for (size_t row = 0; row < std::size (stageTable); ++row)
    {
        const auto& stage = stageTable[row];
        // Rows without a switch function are skipped, and their bits stay untouched.
        if (stage.onSwitch.isOn == nullptr)
            continue;
        // The bit is chosen by row position, for example row 3 owns mask 0b1000.
        const auto bit = std::uint64_t{ 1 } << row;
        // The switch is read fresh here, while the bit stored in stageSwitchesOn holds the value
        // read on the previous call.
        const bool on = stage.onSwitch.isOn (*this);
        const bool wasOn = (stageSwitchesOn & bit) != 0;
        // A row is cleared on every change from off to on. A change from on to off clears the row
        // only when its kind is alsoWhenSwitchedOff. So the maximizer is cleared both when turned
        // on and when turned off, while the glue reverb (whenSwitchedOn) is left alone when turned
        // off. An unchanged switch never clears.
        if (on != wasOn && (on || stage.onSwitch.clearing == SwitchClearing::alsoWhenSwitchedOff))
            (stage.onSwitch.clear != nullptr ? stage.onSwitch.clear : stage.reset) (*this);
        // The switch's new state is stored whether or not a clear ran, so one change triggers one
        // clear.
        stageSwitchesOn = on ? (stageSwitchesOn | bit) : (stageSwitchesOn & ~bit);
    }
}

// Sums each latency row's largest possible latency, whether or not the stage is switched on. This
// gives the upper bound that prepare reports to the host and sizes the compensator with.
int PlenwickAudioProcessor::computeReportedLatency() const noexcept
{
    int latency = 0;
    for (const auto& stage : stageTable)
        if (stage.largestLatency != nullptr)
            latency += stage.largestLatency (*this);
    return latency;
}

// Sums the latency the chain adds for the current block. While bypassed, only rows flagged
// runsWhileBypassed count, which among the rows shown is only the spectral stage. Each row's
// current-latency function decides its own share. For example, in a mono, unbypassed block with
// the maximizer enabled at 128 samples, a frame size of 2048 and the transient stage disabled, the
// sum is 2176, and AIR adds 0 because the block has fewer than 2 channels.
int PlenwickAudioProcessor::computeActiveLatency (bool bypassed, int numChannels) const noexcept
{
    int latency = 0;
    // Rows without a current-latency function add nothing here.
    for (const auto& stage : stageTable)
        if (stage.currentLatency != nullptr && (stage.runsWhileBypassed || !bypassed))
            latency += stage.currentLatency (*this, numChannels);
    return latency;
}
