// LEARN and RESET on the message thread: starting and finishing a capture, the parameters it
// writes, the learn snapshots of MULTI and M/S, and the getters the MULTI and M/S graphs read.

#include "core/PlenwickAudioProcessor.h"
#include "modules/learn/LearnMessages.h"
#include "modules/learn/LearnSnapshotRules.h"
#include "modules/match/RecordingAnalysis.h"
#include "shared/ParameterIds.h"

#include <cmath>

namespace
{
// The four resonance parameter families; each is numbered once per cut, from 0 to
// ResonanceCutter::numCuts - 1.
constexpr const char* resonanceFamilies[] = { "resOn", "resFreq", "resGain", "resQ" };
} // namespace

// A value that is NaN or infinite is dropped, so the parameter keeps whatever it held before
// rather than taking a partial learn result.
void PlenwickAudioProcessor::setLearnedParameter (const juce::String& parameterID, float value)
{
    // A learn result that is not a number must not reach the host as one.
    if (std::isfinite (value))
        setParameterFromProcessor (parameterID, value);
}

LearnState PlenwickAudioProcessor::getLearnState() const noexcept { return resonanceCutter.getLearnState(); }

void PlenwickAudioProcessor::requestLearnStop() noexcept { resonanceCutter.requestLearnStop(); }

double PlenwickAudioProcessor::getLearnSecondsCounted() const noexcept
{
    // Each counted frame stands for one hop of LearnCapture::hopSize samples. If the hop were 512
    // samples at 48000 Hz, 300 frames would give 3.2 seconds.
    return resonanceCutter.getFramesCounted() * (double) LearnCapture::hopSize / resonanceCutter.getSampleRate();
}

void PlenwickAudioProcessor::startLearn()
{
    // A second LEARN during a capture returns here, so the running capture is neither restarted
    // nor has its cuts reset halfway.
    if (getLearnState() == LearnState::learning)
        return;

    // Every resonance cut goes back to its default before capture, so the cuts of an earlier learn
    // do not stay on while the new one records. An id with no parameter is skipped.
    for (auto* family : resonanceFamilies)
        for (int i = 0; i < ResonanceCutter::numCuts; ++i)
            if (auto* parameter = apvts.getParameter (numbered (family, i)))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());

    {
        const juce::ScopedLock lock (resonanceSpectraLock);
        resonanceSpectra = {};
    }
    // The bumped revision tells readers of the spectra that they were cleared.
    resonanceLearnRevision.fetch_add (1);

    // The audio thread records only while Learning, which is set last.
    glueComp.clearLearnHistory();
    nyComp.getCompressor().clearLearnHistory();
    multibandComp.clearLearnHistory();
    msBalance.clearLearnAccumulators();
    resonanceCutter.startLearn();
}

bool PlenwickAudioProcessor::learnModule (juce::String& message)
{
    // Returns false, leaving the message untouched, unless a capture has stopped. From here on it
    // returns true whether or not the learn succeeded.
    if (getLearnState() != LearnState::stopped)
        return false;

    const int frames = resonanceCutter.getFramesCounted();
    const double rate = resonanceCutter.getSampleRate();
    const double seconds = frames * (double) LearnCapture::hopSize / rate;

    RecordingAnalysis mono, side;
    // Under 3 seconds, or with no frames, neither analysis runs. The not-enough-music branch below
    // is then taken whenever mono is not valid.
    if (frames >= 1 && seconds >= 3.0)
    {
        mono = analyseRecordingSpectrum (resonanceCutter.getMonoPowerSum(), frames, rate);
        side = analyseRecordingSpectrum (resonanceCutter.getSidePowerSum(), frames, rate);
        mono.secondsLearned = seconds;
    }
    // The capture is marked idle before the result is judged, so a failed learn also ends it and
    // LEARN can be pressed again.
    resonanceCutter.setLearnState (LearnState::idle);

    if (!mono.valid)
    {
        message = notEnoughMusicMessage (seconds);
        return true;
    }

    // Cuts past resonanceCount, or ones the analysis left off, get resOn = 0 only; their
    // frequency, gain and Q keep their earlier values.
    for (int i = 0; i < ResonanceCutter::numCuts; ++i)
    {
        const auto& resonance = mono.resonances[(size_t) i];
        const bool on = i < mono.resonanceCount && resonance.on;
        setLearnedParameter (numbered ("resOn", i), on ? 1.0f : 0.0f);
        if (!on)
            continue;
        setLearnedParameter (numbered ("resFreq", i), resonance.freqHz);
        setLearnedParameter (numbered ("resGain", i), resonance.gainDb);
        setLearnedParameter (numbered ("resQ", i), resonance.q);
    }

    {
        const juce::ScopedLock lock (resonanceSpectraLock);
        // The side trend is copied from the side analysis even though only mono's validity was
        // checked.
        resonanceSpectra.resSpectrumDb = mono.spectrumDb;
        resonanceSpectra.resTrendDb = mono.trendDb;
        resonanceSpectra.resSideTrendDb = side.trendDb;
    }
    resonanceLearnRevision.fetch_add (1);

    message = learnResultMessage (mono.resonanceCount, seconds);

    const auto& p = blockParameters;
    GlueSettings glue;
    glue.ratio = p.value (BlockParam::glueRatio);
    glue.attackMs = p.value (BlockParam::glueAttack);
    glue.releaseMs = p.value (BlockParam::glueRelease);
    glue.autoRelease = p.on (BlockParam::glueAutoRelease);
    const float glueTarget = rawValue ("glueTargetGr", 0.0f);
    float threshold = 0.0f;
    // On success the makeup takes the same value as the target gain reduction, and the threshold
    // is noted in the message. On failure both parameters stay as they were.
    if (glueComp.learnThreshold (glueTarget, glue, threshold))
    {
        setLearnedParameter ("glueThreshold", threshold);
        setLearnedParameter ("glueMakeup", glueTarget);
        message += glueThresholdNote (threshold);
    }

    std::array<float, MultibandComp::numBands> targets{};
    if (multibandComp.learnTargets (targets))
    {
        for (int b = 0; b < MultibandComp::numBands; ++b)
            setLearnedParameter (numbered ("mbTarget", b), targets[(size_t) b]);
        // The MULTI snapshot is taken right after its targets are written, for RESET to return to
        // later.
        takeLearnSnapshot ("mb");
    }

    GlueSettings ny;
    ny.ratio = p.value (BlockParam::nyRatio);
    ny.attackMs = p.value (BlockParam::nyAttack);
    ny.releaseMs = p.value (BlockParam::nyRelease);
    ny.autoRelease = false;
    // The same threshold variable is reused; NY's threshold is written only when its learn
    // succeeds, and it always runs without auto release.
    if (nyComp.getCompressor().learnThreshold (p.value (BlockParam::nyTargetGr), ny, threshold))
        setLearnedParameter ("nyThreshold", threshold);

    std::array<float, MsBalance::numBands> ratios{};
    if (msBalance.learnBandRatios (ratios))
    {
        for (int b = 0; b < MsBalance::numBands; ++b)
            setLearnedParameter (numbered ("msLearned", b), ratios[(size_t) b]);
        takeLearnSnapshot ("ms");
    }
    return true;
}

std::array<float, 5> PlenwickAudioProcessor::getMsBandCorrections() const noexcept
{
    // The very values the block hands to M/S.
    return makeMsBalanceSettings (blockParameters, readKickSettings (blockParameters)).correction;
}

std::array<float, 4> PlenwickAudioProcessor::getMsCrossovers() const noexcept
{
    // Built from the same block settings as the M/S corrections, then passed through
    // sanitiseCrossovers before a graph reads them.
    return sanitiseCrossovers (makeMsBalanceSettings (blockParameters, readKickSettings (blockParameters)).crossoverHz);
}

std::array<float, 4> PlenwickAudioProcessor::getMultiCrossovers() const noexcept
{
    return sanitiseCrossovers (makeMultiSettings (blockParameters).crossoverHz);
}

//==============================================================================
void PlenwickAudioProcessor::takeLearnSnapshot (const juce::String& prefix)
{
    LearnSnapshot snapshot;
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || !isLearnSnapshotMember (ranged->getParameterID(), prefix))
            continue;

        const auto& range = ranged->getNormalisableRange();
        // The normalised value is clamped to 0..1, converted to the parameter's own units and
        // snapped to a legal step before being stored under its id.
        const float value = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue()));
        snapshot[ranged->getParameterID()] = range.snapToLegalValue (value);
    }
    setLearnSnapshot (prefix, snapshot);
}

void PlenwickAudioProcessor::resetModuleParameters (const juce::String& prefix, bool toDefaults)
{
    LearnSnapshot snapshot;
    // The snapshot is copied under the lock, so the loop that sets parameters runs without holding
    // it. With toDefaults, or with no snapshot for the prefix, every member parameter goes to its
    // default.
    if (!toDefaults)
    {
        const juce::ScopedLock lock (learnSnapshotsLock);
        const auto found = learnSnapshots.find (prefix);
        if (found != learnSnapshots.end())
            snapshot = found->second;
    }

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || !isLearnSnapshotMember (ranged->getParameterID(), prefix))
            continue;

        float target = ranged->getDefaultValue();
        // A member parameter missing from the snapshot also falls back to its default.
        const auto stored = snapshot.find (ranged->getParameterID());
        if (stored != snapshot.end())
        {
            const auto& range = ranged->getNormalisableRange();
            target = range.convertTo0to1 (range.snapToLegalValue (stored->second));
        }

        // Each value change is wrapped in its own gesture, so the host sees it as one complete
        // edit.
        ranged->beginChangeGesture();
        ranged->setValueNotifyingHost (target);
        ranged->endChangeGesture();
    }
}
