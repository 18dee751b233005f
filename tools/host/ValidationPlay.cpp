/*
 * Plays signals through a ValidationSubject block by block and checks what comes out.
 * processChecked is the path every processed block takes: it counts blocks and seconds, then fails
 * on non-finite or denormal samples or on a latency that moved. play drives a run, splitting
 * blocks at automation offsets and scheduling state saves, restores and bypass switches, while
 * tracking the peak and the saved settings in force along its way. expectAutomationBounded replays
 * those settings held still on a second subject, to check that automation alone did not make the
 * output much louder. The silence checks feed cleared blocks and fail on sound above a threshold.
 */
#include "tools/host/ValidationRun.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace OrvelHost::validation
{

void Validation::processChecked (ValidationSubject& s, juce::AudioBuffer<float>& block, double rate,
                                 int expectedLatency)
{
    s.process (block);
    ++result.blocks;
    // Integer samples are divided by a double rate, so 512 samples at 48 kHz add about 0.0107 s.
    result.audioSeconds += block.getNumSamples() / rate;

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        const float* data = block.getReadPointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float v = data[i];
            // The scan stops at the first bad sample, so one block reports one such failure and
            // then skips the latency check.
            if (!std::isfinite (v))
            {
                fail ("non-finite output (" + juce::String (v) + ") in channel " + juce::String (ch));
                return;
            }
            // A nonzero magnitude below the smallest normal float is a subnormal sample.
            if (v != 0.0f && std::abs (v) < std::numeric_limits<float>::min())
            {
                fail ("denormal output in channel " + juce::String (ch));
                return;
            }
        }
    }

    // A negative expectedLatency skips the check; the replays in expectAutomationBounded pass -1.
    if (expectedLatency >= 0)
        if (const int now = s.latencySamples(); now != expectedLatency)
            fail ("the latency changed from " + juce::String (expectedLatency) + " to " + juce::String (now)
                  + " within one preparation");
}

float Validation::peakAndPlaceOf (const juce::AudioBuffer<float>& block, int& at)
{
    // Only a strictly larger magnitude wins, so at is the sample index of the first occurrence in
    // the earliest channel that reaches the peak. The channel is not reported, and an all-zero
    // block gives 0 at index 0.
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

float Validation::peakOf (const juce::AudioBuffer<float>& block)
{
    int at = 0;
    return peakAndPlaceOf (block, at);
}

std::vector<Validation::Automation> Validation::planAutomation (ValidationSubject& s, int numBlocks, int blockSize)
{
    std::vector<Automation> plan;
    for (auto* p : s.parameters())
        plan.push_back ({ random.nextInt (numBlocks), random.nextInt (blockSize), p, random.nextFloat() });
    // A stable sort keeps parameters that share a block and offset in parameter order, so they are
    // set in that order before the same piece.
    std::stable_sort (plan.begin(), plan.end(),
                      [] (const Automation& a, const Automation& b)
                      { return a.block != b.block ? a.block < b.block : a.offset < b.offset; });
    return plan;
}

void Validation::setBypassParameter (ValidationSubject& s, bool on)
{
    // Does nothing when the subject has no parameter with that id.
    if (auto* p = s.findParameter ("bypass"))
        s.setParameter (*p, on ? 1.0f : 0.0f);
}

float Validation::play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
                        int expectedLatency)
{
    // Draws the signal seed from the shared generator; the overload below takes it explicitly, so
    // a replay can play the same signal.
    return play (s, signal, c, numBlocks, events, expectedLatency, random.nextInt64());
}

float Validation::play (ValidationSubject& s, Signal signal, const Config& c, int numBlocks, const Events& events,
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
    // The latency plus the look-back converted at this rate and rounded up, counted in samples.
    const juce::int64 latencySpan =
        juce::jmax (0, expectedLatency) + (juce::int64) std::ceil (settingsLookBackSeconds * c.rate);
    // At least one, so a span shorter than the number of compared moments still saves.
    const juce::int64 saveSpacing =
        juce::jmax ((juce::int64) 1, latencySpan / (juce::int64) comparedMomentsAlongThePeak);
    // From the sample on; shared, so keeping the ones along a new peak copies no state.
    std::deque<std::pair<juce::int64, std::shared_ptr<const juce::MemoryBlock>>> history;
    // Half the minimum keeps done - savedAt from overflowing while making the first save due at
    // once.
    juce::int64 done = 0, savedAt = std::numeric_limits<juce::int64>::min() / 2;
    // Starting true makes the first piece save the settings the run begins with, when tracking.
    bool changed = tracking;
    const auto saveSettings = [&]
    {
        history.emplace_back (done, std::make_shared<const juce::MemoryBlock> (s.saveState()));
        changed = false;
        savedAt = done;
    };
    const auto processPiece = [&] (juce::AudioBuffer<float>& piece)
    {
        // Saves before processing, so the record holds the settings this piece is processed under,
        // stamped with its first sample.
        if (changed && done - savedAt >= saveSpacing)
            saveSettings();
        processChecked (s, piece, c.rate, expectedLatency);
        int at = 0;
        const float piecePeak = peakAndPlaceOf (piece, at);
        if (tracking && piecePeak > peak)
        {
            // A new peak above the margin over the noise peak saves the current settings at once,
            // even inside the spacing, so the settings it left under are on record.
            if (changed && !(piecePeak <= automationPeakMargin * noisePeak))
                saveSettings();
            // The settings in force over the span: the one at its start and each saved after
            // it up to the peak, thinned evenly to a few (the first and last always kept).
            const juce::int64 exit = done + at, start = exit - latencySpan;
            size_t first = 0, last = 0;
            // history is ordered by sample: last ends at the newest save at or before the peak's
            // exit, and first at the newest at or before the span's start, or at 0 when every save
            // is later.
            for (size_t k = 0; k < history.size() && history[k].first <= exit; ++k)
            {
                last = k;
                if (history[k].first <= start)
                    first = k;
            }
            loudestSettings.alongThePeak.clear();
            // The indices are spread evenly: with a count of 9 and 4 kept, they are first + 0, 2,
            // 5 and 8.
            const size_t count = last - first + 1, kept = std::min (count, comparedMomentsAlongThePeak);
            for (size_t j = 0; j < kept; ++j)
                loudestSettings.alongThePeak.push_back (
                    history[first + (kept > 1 ? j * (count - 1) / (kept - 1) : 0)].second);
        }
        peak = std::max (peak, piecePeak);
        done += piece.getNumSamples();
        // One record at or before the span's start is always kept, so the settings in force when
        // the span began stay available.
        while (history.size() > 1 && history[1].first <= done - latencySpan)
            history.pop_front();
    };
    const int channels = c.mono ? 1 : 2;
    juce::AudioBuffer<float> block (channels, c.sent);

    std::vector<Automation> automation;
    // The last settleBlocks blocks get no changes, state moments or bypass switches; at least one
    // block can always change.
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
            // Each moment takes its share of the changing blocks: with 100 changing blocks split
            // four ways, the second covers blocks 25 to 49.
            const int from = changingBlocks * m / stateMomentsPerRun;
            const int length = juce::jmax (1, changingBlocks * (m + 1) / stateMomentsPerRun - from);
            saveAt[(size_t) m] = from + random.nextInt (length);
            // The restore is drawn from the save block to the stretch's end, so a restore never
            // comes before its save.
            restoreAt[(size_t) m] = saveAt[(size_t) m] + random.nextInt (from + length - saveAt[(size_t) m]);
        }
    juce::MemoryBlock saved;

    const int hostBypassAt = events.bypassMoments ? random.nextInt (changingBlocks) : -1;
    const int pluginBypassAt = events.bypassMoments ? random.nextInt (changingBlocks) : -1;
    // Each bypass stays on for a quarter of the changing blocks; one that runs past the end is
    // turned off by the reset after the loop.
    const int bypassLength = juce::jmax (1, changingBlocks / 4);

    for (int b = 0; b < numBlocks; ++b)
    {
        source.fill (block);

        // The save runs before the restore, so a moment whose save and restore share a block
        // restores what it has just saved.
        const bool restoring = std::find (restoreAt.begin(), restoreAt.end(), b) != restoreAt.end();
        if (std::find (saveAt.begin(), saveAt.end(), b) != saveAt.end())
            saved = s.saveState();
        if (restoring)
            s.restoreState (saved);
        // Restores and plug-in bypass switches mark the settings changed so the next piece can
        // save them; host bypass switches do not.
        if (restoring || b == pluginBypassAt || b == pluginBypassAt + bypassLength)
            changed = tracking;
        if (b == hostBypassAt || b == hostBypassAt + bypassLength)
            s.setHostBypass (b == hostBypassAt);
        if (b == pluginBypassAt || b == pluginBypassAt + bypassLength)
            setBypassParameter (s, b == pluginBypassAt);

        int start = 0;
        // Splits the block at each automation offset: the part before it is processed with the old
        // values, then every change at that offset is applied.
        while (next != automation.end() && next->block == b)
        {
            const int offset = next->offset;
            if (offset > start)
            {
                // The piece refers to the block's memory instead of copying it, so processing
                // writes its output in place.
                juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), channels, start, offset - start);
                processPiece (piece);
                start = offset;
            }
            for (; next != automation.end() && next->block == b && next->offset == offset; ++next)
                s.setParameter (*next->parameter, next->value);
            changed = tracking;
        }
        // Offsets are below the block size, so the rest always holds at least one sample.
        juce::AudioBuffer<float> rest (block.getArrayOfWritePointers(), channels, start, c.sent - start);
        processPiece (rest);
        // The early stop comes only after a whole block has been processed.
        if (peak > events.enoughPeak)
            break;
    }

    if (events.bypassMoments)
    {
        // Leaves the subject unbypassed for whatever runs next.
        s.setHostBypass (false);
        setBypassParameter (s, false);
    }
    return peak;
}

void Validation::expectAutomationBounded (ValidationSubject& automated, ValidationSubject& reference, const Config& c,
                                          int numBlocks, juce::int64 signalSeed, float automatedPeak)
{
    const auto phase = c.describe() + ", automation against its settings held still";
    const auto bounded = [automatedPeak] (float held) { return automatedPeak <= automationPeakMargin * held; };
    Events replay;
    replay.enoughPeak = automatedPeak / automationPeakMargin; // exact: the margin is a power of two
    const auto heldPeak = [&] (const juce::MemoryBlock& state)
    {
        // Each replay starts with a fresh release, layout and prepare, so earlier replays leave no
        // state behind; a refused layout counts as a peak of 0.
        reference.release();
        if (!reference.setLayout (c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()))
            return 0.0f;
        reference.prepare (c.rate, c.announced);
        reference.restoreState (state);
        // Uses the automated run's seed with no events and no latency check, stopping once its
        // peak alone would meet the bound.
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
        // Stops as soon as the loudest held peak already bounds the automated peak, so later
        // settings are replayed only while the bound is still unmet.
        if (bounded (std::max ({ heldFinal, heldAlong, noisePeak })))
            break;
        // Byte-identical states are replayed only once.
        const auto same = [settingsThere] (const juce::MemoryBlock* done) { return *done == *settingsThere; };
        if (std::any_of (compared.begin(), compared.end(), same))
            continue;
        // The final settings and those along the peak are tracked apart so that the failure
        // message can report each.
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

void Validation::holdParameters (ValidationSubject& s, const std::map<juce::String, float>& values)
{
    for (const auto& [id, value] : values)
    {
        // An id with no matching parameter fails but does not stop the remaining ids.
        if (auto* p = s.findParameter (id))
            s.setParameter (*p, value);
        else
            fail ("no parameter " + id + " to hold");
    }
}

void Validation::expectSilenceAfterPrepare (ValidationSubject& s, const Config& c, int latency, int numBlocks)
{
    setWhere (c.describe() + ", silence after prepare");
    const int channels = c.mono ? 1 : 2;
    juce::AudioBuffer<float> block (channels, c.sent);
    // done counts output samples, so a failure names the first sample of the offending block.
    for (int b = 0, done = 0; b < numBlocks; ++b, done += c.sent)
    {
        block.clear();
        // processChecked runs first, so non-finite or denormal output is reported before loudness.
        processChecked (s, block, c.rate, latency);
        if (const float peak = peakOf (block); peak > silenceThreshold)
        {
            fail ("sound (peak " + juce::String (peak) + ") at output sample " + juce::String (done)
                  + " for silence in");
            return;
        }
    }
}

void Validation::expectSilenceDecays (ValidationSubject& s, const Config& c, int latency)
{
    setWhere (c.describe() + ", silence decaying");
    const int channels = c.mono ? 1 : 2;
    juce::AudioBuffer<float> block (channels, c.sent);
    const auto limit = (juce::int64) (tailLimitSeconds * c.rate);
    // Needs a quiet stretch of at least the latency plus one block and at least half a second: at
    // 48 kHz with latency 0 and blocks of 512, that is 24000 samples.
    const auto quietRunNeeded = (juce::int64) juce::jmax ((double) latency + c.sent, 0.5 * c.rate);

    juce::int64 done = 0, quietRun = 0;
    float lastSoundingPeak = 0.0f;
    while (quietRun < quietRunNeeded)
    {
        // done passes the limit only in whole blocks, so this check can fire up to one block late.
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
            // Any sounding block restarts the quiet count.
            quietRun = 0;
        }
        else
        {
            quietRun += c.sent;
        }
    }
}

} // namespace OrvelHost::validation
