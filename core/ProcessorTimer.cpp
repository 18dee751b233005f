// The processor's 33 ms timer on the message thread: the listener's waiting write and its
// announcements to the host, MATCH reference adoption and the MATCH band gains; and the copies
// user-interface code reads.

#include "core/PlenwickAudioProcessor.h"

void PlenwickAudioProcessor::timerCallback()
{
    writePendingAutoModeOff();
    announceMacroWrites();
    adoptIncomingMatchReference();

    // The band gains are fitted again only when something they depend on changed.
    const auto settings = readMatchCurveSettings();
    const auto hash = hashMatchCurveInputs (resonanceLearnRevision.load(), incomingMatchReference.revision, settings);
    if (hash != matchCurveHash)
    {
        matchCurveHash = hash;
        updateMatchBandGains (settings);
    }
}

void PlenwickAudioProcessor::adoptIncomingMatchReference()
{
    auto& incoming = incomingMatchReference;
    if (incoming.newReference.exchange (0) == 0)
        return;

    bool restored = false, valid = false;
    {
        const juce::ScopedLock lock (matchReferenceLock);
        restored = incoming.restoredToAdopt.exchange (0) != 0;
        valid = incoming.profile.isValid();

        // A restored state replaces the reference even without a usable one: it clears it.
        if (valid || restored)
        {
            matchReference.profile = incoming.profile;
            matchReference.json = incoming.json;
        }
        if (!restored)
            incoming.shownMessage = incoming.jobMessage;
    }
    ++incoming.revision;

    if (restored)
        return;

    incoming.noticeCounter.fetch_add (1);
    if (!valid)
        return;

    // REFERENCE is the last choice, after NOISE and the loaded profiles.
    if (auto* profile = apvts.getParameter ("matchProfile"))
    {
        profile->beginChangeGesture();
        profile->setValueNotifyingHost (profile->convertTo0to1 ((float) (1 + matchProfiles.size())));
        profile->endChangeGesture();
    }
}

MatchCurveSettings PlenwickAudioProcessor::readMatchCurveSettings() const noexcept
{
    MatchCurveSettings s;
    s.profileChoice = rawValue ("matchProfile", 0.0f);
    s.targetSlopeDb = rawValue ("matchTarget", -4.0f);
    s.lowHz = rawValue ("matchLowHz", 40.0f);
    s.highHz = rawValue ("matchHighHz", 16000.0f);
    s.maxDb = rawValue ("matchMaxDb", 6.0f);
    s.smoothOctaves = rawValue ("matchSmooth", 0.5f);
    s.fine = isOn ("matchFine");
    s.midSide = isOn ("matchMs");
    return s;
}

MatchLearnedCurves PlenwickAudioProcessor::copyLearnedCurves() const
{
    const juce::ScopedLock lock (resonanceSpectraLock);
    return { resonanceSpectra.resSpectrumDb, resonanceSpectra.resTrendDb, resonanceSpectra.resSideTrendDb };
}

LogFreqCurve PlenwickAudioProcessor::getMatchLearnedCurve (const LogFreqCurve& trend) const
{
    if (!isOn ("matchFine"))
        return trend;
    return matchLearnedCurve (trend, copyLearnedCurves().spectrumDb, true, matchCurveSampleRate (getSampleRate()));
}

LogFreqCurve PlenwickAudioProcessor::getMatchTargetCurve (const LogFreqCurve& learned) const
{
    // The selection may point into the reference: keep the copy alive while it is used.
    const auto reference = getMatchReference();
    const auto selection = selectMatchProfile (matchProfiles, reference, rawValue ("matchProfile", 0.0f));
    return matchTargetCurve (learned, selection, readMatchCurveSettings());
}

LogFreqCurve PlenwickAudioProcessor::getMatchSideTargetCurve (const LogFreqCurve& trend,
                                                              const LogFreqCurve& sideTrend) const
{
    // The selection may point into the reference: keep the copy alive while it is used.
    const auto reference = getMatchReference();
    const auto selection = selectMatchProfile (matchProfiles, reference, rawValue ("matchProfile", 0.0f));
    return matchSideTargetCurve (trend, sideTrend, selection, readMatchCurveSettings());
}

float PlenwickAudioProcessor::getMatchTopHz() const
{
    // The selection may point into the reference: keep the copy alive while it is used.
    const auto reference = getMatchReference();
    const auto selection = selectMatchProfile (matchProfiles, reference, rawValue ("matchProfile", 0.0f));
    return matchTopHz (copyLearnedCurves().spectrumDb, selection, matchCurveSampleRate (getSampleRate()));
}

MatchGainSet PlenwickAudioProcessor::getMatchBandGains() const noexcept
{
    MatchGainSet g;
    g.thirdOctave = matchBandGains.thirdOctave.load (std::memory_order_acquire) != 0;
    for (size_t k = 0; k < g.mainDb.size(); ++k)
    {
        g.mainDb[k] = matchBandGains.mainDb[k].load (std::memory_order_relaxed);
        g.sideDb[k] = matchBandGains.sideDb[k].load (std::memory_order_relaxed);
    }
    return g;
}

void PlenwickAudioProcessor::updateMatchBandGains (const MatchCurveSettings& settings)
{
    const auto gains =
        computeMatchGains (copyLearnedCurves(), matchProfiles, getMatchReference(), settings, getSampleRate());

    // Written band by band while the audio thread may read them; each value is whole, and the
    // band mode is published last.
    for (size_t b = 0; b < gains.mainDb.size(); ++b)
    {
        matchBandGains.mainDb[b].store (gains.mainDb[b], std::memory_order_relaxed);
        matchBandGains.sideDb[b].store (gains.sideDb[b], std::memory_order_relaxed);
    }
    matchBandGains.thirdOctave.store (gains.thirdOctave ? 1 : 0, std::memory_order_release);
}

//==============================================================================
MatchProfile PlenwickAudioProcessor::getMatchReference() const
{
    const juce::ScopedLock lock (matchReferenceLock);
    return matchReference.profile;
}

juce::String PlenwickAudioProcessor::getMatchReferenceMessage() const
{
    const juce::ScopedLock lock (matchReferenceLock);
    return incomingMatchReference.shownMessage;
}

void PlenwickAudioProcessor::deliverMatchReference (const MatchProfile& profile, const juce::String& json,
                                                    const juce::String& message)
{
    {
        const juce::ScopedLock lock (matchReferenceLock);
        // A restored reference still waiting for the timer wins: adopted in its place, the job's
        // result would silently replace the project's reference.
        if (incomingMatchReference.restoredToAdopt.load() != 0)
            return;
        incomingMatchReference.profile = profile;
        incomingMatchReference.json = json;
        incomingMatchReference.jobMessage = message;
    }
    incomingMatchReference.newReference.store (1);
}

void PlenwickAudioProcessor::getResonanceSpectra (std::vector<float>& spectrumDb, std::vector<float>& trendDb) const
{
    const juce::ScopedLock lock (resonanceSpectraLock);
    spectrumDb = resonanceSpectra.resSpectrumDb;
    trendDb = resonanceSpectra.resTrendDb;
}

void PlenwickAudioProcessor::getResonanceSpectra (std::vector<float>& spectrumDb, std::vector<float>& trendDb,
                                                  std::vector<float>& sideTrendDb) const
{
    const juce::ScopedLock lock (resonanceSpectraLock);
    spectrumDb = resonanceSpectra.resSpectrumDb;
    trendDb = resonanceSpectra.resTrendDb;
    sideTrendDb = resonanceSpectra.resSideTrendDb;
}
