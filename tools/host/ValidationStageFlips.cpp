/*
 * Runs the stage flip check. For each planned rate and each isolated stage it takes a random walk
 * of neighbouring settings and plays each neighbouring pair flipped every stageFlipBlock samples
 * on a freshly prepared instance. It then plays either side held still only when the flipped peak
 * is loud enough to need it. applySettings remembers what it set, so each play starts from
 * defaults plus the given settings.
 */
#include "tools/host/ValidationRun.h"

#include <algorithm>
#include <optional>

namespace OrvelHost::validation
{

void Validation::stageFlips (const LevelPlan& plan)
{
    // One instance serves the whole check. It is reset to defaults and released at the end.
    auto s = create();
    if (s == nullptr)
        return;
    const auto& isolation = settings.stageIsolation;

    ParameterValues neutral;
    // A missing neutral parameter is reported, and the check goes on without holding it.
    for (const auto& [id, value] : isolation.neutral)
    {
        if (auto* p = s->findParameter (id))
            neutral[p] = value;
        else
            fail ("no parameter " + id + " to hold neutral");
    }

    for (const double rate : plan.stageFlipRates)
    {
        const Config c{ rate, 512, stageFlipBlock, false };
        if (!s->setLayout (juce::AudioChannelSet::stereo()))
        {
            setWhere (c.describe() + ", layout");
            fail ("the layout is refused");
            return;
        }

        for (const auto& stage : isolation.stages)
        {
            setWhere (stage.name + " alone at " + juce::String (rate, 0) + " Hz, settings flipped every "
                      + juce::String (stageFlipBlock) + " samples");
            ParameterValues on;
            std::vector<juce::AudioProcessorParameter*> drawn, excepted;
            // A stage missing any parameter is reported inside findStageParameters and skipped.
            if (!findStageParameters (*s, stage, on, drawn, excepted))
                continue;
            std::vector<juce::AudioProcessorParameter*> changeable;
            for (auto* p : drawn)
                if (std::find (excepted.begin(), excepted.end(), p) == excepted.end())
                    changeable.push_back (p);
            // If every drawn parameter is excepted, nothing can be flipped, so the stage is
            // skipped.
            if (changeable.empty())
                continue;

            // A walk of neighbouring settings, as automation moves them: the first with the stage
            // on and its own parameters anywhere, each next with a few of them elsewhere. Each
            // pair is flipped; a setting is held still only when a flip's peak needs it, and once.
            auto settingsNow = neutral;
            for (auto* p : drawn)
                if (on.count (p) == 0)
                    settingsNow[p] = random.nextFloat();
            // The stage's on values override any random draw for the same parameter.
            for (const auto& [p, value] : on)
                settingsNow[p] = value;
            // One seed per stage, so every flipped and held play of that stage hears identical
            // input and the peaks are comparable.
            const auto signalSeed = random.nextInt64();
            std::optional<float> heldNow;

            for (int pair = 0; pair < plan.stageFlipPairs; ++pair)
            {
                auto next = settingsNow;
                juce::String changed;
                // This gives between 1 and min (3, changeable count) draws. A parameter drawn
                // twice keeps its last value and is listed twice in changed.
                const int changes = 1 + random.nextInt (juce::jmin (stageFlipChangesAtMost, (int) changeable.size()));
                for (int k = 0; k < changes; ++k)
                {
                    auto* p = changeable[(size_t) random.nextInt ((int) changeable.size())];
                    next[p] = random.nextFloat();
                    changed << (changed.isEmpty() ? "" : ", ") << p->getName (64) << " "
                            << p->getText (settingsNow[p], 32) << " | " << p->getText (next[p], 32);
                }

                const float flipped = playStageSettings (*s, c, settingsNow, &next, signalSeed);
                // For example, held peaks of 0.02 give a bound of 0.1 because of the floor, and
                // 0.3 gives 0.6.
                const auto boundBy = [] (float held) { return stageFlipMargin * std::max (held, stageFlipFloor); };
                std::optional<float> heldNext;
                // A flipped peak no higher than 0.1 passes without any held play.
                if (flipped > boundBy (0.0f))
                {
                    // heldNow carries over from the previous pair when its heldNext was played, so
                    // no setting is replayed twice.
                    if (!heldNow)
                        heldNow = playStageSettings (*s, c, settingsNow, nullptr, signalSeed);
                    // If the flip is within the bound of heldNow alone, heldNext cannot change the
                    // verdict, because taking the max only raises the bound.
                    if (flipped > boundBy (*heldNow))
                        heldNext = playStageSettings (*s, c, next, nullptr, signalSeed);
                }
                if (heldNext && flipped > boundBy (std::max (*heldNow, *heldNext)))
                    fail ("peak " + juce::String (flipped) + " with its settings flipped; held still "
                          + juce::String (*heldNow) + " and " + juce::String (*heldNext) + " (bound "
                          + juce::String (boundBy (std::max (*heldNow, *heldNext))) + "); flipped: " + changed);
                settingsNow = next;
                // An empty heldNext makes the next pair play its first side again if it needs it.
                heldNow = heldNext;
            }
        }
    }
    // Returns every parameter this check touched to its default before the release.
    applySettings (*s, {});
    s->release();
}

bool Validation::findStageParameters (ValidationSubject& s, const IsolatedStage& stage, ParameterValues& on,
                                      std::vector<juce::AudioProcessorParameter*>& drawn,
                                      std::vector<juce::AudioProcessorParameter*>& excepted)
{
    bool found = true;
    const auto find = [&] (const juce::String& id)
    {
        auto* p = s.findParameter (id);
        if (p == nullptr)
        {
            fail ("no parameter " + id);
            found = false;
        }
        return p;
    };
    for (const auto& [id, value] : stage.on)
        if (auto* p = find (id))
            on[p] = value;
    for (const auto& id : stage.parameters)
        if (auto* p = find (id))
            drawn.push_back (p);
    for (const auto& exception : settings.stageIsolation.exceptions)
        if (exception.stage == stage.name)
            if (auto* p = find (exception.parameter))
                excepted.push_back (p);
    return found;
}

void Validation::applySettings (ValidationSubject& s, const ParameterValues& values)
{
    // Parameters set earlier but absent now go back to their defaults first, so no setting leaks
    // from one play into the next.
    for (const auto& [p, value] : settingsApplied)
        if (values.count (p) == 0)
            s.setParameter (*p, p->getDefaultValue());
    for (const auto& [p, value] : values)
        s.setParameter (*p, value);
    settingsApplied = values;
}

float Validation::playStageSettings (ValidationSubject& s, const Config& c, const ParameterValues& first,
                                     const ParameterValues* second, juce::int64 signalSeed)
{
    // A fresh prepare for every play clears whatever the stage held from the previous one. The
    // latency is read afterwards because it may depend on the preparation.
    s.release();
    s.prepare (c.rate, c.announced);
    const int latency = s.latencySamples();
    applySettings (s, first);

    // Only the parameters the sides differ in move.
    std::vector<std::pair<juce::AudioProcessorParameter*, float>> toSecond, toFirst;
    if (second != nullptr)
        for (const auto& [p, value] : *second)
            if (first.at (p) != value)
            {
                toSecond.emplace_back (p, value);
                toFirst.emplace_back (p, first.at (p));
            }

    // Each kind of signal for a third of the impulses' spacing, so that one impulse lands in the
    // last part.
    const auto segment = (juce::int64) (c.rate * 0.1 / 3.0) + 1;
    SignalSource source (Signal::automated, c.rate, signalSeed, segment);
    juce::AudioBuffer<float> block (2, c.announced);
    float peak = 0.0f;
    bool onSecond = false;
    // Held still, the block size changes nothing a sound stage does: the host's long blocks.
    const int blockSize = second != nullptr ? c.sent : c.announced;
    for (juce::int64 done = 0, length = 4 * segment; done < length; done += blockSize)
    {
        // piece refers to block's channel memory and is shortened for the last block, which at 48
        // kHz with 17-sample blocks is 6404 - 376 × 17 = 12 samples.
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, 0,
                                        (int) std::min ((juce::int64) blockSize, length - done));
        source.fill (piece);
        // The first block plays the first settings. Each later block toggles, so the settings
        // change every blockSize samples.
        if (done > 0 && second != nullptr)
        {
            onSecond = !onSecond;
            for (const auto& [p, value] : onSecond ? toSecond : toFirst)
                s.setParameter (*p, value);
        }
        processChecked (s, piece, c.rate, latency);
        peak = std::max (peak, peakOf (piece));
    }

    // What the latency still holds, and the first of the tails, in the host's long blocks.
    const auto tail = (juce::int64) latency + (juce::int64) (settingsLookBackSeconds * c.rate);
    for (juce::int64 done = 0; done < tail; done += c.announced)
    {
        block.clear();
        processChecked (s, block, c.rate, latency);
        peak = std::max (peak, peakOf (block));
    }
    s.release();
    return peak;
}

} // namespace OrvelHost::validation
