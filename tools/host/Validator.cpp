/*
 * Runs the plug-in validation as a fixed sequence of phases, each opened by step and sized by the
 * plan for the level. Phases make their own instances through create, play signals through them
 * and report through fail. fail prefixes each message with the current place set by step or
 * setWhere, and caps how many failures one place and the whole run may add. Everything accumulates
 * in the result member, which run moves out at the end, so one Validation object serves one run.
 * validate clamps the level and drives all of this.
 */
#include "tools/host/Validator.h"

#include "tools/host/ValidationBlobs.h"
#include "tools/host/ValidationRestore.h"
#include "tools/host/ValidationRun.h"

#include <limits>

namespace OrvelHost
{
namespace validation
{

// random starts from the settings' seed; run reseeds it before each instance pass.
Validation::Validation (const SubjectFactory& factory, const ValidationSettings& s,
                        const std::function<void (const juce::String&)>& logger)
    : makeSubject (factory)
    , settings (s)
    , log (logger)
    , random (s.seed)
{
}

ValidationResult Validation::run()
{
    const auto plan = planFor (settings.level);

    step ("unusable prepares");
    guarded ([this] { unusablePrepares(); });

    step ("each stage alone, its settings flipped every " + juce::String (stageFlipBlock) + " samples");
    guarded ([this, &plan] { stageFlips (plan); });

    for (int seed = 0; seed < plan.seeds; ++seed)
    {
        // Each pass reseeds from settings.seed + seed, so pass 2 draws the same numbers whatever
        // the earlier phases drew.
        random.setSeed (settings.seed + seed);
        step ("instance " + juce::String (seed + 1) + " through every preparation");
        guarded ([this, &plan] { playEveryConfig (plan); });
    }

    if (plan.damagedStates)
    {
        step ("damaged and hostile states");
        guarded ([this] { damagedStates(); });
    }

    if (plan.instances > 0)
    {
        step (juce::String (plan.instances) + " instances at once");
        guarded ([this, &plan] { manyInstances (plan.instances); });
    }

    // Moving result out leaves the member moved-from: the object serves a single run.
    return std::move (result);
}

void Validation::step (const juce::String& name)
{
    // step goes through setWhere, so a new step name also resets the per-place failure count.
    setWhere (name);
    result.steps.add (name);
    if (log)
        log (name);
}

void Validation::fail (const juce::String& what)
{
    // Failures past failuresPerStep for the current place, or past failuresInAll overall, are
    // dropped silently: they are neither counted nor logged.
    if (failuresHere >= failuresPerStep || result.failures.size() >= failuresInAll)
        return;
    ++failuresHere;
    result.failures.add (where + ": " + what);
    if (log)
        log ("FAIL " + where + ": " + what);
}

void Validation::setWhere (const juce::String& text)
{
    // Only a change of place resets the count and logs. Repeating the same text keeps counting
    // toward the same cap.
    if (text != where)
    {
        failuresHere = 0;
        // Each phase goes to the log as it starts, so that a hang shows where it happened.
        if (log)
            log ("  " + text);
    }
    where = text;
}

std::unique_ptr<ValidationSubject> Validation::create()
{
    auto subject = makeSubject();
    // A null instance is recorded as a failure and still handed back; each caller stops, or skips
    // that instance, on null.
    if (subject == nullptr)
        fail ("no instance could be created");
    return subject;
}

void Validation::unusablePrepares()
{
    auto s = create();
    if (s == nullptr)
        return;

    // Each pair is a sample rate and a block size no usable prepare has: zero, negative, NaN,
    // infinite and extreme rates, then a zero and a negative block size.
    const std::pair<double, int> prepares[] = {
        { 0.0, 512 },
        { -44100.0, 512 },
        { std::numeric_limits<double>::quiet_NaN(), 512 },
        { std::numeric_limits<double>::infinity(), 512 },
        { 1.0, 512 },
        { 1.0e9, 512 },
        { 48000.0, 0 },
        { 48000.0, -64 },
    };

    juce::AudioBuffer<float> block (2, 64);
    for (const auto& [rate, size] : prepares)
    {
        setWhere ("prepare at " + juce::String (rate) + " Hz, block " + juce::String (size));
        // rate and size are copied into r and n because lambdas cannot capture structured bindings
        // before C++20.
        guarded (
            [&, r = rate, n = size]
            {
                s->prepare (r, n);
                // The noise is generated for 48 kHz whatever rate was announced, so every bad
                // prepare gets the same kind of block.
                SignalSource (Signal::noise, 48000.0, 1).fill (block);
                processChecked (*s, block, 48000.0, -1);
                s->release();
            });
    }

    // Then a usable prepare works as on a fresh instance.
    const Config c;
    // After all the bad prepares, the same instance must act as a new one: non-negative latency,
    // silence first, then eight noise blocks.
    s->prepare (c.rate, c.announced);
    const int latency = s->latencySamples();
    if (latency < 0)
        fail ("negative latency " + juce::String (latency));
    expectSilenceAfterPrepare (*s, c, latency, blocksCovering (latency + 2 * c.sent, c.sent));
    play (*s, Signal::noise, c, 8, {}, latency);
    s->release();
}

void Validation::playEveryConfig (const LevelPlan& plan)
{
    auto s = create();
    if (s == nullptr)
        return;
    // A second instance, passed with the played one to expectAutomationBounded.
    auto reference = create();
    if (reference == nullptr)
        return;

    setWhere ("fresh instance");
    expectRoundTrip (*s);
    setWhere ("fresh instance, a restore over in-between values");
    expectExactRestore (*s, settings.seed, {}, [this] (const juce::String& what) { fail (what); });

    for (const auto& c : plan.configs)
    {
        // Released first because setLayout is only allowed while released; each config then
        // prepares afresh.
        s->release();
        setWhere (c.describe() + ", layout");
        if (!s->setLayout (c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
        {
            fail ("the layout is refused");
            // A refused layout skips the config entirely: nothing is prepared or played for it.
            continue;
        }

        s->prepare (c.rate, c.announced);
        const int latency = s->latencySamples();
        if (latency < 0)
            fail ("negative latency " + juce::String (latency));

        // The small blocks play at most maximumBlocks blocks in each phase: what the
        // latency hides there is seen at the larger block sizes of the same rate.
        const auto blocksFor = [&plan, &c] (int samples)
        { return juce::jlimit (plan.minimumBlocks, plan.maximumBlocks, blocksCovering (samples, c.sent)); };

        holdParameters (*s, settings.quietParameters);
        // The window is latency plus two blocks, capped at four latencies plus 4096. Latency 1000
        // with 512-sample blocks gives min (2024, 8096) = 2024 samples; latency 0 with 4096-sample
        // blocks gives min (8192, 4096) = 4096. blocksFor then clamps the block count to the
        // plan's limits.
        expectSilenceAfterPrepare (*s, c, latency, blocksFor (juce::jmin (latency + 2 * c.sent, 4 * latency + 4096)));

        Events noiseEvents, sineEvents;
        // Noise carries automation, state moments and bypass moments from automatedSignals 1 up.
        // The sine always toggles bypass, and is automated only from 2 up.
        noiseEvents.automateEverything = noiseEvents.stateMoments = noiseEvents.bypassMoments =
            plan.automatedSignals >= 1;
        sineEvents.bypassMoments = true;
        sineEvents.automateEverything = plan.automatedSignals >= 2;

        const int blocks = blocksFor (plan.samplesPerSignal);
        // The automated noise plays on until its last change has come through the latency.
        if (noiseEvents.automateEverything)
        {
            noiseEvents.keepLoudestSettings = true;
            noiseEvents.settleBlocks = blocksCovering (latency + c.sent, c.sent);
        }
        const int noiseBlocks = blocks + noiseEvents.settleBlocks;
        // The seed is drawn once and given to both play and expectAutomationBounded, so the bound
        // check sees the same automation.
        const auto noiseSeed = random.nextInt64();
        const float automatedPeak = play (*s, noiseEvents.automateEverything ? Signal::automated : Signal::noise, c,
                                          noiseBlocks, noiseEvents, latency, noiseSeed);
        if (noiseEvents.keepLoudestSettings)
            expectAutomationBounded (*s, *reference, c, noiseBlocks, noiseSeed, automatedPeak);
        play (*s, Signal::sine, c, blocks, sineEvents, latency);
        play (*s, Signal::impulses, c, blocks, {}, latency);
        if (plan.hostileInput)
            play (*s, Signal::hostile, c, blocks, {}, latency);
        // Long enough for what the signals before it left in the latency to come out.
        play (*s, Signal::silence, c, blocksFor (juce::jmax (plan.samplesPerSignal, latency + c.sent)), {}, latency);

        // A tail lasts as long whatever the block size: one block size per rate proves it.
        if (plan.silenceDecay && c.sent == 512 && c.announced == 512)
        {
            // Held again here because the automated noise played since the last hold may have
            // moved these parameters.
            holdParameters (*s, settings.quietParameters);
            holdParameters (*s, settings.shortTailParameters);
            expectSilenceDecays (*s, c, latency);
        }
    }

    setWhere ("after every preparation");
    expectRoundTrip (*s);
    setWhere ("after every preparation, a restore over in-between values");
    // plan.configs must not be empty: back() on an empty vector is undefined.
    const auto& last = plan.configs.back();
    // s is still prepared with the last config, so the silent block played between restores uses
    // that config's channel count and block size.
    const auto playSilence = [&s, &last]
    {
        juce::AudioBuffer<float> block (last.mono ? 1 : 2, last.sent);
        block.clear();
        s->process (block);
    };
    // Seed + 1 gives this restore different in-between values from the fresh-instance one.
    expectExactRestore (*s, settings.seed + 1, playSilence, [this] (const juce::String& what) { fail (what); });
    s->release();
}

void Validation::expectRoundTrip (ValidationSubject& s)
{
    const auto first = s.saveState();
    if (first.isEmpty())
    {
        fail ("the state is empty");
        return;
    }

    auto other = create();
    if (other == nullptr)
        return;
    other->restoreState (first);
    const auto second = other->saveState();
    if (first != second)
    {
        // Finds the first differing byte. If one blob is a prefix of the other, at stops at the
        // shorter size.
        size_t at = 0;
        while (at < first.getSize() && at < second.getSize() && first[at] == second[at])
            ++at;
        const auto excerpt = [at] (const juce::MemoryBlock& blob)
        {
            // Shows up to 60 bytes either side of the difference, cut at the blob's end: at 100
            // shows bytes 40 to 159, and at 30 starts from byte 0.
            const auto from = at > 60 ? at - 60 : 0;
            return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + from,
                                           (int) (juce::jmin (blob.getSize(), at + 60) - from));
        };
        fail ("a state restored into a new instance saves differently (" + juce::String (first.getSize()) + " and "
              + juce::String (second.getSize()) + " bytes, first difference at byte " + juce::String ((int) at) + ": \""
              + excerpt (first) + "\" became \"" + excerpt (second) + "\")");
    }
}

void Validation::damagedStates()
{
    auto s = create();
    if (s == nullptr)
        return;

    const Config c;
    s->prepare (c.rate, c.announced);
    const int latency = s->latencySamples();
    const auto valid = s->saveState();

    // Every blob derives from this instance's valid state, with a seed from the shared generator.
    // Each is restored into the same prepared instance, which must then play eight noise blocks.
    for (const auto& blob : makeDamagedStates (valid, random.nextInt64()))
    {
        setWhere ("state " + blob.label);
        s->restoreState (blob.data);
        play (*s, Signal::noise, c, 8, {}, latency);
    }

    // The instance still saves a state that a new instance takes as it is.
    setWhere ("after damaged states");
    expectRoundTrip (*s);
}

void Validation::manyInstances (int count)
{
    std::vector<std::unique_ptr<ValidationSubject>> all;
    for (int i = 0; i < count; ++i)
        if (auto s = create())
            all.push_back (std::move (s));

    const Config c;
    // Every instance is prepared before any plays, so all stay prepared together while each one
    // plays.
    for (auto& s : all)
        s->prepare (c.rate, c.announced);
    for (size_t i = 0; i < all.size(); ++i)
    {
        setWhere ("instance " + juce::String ((int) i + 1) + " of " + juce::String (count));
        // Even indices play noise and odd ones a sine, four blocks each.
        play (*all[i], i % 2 == 0 ? Signal::noise : Signal::sine, c, 4, {}, all[i]->latencySamples());
    }
    for (auto& s : all)
        s->release();
    // Destroys the instances, each already released.
    all.clear();
}

} // namespace validation

ValidationResult validate (const SubjectFactory& makeSubject, const ValidationSettings& settings,
                           const std::function<void (const juce::String&)>& log)
{
    // The level is clamped to 1..5 on a copy, leaving the caller's settings as given: level 9 runs
    // as 5, and level 0 as 1.
    auto checked = settings;
    checked.level = juce::jlimit (ValidationSettings::minimumLevel, ValidationSettings::maximumLevel, settings.level);
    return validation::Validation (makeSubject, checked, log).run();
}

} // namespace OrvelHost
