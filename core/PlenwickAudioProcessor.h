#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "air/AirFrames.h"
#include "air/AirRepair.h"
#include "bproc/AeqPresetLibrary.h"
#include "bproc/BandCompBank.h"
#include "bproc/BandEq21.h"
#include "bproc/BandFillBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandMacroReset.h"
#include "bproc/BandProcessorStage.h"
#include "bproc/BandReverbSendBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTargetResolution.h"
#include "bproc/BandTransientBank.h"
#include "bproc/BandWideBank.h"
#include "bproc/BprocPendingEdits.h"
#include "bproc/PresetRecords.h"
#include "bproc/ResolvedBandTargets.h"
#include "bproc/UiBandSnapshot.h"
#include "bproc/VibePresetLibrary.h"
#include "bproc/VibeSpectralStage.h"
#include "core/BandWindowLink.h"
#include "core/BlockParameters.h"
#include "core/ChainOrder.h"
#include "core/ChainSettings.h"
#include "core/HostWriteAnswers.h"
#include "core/LatencyCompensator.h"
#include "core/MatchReferenceJob.h"
#include "core/MonitorMode.h"
#include "core/ParameterChangeCounter.h"
#include "core/ScopeRing.h"
#include "core/StateAttributes.h"
#include "core/SyncInfo.h"
#include "dsp/KickDetector.h"
#include "modules/dormant/DeEsser.h"
#include "modules/dormant/PunchCompPair.h"
#include "modules/dormant/PunchFilter.h"
#include "modules/dormant/TapeStage.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MsBalance.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/PunchComp.h"
#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/MatchEq.h"
#include "modules/match/MatchProfile.h"
#include "modules/match/MatchTargets.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/maximizer/SoftLimiter.h"
#include "modules/post/AutoGain.h"
#include "modules/post/SubEnhancer.h"
#include "modules/post/TiltVolumeStage.h"
#include "modules/post/VolMatchMeter.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/reverb/ReverseVerb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"

// The processing side of one plug-in instance. It owns the parameter tree, every DSP
// module, the AIR frames threads, the reference-analysis thread, the preset lists and the
// learned data, all by value and for its whole life.
class PlenwickAudioProcessor
    : public juce::AudioProcessor
    , public juce::AudioProcessorValueTreeState::Listener
    , public juce::Timer
    , public HostWriteAnswers
{
public:
    // Each group names the file that defines it; a member with its body here is defined here.

    // Defined in core/PlenwickAudioProcessor.cpp: construction, prepare and what the host asks.
    PlenwickAudioProcessor();
    ~PlenwickAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // Defined in core/ProcessorStages.cpp: release and the reported latency, from the stage table.
    void releaseResources() override;

    // The fixed latency reported to the host for the prepared sample rate.
    int computeReportedLatency() const noexcept;

    // Defined in core/BlockLoop.cpp: the block callback.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    // Defined in core/ModuleChain.cpp: what the chain's modules read from the host.
    // The host transport for the tempo-synchronised modules, asked afresh on every call.
    SyncInfo readSyncInfo() const;

    // Defined in editor/PlenwickAudioProcessorEditor.cpp.
    juce::AudioProcessorEditor* createEditor() override;

    // Defined in core/PluginState.cpp: the saved state and the learn snapshots it carries.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Parameter values from before the last LEARN, by module parameter prefix ("mb", "ms", ...).
    void setLearnSnapshot (const juce::String& prefix, const LearnSnapshot& snapshot);
    std::map<juce::String, LearnSnapshot> getLearnSnapshots() const;

    // Defined in core/ParameterListener.cpp: the macro listener, the remembered macro values and
    // the knob sweeps.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void beginHostWrite() noexcept override;
    int endHostWrite (juce::AudioProcessorParameter** answered, int capacity) noexcept override;

    // The remembered macro values, copied under their locks: one VIBE amount per VIBE preset
    // and one row of 12 Analog EQ knob values per Analog EQ preset, in library order.
    std::vector<float> getVibePresetAmounts() const;
    std::vector<std::array<float, aeqKnobCount>> getAeqPresetKnobRows() const;

    // The Analog EQ knob sweeps of surprise mode: a record per knob that the state saves and the
    // recipe exports; nothing in the processor moves a knob over time.
    struct AeqKnobSweeps
    {
        std::array<bool, aeqKnobCount> sweeping{};
        std::array<double, aeqKnobCount> phaseSeconds{};
        std::array<double, aeqKnobCount> halfPeriodSeconds{};
        std::array<float, aeqKnobCount> amplitude{};
    };
    AeqKnobSweeps getAeqKnobSweeps() const;
    bool isSurpriseModeOn() const noexcept { return surpriseMode.load(); }

    // Stops every sweep; switching on then sweeps the 1 kHz knob (2 s, full amplitude).
    void setSurpriseMode (bool on);

    // Starts a knob's sweep from where the knob stands; the amplitude is clamped to 0..1.
    void startKnobSweep (int knob, double halfPeriodSeconds, float amplitude);

    // Stops a sweeping knob, or starts a random sweep on a still one; knobs outside 0..11 are ignored.
    void toggleKnobSweep (int knob);

    // Defined in core/ProcessorTimer.cpp: the processor timer and the MATCH and resonance data it
    // hands over.
    void timerCallback() override;

    // What the MATCH reference-analysis job leaves when it ends (an empty profile and JSON when
    // nothing was usable); the processor timer adopts it at its next tick. Dropped while a
    // restored reference waits for that tick: the project's reference wins. Any thread.
    void deliverMatchReference (const MatchProfile& profile, const juce::String& json, const juce::String& message);

    // The active MATCH reference, the message the MATCH page shows and a counter that rises by
    // one for every job result the timer took in.
    MatchProfile getMatchReference() const;

    // The MATCH curves as the graph and the fit see them.
    LogFreqCurve getMatchLearnedCurve (const LogFreqCurve& trend) const;
    LogFreqCurve getMatchTargetCurve (const LogFreqCurve& learned) const;
    LogFreqCurve getMatchSideTargetCurve (const LogFreqCurve& trend, const LogFreqCurve& sideTrend) const;
    float getMatchTopHz() const;
    MatchGainSet getMatchBandGains() const noexcept;
    juce::String getMatchReferenceMessage() const;
    int getMatchReferenceNoticeCount() const noexcept { return incomingMatchReference.noticeCounter.load(); }

    // The inputs of the last MATCH band-gain computation, folded into one number.
    std::uint64_t getMatchCurveHash() const noexcept { return matchCurveHash; }

    // Copies of the learned resonance spectrum and trend (and side trend), taken together under
    // their lock.
    void getResonanceSpectra (std::vector<float>& spectrumDb, std::vector<float>& trendDb) const;
    void getResonanceSpectra (std::vector<float>& spectrumDb, std::vector<float>& trendDb,
                              std::vector<float>& sideTrendDb) const;

    // Defined in core/MatchReferenceJob.cpp.
    // The MATCH reference job: analyses the songs (full paths) on the pool; nothing while a
    // job is queued or running or for no path. Its progress, and the name of the adopted
    // reference (empty while there is no valid one). Message thread.
    void startMatchReferenceAnalysis (const juce::StringArray& paths);
    bool isMatchReferenceJobBusy() const noexcept;
    int getMatchJobFilesDone() const noexcept;
    int getMatchJobFilesTotal() const noexcept;
    juce::String getMatchReferenceName() const;

    // Defined in core/ProcessorLearn.cpp: LEARN, RESET and what the MULTI and M/S graphs read.
    // LEARN. startLearn clears the learned data of RESO, GLUE, NY, MULTI and M/S and starts a
    // capture (nothing while one runs); a stop request ends it at the next block. learnModule
    // finishes a stopped capture: false and nothing else unless the state is stopped, otherwise
    // true with the status text in message. Message thread.
    void startLearn();
    void requestLearnStop() noexcept;
    bool learnModule (juce::String& message);
    LearnState getLearnState() const noexcept;
    double getLearnSecondsCounted() const noexcept;

    // A learned value written as the processor: clamped and snapped to the range, the host
    // notified, no change gesture; unknown IDs and values that are not numbers are skipped.
    void setLearnedParameter (const juce::String& parameterID, float value);

    // What the MULTI and M/S graphs draw: M/S's per-band side corrections (dB) and both
    // modules' crossovers as the audio uses them.
    std::array<float, 5> getMsBandCorrections() const noexcept;
    std::array<float, 4> getMsCrossovers() const noexcept;
    std::array<float, 4> getMultiCrossovers() const noexcept;

    // RESET of a module by parameter prefix ("mb", "ms"): every parameter of the module but its
    // switch back to the learn snapshot, or to its default (toDefaults, no snapshot, or an ID the
    // snapshot lacks), each in its own change gesture. takeLearnSnapshot stores the module's
    // current values as its snapshot. Message thread.
    void takeLearnSnapshot (const juce::String& prefix);
    void resetModuleParameters (const juce::String& prefix, bool toDefaults);

    // Defined in core/PlenwickAudioProcessor.cpp: the tone macros' presets, the band snapshot,
    // the recipe and the processor's own parameter writes.
    // A copy of the last block's per-band values, taken under the snapshot lock.
    UiBandSnapshot getUiBandSnapshot() const;

    // Preset operations of the tone macros; each returns its message (empty on success) and
    // stores it in message too. Message thread.
    juce::String saveVibePreset (juce::String& message, const juce::String& name);
    juce::String createAeqPreset (juce::String& message, const juce::String& name);
    juce::String captureBprocToAeqKnob (juce::String& message, int knob, bool plus6);
    juce::String deleteAeqKnobStep (juce::String& message, int knob, bool plus6);

    // Every per-band direct parameter to neutral; the tone macros cleared and then that.
    void flattenBproc();
    void resetVibeAndAeq();

    // TO BPROC: the bands of the last block become the band processor's own per-band parameters,
    // after the knob sweeps and surprise mode stop and the tone macros are cleared. Message thread.
    void sendToBproc();

    // Writes a recipe of the current sound into the Documents folder; the written file's full
    // path, or an empty text when it could not be written. Message thread.
    juce::String exportRecipe();

    // Writes a parameter as the processor itself: look up by ID, snap to the range, notify
    // the host. Unknown IDs are ignored.
    void setParameterFromProcessor (const juce::String& parameterID, float value);

    // Defined here: accessors of members.
    // Chain order: replaced only by a whole valid permutation of 0..12.
    bool setChainOrder (const ChainOrderList& order) noexcept { return chainOrderSlots.set (order); }
    ChainOrderList getChainOrder() const noexcept { return chainOrderSlots.get(); }

    // CRUSH's settings from the current parameters (also drawn by the CRUSH graph).
    CrushSettings getCrushSettings() const noexcept { return makeCrushSettings (blockParameters); }

    // Rising kick edges of the input since construction (wraps); the KICK light polls it.
    int getKickCount() const noexcept { return kickCounter.load (std::memory_order_relaxed); }

    // TRANS's largest upward lift and transient boost and its limiter's deepest gain change (dB)
    // since the last call, which restarts each at 0.
    struct TransMeters
    {
        float liftDb, boostDb, limiterMinGainDb;
    };
    TransMeters takeTransMeters() noexcept
    {
        return { transStft.liftMeterDb.exchange (0.0f), transStft.boostMeterDb.exchange (0.0f),
                 transLimiterMinGain.exchange (0.0f) };
    }

    // The units whose meters the pages, graphs and windows read: only their meters, each a single
    // word the audio thread stores, so any thread may read them.
    const ScopeRing& getScopeRing() const noexcept { return scopeRing; }
    const AutoGain& getAutoGain() const noexcept { return autoGain; }
    const GlueComp& getGlueComp() const noexcept { return glueComp; }
    const NyComp& getNyComp() const noexcept { return nyComp; }
    const ResonanceCutter& getResonanceCutter() const noexcept { return resonanceCutter; }
    const MultibandComp& getMultibandComp() const noexcept { return multibandComp; }
    const MsBalance& getMsBalance() const noexcept { return msBalance; }
    const PunchComp& getPunchComp() const noexcept { return punchComp; }
    const Maximizer& getMaximizer() const noexcept { return maximizer; }
    const ReverseVerb& getReverseVerb() const noexcept { return reverseVerb; }
    const BandHaasPumpBank& getBandHaasPump() const noexcept { return bandHaasPump; }
    // The AIR module's display values for the AIR page.
    const AirRepair& getAirRepair() const noexcept { return airRepair; }

    float getBandQ (int band) const noexcept { return bandQ[(size_t) band].load(); }
    const LatencyCompensator& getLatencyCompensator() const noexcept { return latencyCompensator; }
    BprocPendingEdits& getPendingEdits() noexcept { return bprocPendingEdits; }

    // The band-processor window's model, made by the window's side on its first request
    // (bprocModelOf) and kept for the processor's life. Message thread.
    BandWindowLink* getBandWindowLink() noexcept { return bandWindowLink.get(); }
    void setBandWindowLink (std::unique_ptr<BandWindowLink> link) noexcept { bandWindowLink = std::move (link); }

    // The largest block the stages were prepared for; longer host blocks run in pieces of it.
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    const std::vector<VibePreset>& getVibePresets() const noexcept { return vibePresets; }
    const std::vector<AeqPreset>& getAeqPresets() const noexcept { return aeqPresets; }
    const std::vector<MatchProfile>& getMatchProfiles() const noexcept { return matchProfiles; }

    AirFrames& getAirFrames() noexcept { return airFrames; }

    juce::AudioProcessorValueTreeState apvts;
    MonitorMode monitorMode;

private:
    // The preset and profile libraries, read once per instance.
    struct Libraries
    {
        std::vector<VibePreset> vibePresets;
        std::vector<AeqPreset> aeqPresets;
        std::vector<MatchProfile> matchProfiles;
    };
    static Libraries loadLibraries();
    static juce::AudioProcessorValueTreeState::ParameterLayout layoutFor (const Libraries& libraries);
    explicit PlenwickAudioProcessor (Libraries libraries);

    // Tests look at what the block handed to the members.
    friend struct PlenwickAudioProcessorProbe;
    friend class MatchReferenceJob;

    // The block loop, one function per stage, in the order they run.
    struct HostPosition
    {
        std::int64_t samplePosition = -1; // -1: unknown
        bool playing = true;
        bool hasPosition = false;
    };

    void processWholeBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void processChunk (juce::AudioBuffer<float>& chunk, const HostPosition& position, bool hostBypassed);
    static void sanitiseInput (juce::AudioBuffer<float>& buffer) noexcept;
    HostPosition readHostPosition() const;
    bool runAirFramesStage (juce::AudioBuffer<float>& chunk, const HostPosition& position, bool bypassed);
    ResolvedBandTargets resolveBandTargets();
    ResolvedBandTargets resolveBandTargetsAfresh (int currentVibe, int currentAeq);
    bool previewingBandEdits() const noexcept;
    bool macroMemoryMatchesMemo() noexcept;
    bool copyMacroMemoryIntoMemo() noexcept;
    void sizeResolutionMemo();
    void applyBandProcessorSettings (const ResolvedBandTargets& targets);
    void measureInputLoudness (const juce::AudioBuffer<float>& chunk);
    void detectInputKicks (const juce::AudioBuffer<float>& chunk, const KickSettings& kick);
    void runBypassedSpectralStage (juce::AudioBuffer<float>& chunk);
    void captureAutoGainInput (const juce::AudioBuffer<float>& chunk);
    void processBandProcessorAudio (juce::AudioBuffer<float>& chunk);
    void pushScopeSamples (const juce::AudioBuffer<float>& chunk);
    void runSpectralStage (juce::AudioBuffer<float>& chunk);
    void runModuleChain (juce::AudioBuffer<float>& chunk, const KickSettings& kick);
    void applyAutoGain (juce::AudioBuffer<float>& chunk);
    void applyTiltVolumeAndSub (juce::AudioBuffer<float>& chunk);
    void runMaximizer (juce::AudioBuffer<float>& chunk);
    // The latency the stages that ran in this block added, with the settings they ran with.
    int computeActiveLatency (bool bypassed, int numChannels) const noexcept;
    void compensateLatency (juce::AudioBuffer<float>& chunk, int activeLatency);
    void applyVolumeMatch (juce::AudioBuffer<float>& chunk, bool bypassed);
    void applyOutputMonitor (juce::AudioBuffer<float>& chunk);
    void writeBandSnapshot (const ResolvedBandTargets& targets);

    // The band processor's parameter reads and its banks, for stages 4, 5 and 11.
    void cacheResolutionParamPointers();
    MacroControls readMacroControls() const noexcept;
    BandFrequencies currentBandFrequencies() const noexcept;
    BandProcessorGlobals readBandProcessorGlobals() const noexcept;
    BandProcessorStage bandProcessorStage() noexcept;

    // The chain's module cases.
    void runMatch (juce::AudioBuffer<float>& chunk);
    void runReso (juce::AudioBuffer<float>& chunk);
    void runMulti (juce::AudioBuffer<float>& chunk);
    void runTrans (juce::AudioBuffer<float>& chunk);
    void runVerb (juce::AudioBuffer<float>& chunk);
    void runNy (juce::AudioBuffer<float>& chunk);
    void runGlue (juce::AudioBuffer<float>& chunk);
    void runCrush (juce::AudioBuffer<float>& chunk);
    void runMs (juce::AudioBuffer<float>& chunk, const KickSettings& kick);
    void runComp (juce::AudioBuffer<float>& chunk);
    void runReverse (juce::AudioBuffer<float>& chunk, const KickSettings& kick);
    void runAir (juce::AudioBuffer<float>& chunk);
    void runSweep (juce::AudioBuffer<float>& chunk);
    bool resonanceLearning() const noexcept { return resonanceCutter.getLearnState() == LearnState::learning; }

    // Clears every stage that the bypass path or the AIR frames monitor skipped, so that they
    // start again from silence instead of playing what they held before.
    void resetStagesSkippedWhileBypassed();

    // The stage table (core/ProcessorStages.cpp): one row per processing member, in prepare
    // order. Prepare, release, the clearing after skipped blocks and both latency sums walk it.
    struct StagePreparation
    {
        double sampleRate;
        int maximumBlock;
        int channels;                    // the output channel count, at least 1
        juce::dsp::ProcessSpec spec;     // the three above
        juce::dsp::ProcessSpec monoSpec; // the same with one channel
    };
    enum class StageClearing
    {
        onRelease,             // only by releaseResources
        alsoAfterSkippedBlocks // and when a block runs it again after bypass or the AIR frames monitor
    };
    // A stage with a switch of its own starts from silence when switched on again: in the block
    // its switch turns on it is cleared (by clear, or else by its reset) before the chain runs, so
    // it never replays what it held when it went off. Some are cleared when switched off too,
    // which also drops their meters to rest at once. Stages whose settings carry their switch
    // (M/S, REVERSE, SWEEP) clear themselves.
    enum class SwitchClearing
    {
        whenSwitchedOn,
        alsoWhenSwitchedOff
    };
    struct StageSwitch
    {
        bool (*isOn) (const PlenwickAudioProcessor&) = nullptr; // none: no switch of its own
        SwitchClearing clearing = SwitchClearing::whenSwitchedOn;
        void (*clear) (PlenwickAudioProcessor&) = nullptr; // none: the row's reset
    };
    struct StageRow
    {
        void (*prepare) (PlenwickAudioProcessor&, const StagePreparation&);
        void (*reset) (PlenwickAudioProcessor&) = nullptr; // none: prepare alone sets it up
        StageClearing clearing = StageClearing::onRelease;
        StageSwitch onSwitch = {};
        // The delay the stage adds at its largest settings (counted in the reported latency),
        // and in a block that ran it with its current settings; none for a stage without delay.
        int (*largestLatency) (const PlenwickAudioProcessor&) = nullptr;
        int (*currentLatency) (const PlenwickAudioProcessor&, int numChannels) = nullptr;
        bool runsWhileBypassed = false;
    };
    static const StageRow stageTable[];

    // Clears the stages switched on (or off, where marked) since the last block that ran them.
    void clearStagesAtTheirSwitch() noexcept;
    template <BlockParam id>
    static bool switchOn (const PlenwickAudioProcessor& p) noexcept
    {
        return p.blockParameters.on (id);
    }
    std::uint64_t stageSwitchesOn = 0; // bit i: row i's switch, as the last block that ran it read it

    void cacheParameterPointers();
    void applyMacroStartup();
    std::atomic<float>* rawParameter (const juce::String& parameterID) const;
    bool isOn (const juce::String& parameterID) const noexcept;
    float rawValue (const juce::String& parameterID, float fallback) const noexcept;
    static bool isOn (const std::atomic<float>* value) noexcept;
    static float rawValue (const std::atomic<float>* value, float fallback) noexcept;
    void prepareMembers (double sampleRate, int blockSize);

    // The parameter listener. A reaction and the parameter writes it makes run at once, on
    // whatever thread the notification came, so a host's writes keep their order. One write
    // waits: switching auto mode off when the amount moves would close a lock cycle with the
    // auto-mode reaction's own amount write (the framework holds a parameter's lock while it
    // notifies), so that one counts at once and is written at the next timer tick.
    enum class MacroReaction
    {
        presetIndex,
        stackedMode,
        autoMode,
        vibeAmount,
        aeqPresetIndex,
        autoGainEnabled
    };
    enum MacroWrite : std::uint32_t
    {
        writeVibeAmount = 1u << 0,
        writeAeqKnobs = 1u << 1,
        resetPostVolume = 1u << 2
    };

    // A thread inside a reaction: how deep, and how many of the processor's own writes of the
    // amount it is making, which must not read as the user's. Fixed slots: no allocation.
    // A restore waits only for the depth: the steps of a reaction that touch nothing but the
    // processor's own memory. While a reaction's write is with the framework and the host it is
    // stepped out, since whatever the restoring thread holds may be what that write waits for.
    struct ReactingThread
    {
        std::atomic<juce::Thread::ThreadID> id{ nullptr };
        std::atomic<int> depth{ 0 }, echoDepth{ 0 }, steppedOut{ 0 };
    };
    class ReactionScope;
    class StepOut;
    ReactingThread* enterReaction() noexcept;
    void leaveReaction (ReactingThread* slot) noexcept;
    ReactingThread* slotOfThisThread() noexcept;
    bool isEchoOnThisThread() const noexcept;
    bool reactionStillCurrent (std::uint32_t generation) const noexcept;
    void writeCoupled (juce::RangedAudioParameter* parameter, float value, std::uint32_t generation);
    void undoLateWrite (juce::RangedAudioParameter& parameter, float written);
    void noteRestoredParameterValues (const juce::XmlElement& xml);
    void settleRestoredParameterValues();

    void react (MacroReaction reaction);
    bool autoModeCounts() const noexcept;
    void writePendingAutoModeOff();
    void announceMacroWrites();
    void noteAnswers (std::uint32_t writes) noexcept;
    void fillAutoAmounts() noexcept;
    void applyAutoAmounts();
    void applyVibePresetAmount (std::uint32_t generation);
    void applyAeqPresetKnobs (std::uint32_t generation);
    int choiceIndex (const juce::String& parameterID) const;

    // A state restore starts here: the memory steps of reactions on other threads finish first,
    // new ones are muted, and one still running on this thread writes nothing more. A write that
    // was on its way is put back to the restored value when it lands after the restore.
    void beginStateRestore();

    // The state restore's steps beyond the parameter tree.
    void restoreAttributes (const juce::XmlElement& xml);
    void rememberRestoredValues (const juce::XmlElement& xml);
    void writeRestoredValues (juce::XmlElement& xml) const;

    struct RestoredValue
    {
        juce::String text;
        float normalised = 0.0f;
    };
    std::map<juce::String, RestoredValue> restoredValues;
    juce::CriticalSection restoredValuesLock;
    void restoreMacroMemory (const juce::XmlElement& xml);
    void restoreLearnedData (const juce::XmlElement& xml);
    void restoreMatchReference (const juce::XmlElement& xml);
    void restoreAirFramesSong (const juce::XmlElement& xml);
    void restoreKnobSweeps (const juce::XmlElement& xml);
    void addStateAttributes (juce::XmlElement& xml);

    // The processor timer's two jobs.
    void adoptIncomingMatchReference();
    // MATCH: the band gains fitted from the learned curves to the selected target, and the
    // curves and choices they come from.
    void updateMatchBandGains (const MatchCurveSettings& settings);
    MatchCurveSettings readMatchCurveSettings() const noexcept;
    MatchLearnedCurves copyLearnedCurves() const;

    BprocPendingEdits bprocPendingEdits;
    std::unique_ptr<BandWindowLink> bandWindowLink;
    ScopeRing scopeRing;

    BandEq21 bandEq, bandEqMid, bandEqSide;
    juce::AudioBuffer<float> midSideScratch;
    bool midSideEqWasActive = false;
    bool bandEqWasRunning = false, bandWideWasRunning = false;
    BandCompBank bandComp;
    BandWideBank bandWide;
    BandHaasPumpBank bandHaasPump;
    BandReverbSendBank bandReverbSend;
    BandTransientBank bandTransient;
    BandSaturationBank bandSaturation;
    BandFillBank bandFill;

    PunchFilter punchFilter;
    ReverseVerb reverseVerb;
    PunchComp punchComp;
    PunchCompPair punchCompPair;
    ChainOrder chainOrderSlots;

    ResonanceCutter resonanceCutter;
    MatchEq matchEqSide;
    bool matchMidSideWasOn = false;
    MatchEq matchEqMain;
    std::vector<MatchProfile> matchProfiles;

    struct MatchReference
    {
        MatchProfile profile;
        juce::String json;
    };
    MatchReference matchReference;
    juce::CriticalSection matchReferenceLock;

    // The reference handed between the state restore, the analysis job and the timer.
    struct IncomingMatchReference
    {
        MatchProfile profile;
        juce::String json;
        juce::String jobMessage;
        juce::String shownMessage;
        std::atomic<uint8_t> restoredToAdopt{ 0 };
        std::atomic<uint8_t> jobBusy{ 0 };
        std::atomic<int> filesDone{ 0 }, filesTotal{ 0 }; // of the running job
        std::atomic<int> newReference{ 0 };
        std::atomic<int> noticeCounter{ 0 };
        std::int64_t revision = 0; // timer only
    };
    IncomingMatchReference incomingMatchReference;
    std::unique_ptr<MatchReferenceJob> referenceJob;

    GlueComp glueComp;
    Crusher crusher;
    TapeStage tapeStage;
    MultibandComp multibandComp;
    TransStftEngine transStft;
    SoftLimiter transLimiter;
    bool transLimiterRan = false; // in the latest block that ran the chain: its look-ahead counts
    std::atomic<float> transLimiterMinGain{ 0.0f };
    GlueReverb glueReverb;
    AirRepair airRepair;

    // Every parameter the block reads outside the band processor, by name (the M/S, multiband,
    // resonance and AIR families included).
    BlockParameters blockParameters;
    AirFrames airFrames;

    KickDetector inputKickDetector;
    std::atomic<int> kickCounter{ 0 };
    VolMatchMeter volMatchMeter;
    LatencyCompensator latencyCompensator;
    Maximizer maximizer;
    VibeSpectralStage vibeSpectral;
    SweepEngine sweepEngine;
    MsBalance msBalance;
    NyComp nyComp;

    struct MatchBandGains
    {
        std::array<std::atomic<float>, 29> mainDb{};
        std::array<std::atomic<float>, 29> sideDb{};
        std::atomic<uint8_t> thirdOctave{ 0 };
    };
    MatchBandGains matchBandGains;
    std::uint64_t matchCurveHash = 0;

    std::atomic<int> resonanceLearnRevision{ 0 };
    juce::CriticalSection resonanceSpectraLock;

    struct ResonanceSpectra
    {
        std::vector<float> resSpectrumDb, resTrendDb, resSideTrendDb;
    };
    ResonanceSpectra resonanceSpectra;

    DeEsser deEsser;
    TiltVolumeStage tiltVolume;
    SubEnhancer subEnhancer;
    AutoGain autoGain;

    std::vector<VibePreset> vibePresets;
    juce::CriticalSection bandSnapshotLock;
    UiBandSnapshot uiBandSnapshot{};
    juce::CriticalSection vibeAmountsLock;
    std::vector<float> vibePresetAmounts;
    std::atomic<int> currentVibePreset{ 0 };
    std::atomic<bool> loadingState{ false };
    std::vector<AeqPreset> aeqPresets;
    juce::CriticalSection aeqPresetsLock;
    std::vector<std::array<float, aeqKnobCount>> aeqPresetKnobRows;
    std::atomic<int> currentAeqPreset{ 0 };
    std::array<std::atomic<float>, numGridBands> bandQ{};
    std::array<float, numGridBands> aeqBandQDelta{};

    struct DirectParamPointersA
    {
        BandParamPointers directEq{}, directFreqShift{}, directScTgt{}, directEqMid{}, directEqSide{};
    };
    DirectParamPointersA directParamPointersA;

    struct BprocScalarPointers
    {
        std::atomic<float>* scDetQ = nullptr;
        std::atomic<float>* scTgtQ = nullptr;
        std::atomic<float>* fillRelease = nullptr;
        std::atomic<float>* fillDrive = nullptr;
        std::atomic<float>* revTime = nullptr;
        std::atomic<float>* satXover = nullptr;
    };
    BprocScalarPointers bprocScalarPointers;
    float lastFillRelease = -1.0f;

    // What the band banks were last handed: handing them the same again changes nothing, so a
    // block whose targets and globals equal these skips the settings step. Forgotten whenever
    // the banks are prepared or cleared.
    struct AppliedBandSettings
    {
        bool valid = false;
        ResolvedBandTargets targets;
        BandProcessorGlobals globals;
    };
    AppliedBandSettings appliedBandSettings;

    struct AeqParamPointers
    {
        std::array<std::atomic<float>*, aeqKnobCount> shift{}, q{};
    };
    AeqParamPointers aeqParamPointers;

    struct DirectParamPointersB
    {
        BandParamPointers directComp{}, directHaas{}, directHaasL{}, directHaasR{}, directHaasPump{},
            directHaasPumpRel{};
    };
    DirectParamPointersB directParamPointersB;

    // A host may save from another thread while LEARN stores a snapshot.
    juce::CriticalSection learnSnapshotsLock;
    std::map<juce::String, LearnSnapshot> learnSnapshots;

    struct DirectParamPointersC
    {
        BandParamPointers directWide{}, directRev{}, directTran{}, directSat{}, directFill{}, directQ{};
    };
    DirectParamPointersC directParamPointersC;

    std::atomic<bool> surpriseMode{ false };
    juce::CriticalSection aeqSweepLock;

    AeqKnobSweeps aeqKnobSweeps;
    juce::Random surpriseRandom{ 1 };

    // The parameters the resolution and the band-processor settings read by ID besides the
    // listened ones, cached so the audio thread never looks an ID up.
    struct ResolutionParamPointers
    {
        std::atomic<float>* aeqPresetIndex = nullptr;
        std::atomic<float>* eqModel = nullptr;
        std::atomic<float>* bandShiftLow = nullptr;
        std::atomic<float>* bandShiftHigh = nullptr;
    };
    ResolutionParamPointers resolutionParamPointers;

    // Block-loop bookkeeping beyond the flags above.
    bool previousBlockBypassed = false;
    bool previousBlockMonitored = false;
    bool hasBeenPrepared = false;
    int preparedBlockSize = 512;
    int chunkOffsetSamples = 0; // where the running piece of a split host block starts

    // The listened parameters and the ones the listener writes, looked up once: reactions may
    // run on the audio thread, where a lookup by name would allocate.
    struct MacroParamPointers
    {
        std::atomic<float>* presetIndex = nullptr;
        std::atomic<float>* stackedMode = nullptr;
        std::atomic<float>* autoMode = nullptr;
        std::atomic<float>* vibeAmount = nullptr;
        std::atomic<float>* aeqPresetIndex = nullptr;
        std::array<std::atomic<float>*, aeqKnobCount> aeqKnob{};
        juce::RangedAudioParameter* vibeAmountParameter = nullptr;
        juce::RangedAudioParameter* autoModeParameter = nullptr;
        juce::RangedAudioParameter* postVolumeParameter = nullptr;
        std::array<juce::RangedAudioParameter*, aeqKnobCount> aeqKnobParameter{};
    };
    MacroParamPointers macroParamPointers;

    std::array<ReactingThread, 8> reactingThreads;
    std::atomic<std::uint32_t> restoreGeneration{ 0 };
    // The 0..1 value of each parameter (by index) that the latest restore gives it.
    std::unique_ptr<std::atomic<float>[]> restoredNormalised;
    int restoredNormalisedCount = 0;
    std::atomic<bool> autoModeOffPending{ false };

    // Writes made inside a host's own parameter change, which the framework hides from the
    // host; the next tick announces them once more.
    std::atomic<std::uint32_t> macroWritesToAnnounce{ 0 };

    // Handed to the host as its bypass switch, so that hosts show one.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // The last targets resolved and what they were made from: while no parameter, current
    // preset, preset memory or previewed band edit has moved since, a block plays the same
    // targets without reading the parameters again. Sized when prepared, unused before.
    struct ResolutionMemo
    {
        bool valid = false;
        bool sized = false;
        std::uint32_t parameterChanges = 0;
        int currentVibe = 0;
        int currentAeq = 0;
        std::vector<float> vibeAmounts;
        std::vector<std::array<float, aeqKnobCount>> aeqRows;
        std::vector<std::uint32_t> aeqRevisions;
        std::array<bool, aeqKnobCount> sweeping{};
        ResolvedBandTargets targets;
    };
    ResolutionMemo resolutionMemo;
    // Declared after the tree it listens to, so it is made after it and gone before it.
    ParameterChangeCounter parameterChanges{ apvts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlenwickAudioProcessor)
};
