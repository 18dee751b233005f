#include "tools/host/Validator.h"

#include "tools/host/ValidationBlobs.h"
#include "tools/host/ValidationRestore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

namespace OrvelHost
{

namespace
{
constexpr float silenceThreshold = 1.0e-6f; // -120 dBFS
constexpr double tailLimitSeconds = 30.0;
constexpr int failuresPerStep = 3, failuresInAll = 100;
constexpr float noisePeak = 0.25f;
// The automated runs play every kind a host sends in turn: noise at 0.5, a 997 Hz sine at 0.7,
// silence and impulses, each for an eighth of the run; replays held still play the same.
// The floor below which no replay is needed stays the quieter noise's peak, so a loud input
// never excuses a plug-in's gain.
constexpr float automatedNoisePeak = 0.5f, automatedSinePeak = 0.7f;
constexpr int automatedSegments = 8;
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

enum class Signal
{
    silence,
    noise,
    sine,
    impulses,
    hostile,
    automated // noise, sine, silence and impulses in turn
};

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::silence: return "silence";
        case Signal::noise: return "noise";
        case Signal::sine: return "sine";
        case Signal::impulses: return "impulses";
        case Signal::hostile: return "hostile input";
        case Signal::automated: return "noise, sine, silence and impulses";
    }
    return "?";
}

// One test signal played block after block; it keeps its phase from one block to the next.
class SignalSource
{
public:
    SignalSource (Signal kind, double sampleRate, juce::int64 seed, juce::int64 segmentSamples = 1)
        : signal (kind)
        , rate (sampleRate)
        , random (seed)
        , segment (juce::jmax ((juce::int64) 1, segmentSamples))
    {
    }

    void fill (juce::AudioBuffer<float>& block)
    {
        constexpr float sineGain = 0.5f;
        static const float hostileValues[] = { std::numeric_limits<float>::quiet_NaN(),
                                               std::numeric_limits<float>::infinity(),
                                               -std::numeric_limits<float>::infinity(),
                                               1.0e30f,
                                               -3.0e38f,
                                               1.0e-40f }; // a denormal in

        const int impulseSpacing = juce::jmax (1, (int) (rate * 0.1));
        for (int i = 0; i < block.getNumSamples(); ++i, ++position)
        {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                float v = 0.0f;
                switch (signal)
                {
                    case Signal::silence: break;
                    case Signal::noise: v = noisePeak * (2.0f * random.nextFloat() - 1.0f); break;
                    case Signal::sine:
                        v = sineGain
                            * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) position / rate);
                        break;
                    case Signal::impulses: v = position % impulseSpacing == 7 ? 1.0f : 0.0f; break;
                    case Signal::hostile:
                        v = position % 97 == (juce::int64) ch * 13
                                ? hostileValues[(size_t) (position / 97 + ch) % std::size (hostileValues)]
                                : noisePeak * (2.0f * random.nextFloat() - 1.0f);
                        break;
                    case Signal::automated:
                        switch ((position / segment) % 4)
                        {
                            case 0: v = automatedNoisePeak * (2.0f * random.nextFloat() - 1.0f); break;
                            case 1:
                                v = automatedSinePeak
                                    * (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) position
                                                        / rate);
                                break;
                            case 2: break;
                            default: v = position % impulseSpacing == 7 ? 1.0f : 0.0f; break;
                        }
                        break;
                }
                block.setSample (ch, i, v);
            }
        }
    }

private:
    Signal signal;
    double rate;
    juce::Random random;
    juce::int64 segment;
    juce::int64 position = 0;
};

int blocksCovering (int samples, int blockSize) { return juce::jmax (1, (samples + blockSize - 1) / blockSize); }

// One preparation: a rate, the announced maximum block and the block size actually sent.
struct Config
{
    double rate = 48000.0;
    int announced = 512;
    int sent = 512;
    bool mono = false;

    juce::String describe() const
    {
        auto text = juce::String (rate, 0) + " Hz, block " + juce::String (sent);
        if (sent != announced)
            text << " (announced " << announced << ")";
        return text + (mono ? ", mono" : ", stereo");
    }
};

// What happens while a signal plays.
struct Events
{
    bool automateEverything = false;  // each parameter once, at a random block and offset
    bool keepLoudestSettings = false; // for the comparison held still
    int settleBlocks = 0;             // the last blocks, where nothing changes: what the latency holds comes out
    bool stateMoments = false;        // now and then the state saved at a random block, restored at a later one
    bool bypassMoments = false;       // both bypasses switched at random blocks
    float enoughPeak = std::numeric_limits<float>::infinity(); // stop once the output's peak has passed it
};

// How much each level plays, counted in host blocks rather than seconds: what a run proves
// (automation crossing block offsets, state and bypass moments, hostile samples reaching the
// output) grows with the number of blocks, and at block size 1 every sample costs the
// plug-in's whole per-block work. So every signal plays at most samplesPerSignal samples, but
// at least minimumBlocks and at most maximumBlocks host blocks.
struct LevelPlan
{
    std::vector<Config> configs;
    int samplesPerSignal = 12288;
    int minimumBlocks = 4;
    int maximumBlocks = 256;
    int automatedSignals = 1; // noise, then sine: each automates every parameter once
    bool hostileInput = false;
    bool silenceDecay = false; // checked once per rate and layout, where the host sends 512-sample blocks
    bool damagedStates = false;
    int instances = 0;
    int seeds = 1;
};

LevelPlan planFor (int level)
{
    LevelPlan plan;
    // Blocks of 17 at every level: automation split at odd offsets lands where no power-of-two
    // block size puts it.
    const Config longBlocks{ 48000.0, 512, 1536, false }, oddBlocks{ 48000.0, 17, 17, false };
    if (level <= 1)
    {
        plan.configs = { { 48000.0, 512, 512, false }, oddBlocks, longBlocks };
        return plan;
    }

    if (level == 2)
    {
        plan.configs = { { 48000.0, 512, 512, false }, oddBlocks, { 44100.0, 64, 64, true }, { 48000.0, 1, 1, false },
                         { 44100.0, 512, 512, true },  longBlocks };
    }
    else
    {
        // Every rate and block size in stereo; mono where level 2 has it, or everywhere.
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (const int block : { 1, 17, 64, 512, 4096 })
            {
                plan.configs.push_back ({ rate, block, block, false });
                if (level >= 4 || (rate == 44100.0 && (block == 64 || block == 512)))
                    plan.configs.push_back ({ rate, block, block, true });
            }
            plan.configs.push_back ({ rate, 512, 1536, false });
        }
    }

    plan.automatedSignals = level >= 4 ? 2 : 1;
    plan.hostileInput = true;
    plan.silenceDecay = level >= 3;
    plan.damagedStates = level >= 3;
    plan.instances = level >= 4 ? 50 : (level == 3 ? 8 : 0);
    plan.samplesPerSignal = level >= 5 ? 32768 : (level == 4 ? 16384 : 12288);
    plan.maximumBlocks = level >= 5 ? 512 : (level == 4 ? 384 : 256);
    plan.seeds = level >= 5 ? 2 : 1;
    return plan;
}

class Validation
{
public:
    Validation (const SubjectFactory& factory, const ValidationSettings& s,
                const std::function<void (const juce::String&)>& logger)
        : makeSubject (factory)
        , settings (s)
        , log (logger)
        , random (s.seed)
    {
    }

    ValidationResult run()
    {
        const auto plan = planFor (settings.level);

        step ("unusable prepares");
        guarded ([this] { unusablePrepares(); });

        for (int seed = 0; seed < plan.seeds; ++seed)
        {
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

        return std::move (result);
    }

private:
    //==============================================================================
    void step (const juce::String& name)
    {
        setWhere (name);
        result.steps.add (name);
        if (log)
            log (name);
    }

    void fail (const juce::String& what)
    {
        if (failuresHere >= failuresPerStep || result.failures.size() >= failuresInAll)
            return;
        ++failuresHere;
        result.failures.add (where + ": " + what);
        if (log)
            log ("FAIL " + where + ": " + what);
    }

    void setWhere (const juce::String& text)
    {
        if (text != where)
        {
            failuresHere = 0;
            // Each phase goes to the log as it starts, so that a hang shows where it happened.
            if (log)
                log ("  " + text);
        }
        where = text;
    }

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

    std::unique_ptr<ValidationSubject> create()
    {
        auto subject = makeSubject();
        if (subject == nullptr)
            fail ("no instance could be created");
        return subject;
    }

    //==============================================================================
    // One host block: processed, counted and checked.
    void processChecked (ValidationSubject& s, juce::AudioBuffer<float>& block, double rate, int expectedLatency)
    {
        s.process (block);
        ++result.blocks;
        result.audioSeconds += block.getNumSamples() / rate;

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const float* data = block.getReadPointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const float v = data[i];
                if (!std::isfinite (v))
                {
                    fail ("non-finite output (" + juce::String (v) + ") in channel " + juce::String (ch));
                    return;
                }
                if (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min())
                {
                    fail ("denormal output in channel " + juce::String (ch));
                    return;
                }
            }
        }

        if (expectedLatency >= 0)
            if (const int now = s.latencySamples(); now != expectedLatency)
                fail ("the latency changed from " + juce::String (expectedLatency) + " to " + juce::String (now)
                      + " within one preparation");
    }

    // The largest output magnitude of a block, and the sample where it is.
    static float peakAndPlaceOf (const juce::AudioBuffer<float>& block, int& at)
    {
        float peak = 0.0f;
        at = 0;
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const float* data = block.getReadPointer (ch);
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (std::abs (data[i]) > peak)
                {
                    peak = std::abs (data[i]);
                    at = i;
                }
        }
        return peak;
    }

    // The largest output magnitude of a block.
    static float peakOf (const juce::AudioBuffer<float>& block)
    {
        int at = 0;
        return peakAndPlaceOf (block, at);
    }

    struct Automation
    {
        int block = 0, offset = 0;
        juce::AudioProcessorParameter* parameter = nullptr;
        float value = 0.0f;
    };

    std::vector<Automation> planAutomation (ValidationSubject& s, int numBlocks, int blockSize)
    {
        std::vector<Automation> plan;
        for (auto* p : s.parameters())
            plan.push_back ({ random.nextInt (numBlocks), random.nextInt (blockSize), p, random.nextFloat() });
        std::stable_sort (plan.begin(), plan.end(),
                          [] (const Automation& a, const Automation& b)
                          { return a.block != b.block ? a.block < b.block : a.offset < b.offset; });
        return plan;
    }

    void setBypassParameter (ValidationSubject& s, bool on)
    {
        if (auto* p = s.findParameter ("bypass"))
            s.setParameter (*p, on ? 1.0f : 0.0f);
    }

    // Plays a signal for a number of host blocks of the config's size; parameter changes split
    // a block at their offset, as a sample-accurate host does. Returns the output's peak.
    float play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
                int expectedLatency)
    {
        return play (s, signal, c, numBlocks, events, expectedLatency, random.nextInt64());
    }

    float play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
                int expectedLatency, juce::int64 signalSeed)
    {
        setWhere (c.describe() + ", " + nameOf (signal));
        SignalSource source (signal, c.rate, signalSeed, (juce::int64) numBlocks * c.sent / automatedSegments);
        float peak = 0.0f;
        loudestSettings = {};

        // The run's peak sample left the plug-in at one moment and entered it a latency before:
        // settings in force from a look-back before its entry to its exit are kept for the
        // comparison held still. Saving the state costs as much as processing a few thousand
        // samples, so a change saves it only where the last save is an eighth of the span old:
        // the span holds about as many as are compared. A new peak past what the input alone
        // passes saves the settings it left under, when they are not saved yet. Those older than
        // the span are dropped as they pass.
        const bool tracking = events.keepLoudestSettings;
        const juce::int64 latencySpan =
            juce::jmax (0, expectedLatency) + (juce::int64) std::ceil (settingsLookBackSeconds * c.rate);
        const juce::int64 saveSpacing =
            juce::jmax ((juce::int64) 1, latencySpan / (juce::int64) comparedMomentsAlongThePeak);
        // From the sample on; shared, so keeping the ones along a new peak copies no state.
        std::deque<std::pair<juce::int64, std::shared_ptr<const juce::MemoryBlock>>> history;
        juce::int64 done = 0, savedAt = std::numeric_limits<juce::int64>::min() / 2;
        bool changed = tracking;
        const auto saveSettings = [&]
        {
            history.emplace_back (done, std::make_shared<const juce::MemoryBlock> (s.saveState()));
            changed = false;
            savedAt = done;
        };
        const auto processPiece = [&] (juce::AudioBuffer<float>& piece)
        {
            if (changed && done - savedAt >= saveSpacing)
                saveSettings();
            processChecked (s, piece, c.rate, expectedLatency);
            int at = 0;
            const float piecePeak = peakAndPlaceOf (piece, at);
            if (tracking && piecePeak > peak)
            {
                if (changed && !(piecePeak <= automationPeakMargin * noisePeak))
                    saveSettings();
                // The settings in force over the span: the one at its start and each saved after
                // it up to the peak, thinned evenly to a few (the first and last always kept).
                const juce::int64 exit = done + at, start = exit - latencySpan;
                size_t first = 0, last = 0;
                for (size_t k = 0; k < history.size() && history[k].first <= exit; ++k)
                {
                    last = k;
                    if (history[k].first <= start)
                        first = k;
                }
                loudestSettings.alongThePeak.clear();
                const size_t count = last - first + 1, kept = std::min (count, comparedMomentsAlongThePeak);
                for (size_t j = 0; j < kept; ++j)
                    loudestSettings.alongThePeak.push_back (
                        history[first + (kept > 1 ? j * (count - 1) / (kept - 1) : 0)].second);
            }
            peak = std::max (peak, piecePeak);
            done += piece.getNumSamples();
            while (history.size() > 1 && history[1].first <= done - latencySpan)
                history.pop_front();
        };
        const int channels = c.mono ? 1 : 2;
        juce::AudioBuffer<float> block (channels, c.sent);

        std::vector<Automation> automation;
        const int changingBlocks = juce::jmax (1, numBlocks - events.settleBlocks);
        if (events.automateEverything)
            automation = planAutomation (s, changingBlocks, c.sent);
        auto next = automation.begin();

        // Each state moment has a stretch of the run of its own: saved somewhere in it, restored
        // at the same block or later within it.
        std::array<int, stateMomentsPerRun> saveAt, restoreAt;
        saveAt.fill (-1);
        restoreAt.fill (-1);
        if (events.stateMoments)
            for (int m = 0; m < stateMomentsPerRun; ++m)
            {
                const int from = changingBlocks * m / stateMomentsPerRun;
                const int length = juce::jmax (1, changingBlocks * (m + 1) / stateMomentsPerRun - from);
                saveAt[(size_t) m] = from + random.nextInt (length);
                restoreAt[(size_t) m] = saveAt[(size_t) m] + random.nextInt (from + length - saveAt[(size_t) m]);
            }
        juce::MemoryBlock saved;

        const int hostBypassAt = events.bypassMoments ? random.nextInt (changingBlocks) : -1;
        const int pluginBypassAt = events.bypassMoments ? random.nextInt (changingBlocks) : -1;
        const int bypassLength = juce::jmax (1, changingBlocks / 4);

        for (int b = 0; b < numBlocks; ++b)
        {
            source.fill (block);

            const bool restoring = std::find (restoreAt.begin(), restoreAt.end(), b) != restoreAt.end();
            if (std::find (saveAt.begin(), saveAt.end(), b) != saveAt.end())
                saved = s.saveState();
            if (restoring)
                s.restoreState (saved);
            if (restoring || b == pluginBypassAt || b == pluginBypassAt + bypassLength)
                changed = tracking;
            if (b == hostBypassAt || b == hostBypassAt + bypassLength)
                s.setHostBypass (b == hostBypassAt);
            if (b == pluginBypassAt || b == pluginBypassAt + bypassLength)
                setBypassParameter (s, b == pluginBypassAt);

            int start = 0;
            while (next != automation.end() && next->block == b)
            {
                const int offset = next->offset;
                if (offset > start)
                {
                    juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), channels, start, offset - start);
                    processPiece (piece);
                    start = offset;
                }
                for (; next != automation.end() && next->block == b && next->offset == offset; ++next)
                    s.setParameter (*next->parameter, next->value);
                changed = tracking;
            }
            juce::AudioBuffer<float> rest (block.getArrayOfWritePointers(), channels, start, c.sent - start);
            processPiece (rest);
            if (peak > events.enoughPeak)
                break;
        }

        if (events.bypassMoments)
        {
            s.setHostBypass (false);
            setBypassParameter (s, false);
        }
        return peak;
    }

    // The same signal with settings the automated run had along its peak's way, and with its
    // final settings, each held still on a second instance prepared the same way: the automated
    // run's peak may not pass the loudest of them by more than the margin. The replays stop as
    // soon as one has reached what the margin needs (an automated peak within the margin of the
    // input's own needs none), so the verdict is the one all of them played to the end would give.
    void expectAutomationBounded (ValidationSubject& automated, ValidationSubject& reference, const Config& c,
                                  int numBlocks, juce::int64 signalSeed, float automatedPeak)
    {
        const auto phase = c.describe() + ", automation against its settings held still";
        const auto bounded = [automatedPeak] (float held) { return automatedPeak <= automationPeakMargin * held; };
        Events replay;
        replay.enoughPeak = automatedPeak / automationPeakMargin; // exact: the margin is a power of two
        const auto heldPeak = [&] (const juce::MemoryBlock& state)
        {
            reference.release();
            if (!reference.setLayout (c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
                return 0.0f;
            reference.prepare (c.rate, c.announced);
            reference.restoreState (state);
            const float peak = play (reference, Signal::automated, c, numBlocks, replay, -1, signalSeed);
            reference.release();
            return peak;
        };

        // The settings nearest the peak first: the likeliest to have sounded loudest.
        const auto alongThePeak = loudestSettings.alongThePeak; // each play below starts a new record
        const auto finalSettings = automated.saveState();
        std::vector<const juce::MemoryBlock*> toCompare;
        for (auto it = alongThePeak.rbegin(); it != alongThePeak.rend(); ++it)
            toCompare.push_back (it->get());
        toCompare.push_back (&finalSettings);

        float heldFinal = 0.0f, heldAlong = 0.0f;
        std::vector<const juce::MemoryBlock*> compared;
        for (const auto* settingsThere : toCompare)
        {
            if (bounded (std::max ({ heldFinal, heldAlong, noisePeak })))
                break;
            const auto same = [settingsThere] (const juce::MemoryBlock* done) { return *done == *settingsThere; };
            if (std::any_of (compared.begin(), compared.end(), same))
                continue;
            auto& held = settingsThere == &finalSettings ? heldFinal : heldAlong;
            held = std::max (held, heldPeak (*settingsThere));
            compared.push_back (settingsThere);
        }

        setWhere (phase);
        const float held = std::max ({ heldFinal, heldAlong, noisePeak });
        const float bound = automationPeakMargin * held;
        if (log)
            log ("    peak " + juce::String (automatedPeak) + " under automation, x"
                 + juce::String (automatedPeak / held, 2) + " of the loudest of the input and "
                 + juce::String ((int) compared.size()) + " settings held still (played until the margin was met)");
        if (!bounded (held))
            fail ("peak " + juce::String (automatedPeak) + " under automation; held still, " + juce::String (heldFinal)
                  + " with its final settings, " + juce::String (heldAlong) + " at most with "
                  + juce::String ((int) compared.size() - 1) + " of those in force along its peak's way (bound "
                  + juce::String (bound) + ")");
    }

    void holdParameters (ValidationSubject& s, const std::map<juce::String, float>& values)
    {
        for (const auto& [id, value] : values)
        {
            if (auto* p = s.findParameter (id))
                s.setParameter (*p, value);
            else
                fail ("no parameter " + id + " to hold");
        }
    }

    // Right after a prepare nothing may sound for silence in: a stage that replays what it
    // held before the preparation would, once its audio has come through the latency.
    void expectSilenceAfterPrepare (ValidationSubject& s, const Config& c, int latency, int numBlocks)
    {
        setWhere (c.describe() + ", silence after prepare");
        const int channels = c.mono ? 1 : 2;
        juce::AudioBuffer<float> block (channels, c.sent);
        for (int b = 0, done = 0; b < numBlocks; ++b, done += c.sent)
        {
            block.clear();
            processChecked (s, block, c.rate, latency);
            if (const float peak = peakOf (block); peak > silenceThreshold)
            {
                fail ("sound (peak " + juce::String (peak) + ") at output sample " + juce::String (done)
                      + " for silence in");
                return;
            }
        }
    }

    // Silence in must become silence out once the tails have decayed.
    void expectSilenceDecays (ValidationSubject& s, const Config& c, int latency)
    {
        setWhere (c.describe() + ", silence decaying");
        const int channels = c.mono ? 1 : 2;
        juce::AudioBuffer<float> block (channels, c.sent);
        const auto limit = (juce::int64) (tailLimitSeconds * c.rate);
        const auto quietRunNeeded = (juce::int64) juce::jmax ((double) latency + c.sent, 0.5 * c.rate);

        juce::int64 done = 0, quietRun = 0;
        float lastSoundingPeak = 0.0f;
        while (quietRun < quietRunNeeded)
        {
            if (done > limit)
            {
                fail ("still sounding (peak " + juce::String (lastSoundingPeak) + ") after "
                      + juce::String (tailLimitSeconds, 0) + " s of silence in");
                return;
            }
            block.clear();
            processChecked (s, block, c.rate, latency);
            done += c.sent;
            if (const float peak = peakOf (block); peak > silenceThreshold)
            {
                lastSoundingPeak = peak;
                quietRun = 0;
            }
            else
            {
                quietRun += c.sent;
            }
        }
    }

    //==============================================================================
    void unusablePrepares()
    {
        auto s = create();
        if (s == nullptr)
            return;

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
            guarded (
                [&, r = rate, n = size]
                {
                    s->prepare (r, n);
                    SignalSource (Signal::noise, 48000.0, 1).fill (block);
                    processChecked (*s, block, 48000.0, -1);
                    s->release();
                });
        }

        // Then a usable prepare works as on a fresh instance.
        const Config c;
        s->prepare (c.rate, c.announced);
        const int latency = s->latencySamples();
        if (latency < 0)
            fail ("negative latency " + juce::String (latency));
        expectSilenceAfterPrepare (*s, c, latency, blocksCovering (latency + 2 * c.sent, c.sent));
        play (*s, Signal::noise, c, 8, {}, latency);
        s->release();
    }

    void playEveryConfig (const LevelPlan& plan)
    {
        auto s = create();
        if (s == nullptr)
            return;
        auto reference = create();
        if (reference == nullptr)
            return;

        setWhere ("fresh instance");
        expectRoundTrip (*s);
        setWhere ("fresh instance, a restore over in-between values");
        expectExactRestore (*s, settings.seed, {}, [this] (const juce::String& what) { fail (what); });

        for (const auto& c : plan.configs)
        {
            s->release();
            setWhere (c.describe() + ", layout");
            if (!s->setLayout (c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
            {
                fail ("the layout is refused");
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
            expectSilenceAfterPrepare (*s, c, latency,
                                       blocksFor (juce::jmin (latency + 2 * c.sent, 4 * latency + 4096)));

            Events noiseEvents, sineEvents;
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
            play (*s, Signal::silence, c, blocksFor (juce::jmax (plan.samplesPerSignal, latency + c.sent)), {},
                  latency);

            // A tail lasts as long whatever the block size: one block size per rate proves it.
            if (plan.silenceDecay && c.sent == 512 && c.announced == 512)
            {
                holdParameters (*s, settings.quietParameters);
                holdParameters (*s, settings.shortTailParameters);
                expectSilenceDecays (*s, c, latency);
            }
        }

        setWhere ("after every preparation");
        expectRoundTrip (*s);
        setWhere ("after every preparation, a restore over in-between values");
        const auto& last = plan.configs.back();
        const auto playSilence = [&s, &last]
        {
            juce::AudioBuffer<float> block (last.mono ? 1 : 2, last.sent);
            block.clear();
            s->process (block);
        };
        expectExactRestore (*s, settings.seed + 1, playSilence, [this] (const juce::String& what) { fail (what); });
        s->release();
    }

    // Saved, restored into a new instance and saved again: the same bytes.
    void expectRoundTrip (ValidationSubject& s)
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
            size_t at = 0;
            while (at < first.getSize() && at < second.getSize() && first[at] == second[at])
                ++at;
            const auto excerpt = [at] (const juce::MemoryBlock& blob)
            {
                const auto from = at > 60 ? at - 60 : 0;
                return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + from,
                                               (int) (juce::jmin (blob.getSize(), at + 60) - from));
            };
            fail ("a state restored into a new instance saves differently (" + juce::String (first.getSize()) + " and "
                  + juce::String (second.getSize()) + " bytes, first difference at byte " + juce::String ((int) at)
                  + ": \"" + excerpt (first) + "\" became \"" + excerpt (second) + "\")");
        }
    }

    void damagedStates()
    {
        auto s = create();
        if (s == nullptr)
            return;

        const Config c;
        s->prepare (c.rate, c.announced);
        const int latency = s->latencySamples();
        const auto valid = s->saveState();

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

    void manyInstances (int count)
    {
        std::vector<std::unique_ptr<ValidationSubject>> all;
        for (int i = 0; i < count; ++i)
            if (auto s = create())
                all.push_back (std::move (s));

        const Config c;
        for (auto& s : all)
            s->prepare (c.rate, c.announced);
        for (size_t i = 0; i < all.size(); ++i)
        {
            setWhere ("instance " + juce::String ((int) i + 1) + " of " + juce::String (count));
            play (*all[i], i % 2 == 0 ? Signal::noise : Signal::sine, c, 4, {}, all[i]->latencySamples());
        }
        for (auto& s : all)
            s->release();
        all.clear();
    }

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
} // namespace

ValidationResult validate (const SubjectFactory& makeSubject, const ValidationSettings& settings,
                           const std::function<void (const juce::String&)>& log)
{
    auto checked = settings;
    checked.level = juce::jlimit (ValidationSettings::minimumLevel, ValidationSettings::maximumLevel, settings.level);
    return Validation (makeSubject, checked, log).run();
}

} // namespace OrvelHost
