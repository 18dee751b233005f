// The MATCH reference job and the processor operations around it: starting it, its progress,
// and the name of the adopted reference.

#include "core/MatchReferenceJob.h"

#include "core/PlenwickAudioProcessor.h"
#include "modules/match/MatchReferenceNaming.h"
#include "modules/match/SongAnalysis.h"

MatchReferenceJob::MatchReferenceJob (PlenwickAudioProcessor& owner, const juce::StringArray& songPaths)
    : juce::Thread ("MATCH reference")
    , processor (owner)
    , paths (songPaths)
{
}

MatchReferenceJob::~MatchReferenceJob() { stopThread (stopTimeoutMs); }

void MatchReferenceJob::run()
{
    auto& incoming = processor.incomingMatchReference;
    MatchProfile profile;
    juce::StringArray errors;
    std::vector<bool> used;
    const bool built = buildMatchProfile (
        paths, "REF", profile, errors, [&incoming] (int done, int) { incoming.filesDone.store (done); },
        [this] { return threadShouldExit(); }, &used);

    const auto result = makeMatchReferenceResult (paths, built, std::move (profile), errors, used);
    processor.deliverMatchReference (result.profile, result.json, result.message);

    // Ready before idle: whoever sees the job idle also sees its result waiting.
    incoming.jobBusy.store (0);
}

void PlenwickAudioProcessor::startMatchReferenceAnalysis (const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return;

    // At most one job is queued or running.
    std::uint8_t idle = 0;
    if (!incomingMatchReference.jobBusy.compare_exchange_strong (idle, 1))
        return;

    incomingMatchReference.filesDone.store (0);
    incomingMatchReference.filesTotal.store (paths.size());
    // The previous job has published its result and is ending: wait for it, then start anew.
    referenceJob.reset();
    referenceJob = std::make_unique<MatchReferenceJob> (*this, paths);
    referenceJob->startThread();
}

bool PlenwickAudioProcessor::isMatchReferenceJobBusy() const noexcept
{
    return incomingMatchReference.jobBusy.load() != 0;
}

int PlenwickAudioProcessor::getMatchJobFilesDone() const noexcept { return incomingMatchReference.filesDone.load(); }

int PlenwickAudioProcessor::getMatchJobFilesTotal() const noexcept { return incomingMatchReference.filesTotal.load(); }

juce::String PlenwickAudioProcessor::getMatchReferenceName() const
{
    const juce::ScopedLock lock (matchReferenceLock);
    return matchReference.profile.isValid() ? matchReference.profile.name : juce::String();
}
