// The processor's 33 ms timer on the message thread: listener reactions handed over from the
// audio thread, MATCH reference adoption and the MATCH band gains; and the copies user-interface
// code reads.

#include "core/MatchCurveInputs.h"
#include "core/PlenwickAudioProcessor.h"

void PlenwickAudioProcessor::timerCallback()
{
    performMacroWrites (deferredMacroWrites.exchange (0));
    announceMacroWrites();
    adoptIncomingMatchReference();

    const MatchParameterValues values{ rawValue ("matchTarget", 0.0f),  rawValue ("matchLowHz", 0.0f),
                                       rawValue ("matchHighHz", 0.0f),  rawValue ("matchMaxDb", 0.0f),
                                       rawValue ("matchProfile", 0.0f), rawValue ("matchMs", 0.0f),
                                       rawValue ("matchFine", 0.0f),    rawValue ("matchSmooth", 0.0f) };
    const auto hash = computeMatchCurveHash (incomingMatchReference.revision, resonanceLearnRevision.load(), values);
    if (hash != matchCurveHash)
    {
        matchCurveHash = hash;
        updateMatchBandGains();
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

void PlenwickAudioProcessor::updateMatchBandGains()
{
    std::vector<float> trend, sideTrend;
    {
        const juce::ScopedLock lock (resonanceSpectraLock);
        trend = resonanceSpectra.resTrendDb;
        sideTrend = resonanceSpectra.resSideTrendDb;
    }

    const bool fine = isOn ("matchFine");
    const bool fitSide =
        matchSideGainsApply (isOn ("matchMs"), rawValue ("matchProfile", 0.0f), trend.size(), sideTrend.size());

    // The main gains fit the learned curve from the trend to its target over matchLowHz ..
    // matchHighHz within matchMaxDb below the top frequency; the side gains, when fitSide, fit
    // the side trend to the side target. The curve tools and the fit are not part of this build
    // yet, so both stay flat.
    std::array<float, 29> mainGains{}, sideGains{};
    juce::ignoreUnused (fitSide);

    // Written band by band while the audio thread may read them; each value is whole.
    for (size_t b = 0; b < mainGains.size(); ++b)
    {
        matchBandGains.mainDb[b].store (mainGains[b], std::memory_order_relaxed);
        matchBandGains.sideDb[b].store (sideGains[b], std::memory_order_relaxed);
    }
    matchBandGains.thirdOctave.store (fine ? 1 : 0, std::memory_order_relaxed);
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
