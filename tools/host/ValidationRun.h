#pragma once

#include "tools/host/ValidationPlan.h"
#include "tools/host/ValidationSignals.h"
#include "tools/host/Validator.h"

#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace OrvelHost::validation
{

constexpr float silenceThreshold = 1.0e-6f; // -120 dBFS
constexpr double tailLimitSeconds = 30.0;
constexpr int failuresPerStep = 3, failuresInAll = 100;
constexpr int stateMomentsPerRun = 3; // states saved and restored now and then while it plays

// The automated run is compared with its final settings and with settings in force along its
// peak sample's way through the plug-in, each held still: from a little before the sample
// entered (stages glide and crossfade into new settings over up to some 20 ms, so what was in
// force just before still sounds) to when it left, a latency later (each stage works on the
// sample at its own point between the two). The margin leaves room for what those do not show:
// auto gain follows the loudness over 0.7 s, so a boost arriving after a cut plays up to 18 dB
// (x8) louder than held still, and a run mixes settings between the moments compared: audio a
// stage processed under the old settings meets the later stages' new ones on its way through
// the latency (at 192 kHz a restored state that turns band EQ boosts into cuts and the
// maximizer off at once lets the boosted audio already past the EQ out unlimited, x8 to x15
// above every setting held still). x16 (+24 dB) covers both; at every level the worst run
// measured stays below it. A stage that rings when its settings change every few samples goes
// tens of dB past it.
constexpr float automationPeakMargin = 16.0f;
constexpr double settingsLookBackSeconds = 0.05;
constexpr size_t comparedMomentsAlongThePeak = 8;

// The stage flip check: one stage alone (ValidationStages.cpp), its settings flipped between two
// random neighbours every 17 samples (automation at that pace in a strict host's blocks), may
// peak at most twice as high as the louder of the two held still. A stage whose filters keep
// their state while the design jumps, or whose crossfade lets out what it held back, goes far
// past that; a stage that follows its settings smoothly stays at the louder side. Below the
// floor (-26 dBFS) for both sides, nothing that quiet counts as the fault.
constexpr int stageFlipBlock = 17;
constexpr float stageFlipMargin = 2.0f, stageFlipFloor = 0.05f;
// Parameters drawn again for the neighbour: at most this many.
constexpr int stageFlipChangesAtMost = 3;

// One validation run: its steps and their checks (Validator.cpp), and the playing of signals and
// the checks on the audio (ValidationPlay.cpp).
class Validation
{
public:
    Validation (const SubjectFactory& factory, const ValidationSettings& s,
                const std::function<void (const juce::String&)>& logger);

    ValidationResult run();

private:
    //==============================================================================
    // Where the run is and what it found.
    void step (const juce::String& name);
    void fail (const juce::String& what);
    void setWhere (const juce::String& text);

    // A fault of the plug-in that escapes as an exception is a failure, never the end of the run.
    template <typename Body>
    void guarded (Body&& body)
    {
        try
        {
            body();
        }
        catch (const std::exception& e)
        {
            fail (juce::String ("exception: ") + e.what());
        }
        catch (...)
        {
            fail ("unknown exception");
        }
    }

    std::unique_ptr<ValidationSubject> create();

    //==============================================================================
    // Playing signals and checking what comes out.
    // One host block: processed, counted and checked.
    void processChecked (ValidationSubject& s, juce::AudioBuffer<float>& block, double rate, int expectedLatency);

    // The largest output magnitude of a block, and the sample where it is.
    static float peakAndPlaceOf (const juce::AudioBuffer<float>& block, int& at);

    // The largest output magnitude of a block.
    static float peakOf (const juce::AudioBuffer<float>& block);

    struct Automation
    {
        int block = 0, offset = 0;
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f;
    };

    std::vector<Automation> planAutomation (ValidationSubject& s, int numBlocks, int blockSize);
    void setBypassParameter (ValidationSubject& s, bool on);

    // Plays a signal for a number of host blocks of the config's size; parameter changes split
    // a block at their offset, as a sample-accurate host does. Returns the output's peak.
    float play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
                int expectedLatency);
    float play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
                int expectedLatency, juce::int64 signalSeed);

    // The same signal with settings the automated run had along its peak's way, and with its
    // final settings, each held still on a second instance prepared the same way: the automated
    // run's peak may not pass the loudest of them by more than the margin. The replays stop as
    // soon as one has reached what the margin needs (an automated peak within the margin of the
    // input's own needs none), so the verdict is the one all of them played to the end would give.
    void expectAutomationBounded (ValidationSubject& automated, ValidationSubject& reference, const Config& c,
                                  int numBlocks, juce::int64 signalSeed, float automatedPeak);

    void holdParameters (ValidationSubject& s, const std::map<juce::String, float>& values);

    // Right after a prepare nothing may sound for silence in: a stage that replays what it
    // held before the preparation would, once its audio has come through the latency.
    void expectSilenceAfterPrepare (ValidationSubject& s, const Config& c, int latency, int numBlocks);

    // Silence in must become silence out once the tails have decayed.
    void expectSilenceDecays (ValidationSubject& s, const Config& c, int latency);

    //==============================================================================
    // The steps of a run.
    void unusablePrepares();
    void playEveryConfig (const LevelPlan& plan);

    // Saved, restored into a new instance and saved again: the same bytes.
    void expectRoundTrip (ValidationSubject& s);
    void damagedStates();
    void manyInstances (int count);

    //==============================================================================
    // The stage flip check (ValidationStageFlips.cpp).
    using ParameterValues = std::map<juce::AudioProcessorParameter*, float>;

    void stageFlips (const LevelPlan& plan);

    // One stage's settings as parameters of the subject, or false (a failure named) where the
    // subject lacks one of them.
    bool findStageParameters (ValidationSubject& s, const IsolatedStage& stage, ParameterValues& on,
                              std::vector<juce::AudioProcessorParameter*>& drawn,
                              std::vector<juce::AudioProcessorParameter*>& excepted);

    // Plays the stage flip signal from a fresh preparation with the first settings (every other
    // parameter on its default), flipping to the second and back every stageFlipBlock samples
    // where there are second settings, then the latency and a little more in silence. Returns the
    // output's peak.
    float playStageSettings (ValidationSubject& s, const Config& c, const ParameterValues& first,
                             const ParameterValues* second, juce::int64 signalSeed);

    // Sets every parameter of the settings, and every other one set before back to its default.
    void applySettings (ValidationSubject& s, const ParameterValues& values);
    ParameterValues settingsApplied;

    const SubjectFactory& makeSubject;
    const ValidationSettings& settings;
    std::function<void (const juce::String&)> log;
    juce::Random random;
    ValidationResult result;
    struct LoudestSettings
    {
        std::vector<std::shared_ptr<const juce::MemoryBlock>> alongThePeak;
    } loudestSettings; // of the last automated run
    juce::String where;
    int failuresHere = 0;
};

} // namespace OrvelHost::validation
