// The sync round of AirFrames: where in the loaded song the host is playing.
#include "air/AirFrames.h"

#include "air/frames/SyncFeatures.h"

#include <cmath>
#include <new>

namespace
{
constexpr int syncWindow = syncfeatures::windowSize;
constexpr std::int64_t recheckIntervalMs = 2000;
} // namespace

bool AirFrames::roundShouldStop (const AirFramesSong* current) const
{
    return threadShouldExit() || song.load() != current;
}

bool AirFrames::copyLiveWindow (std::int64_t& firstPosition)
{
    // writeIndex is the slot to be written next, so the window is the syncWindow slots before it.
    // The mask wraps indices only if ringSize is a power of two.
    const int w = writeIndex.load (std::memory_order_acquire);
    const int first = (w - syncWindow) & (ringSize - 1);
    firstPosition = livePositions[(size_t) first].load (std::memory_order_relaxed);
    const auto lastPosition = livePositions[(size_t) ((w - 1) & (ringSize - 1))].load (std::memory_order_relaxed);
    // A negative position marks a slot that has not been written yet. The last position must lie
    // exactly syncWindow - 1 past the first, which makes the window one unbroken run.
    if (firstPosition < 0 || lastPosition != firstPosition + syncWindow - 1)
        return false;

    for (int k = 0; k < syncWindow; ++k)
    {
        const auto slot = (size_t) ((first + k) & (ringSize - 1));
        window[(size_t) k] = liveRing[slot].load (std::memory_order_relaxed);
        // A slot rewritten while it is being copied shows up as a position out of sequence.
        if (livePositions[slot].load (std::memory_order_relaxed) != firstPosition + k)
            return false;
    }

    // The audio thread may have come round the ring during the copy and rewritten the window
    // (the positions above would mostly catch it; this catches an exact lap).
    std::atomic_thread_fence (std::memory_order_acquire);
    const int advanced = (writeIndex.load (std::memory_order_acquire) - w) & (ringSize - 1);
    // Once the writer has moved ringSize - syncWindow slots or more since w was read, it may have
    // reached the slots just copied.
    if (advanced >= ringSize - syncWindow)
        return false;
    for (int k : { 0, syncWindow - 1 })
        if (livePositions[(size_t) ((first + k) & (ringSize - 1))].load (std::memory_order_relaxed)
            != firstPosition + k)
            return false;
    return true;
}

void AirFrames::syncRound (std::int64_t nowMs)
{
    const SongHold hold (song, syncHazard);
    const AirFramesSong* current = hold.get();
    if (current == nullptr)
        return;

    // While locked, the window is checked only every 2 seconds; while searching, every round runs.
    if (syncState.load() == syncLocked && nowMs - lastCheck < recheckIntervalMs)
        return;
    // Stamped before anything can fail, so a round that gives up below still waits out the
    // interval.
    lastCheck = nowMs;

    try
    {
        window.resize ((size_t) syncWindow);
        windowDiff.resize ((size_t) syncWindow);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    std::int64_t firstPosition = -1;
    if (!copyLiveWindow (firstPosition))
        return;

    double energy = 0.0;
    for (float v : window)
        energy += (double) v * v;
    // Near-silence (a mean square under 1e-6) cannot place the song, and it counts as neither a
    // hit nor a miss.
    if (energy / syncWindow < 1e-6)
        return;

    windowDiff[0] = window[0];
    for (int k = 1; k < syncWindow; ++k)
        windowDiff[(size_t) k] = window[(size_t) k] - window[(size_t) k - 1];

    if (syncState.load() == syncLocked)
    {
        // A live position minus songOffset is a song index. A held lock is tested at that index
        // and up to 2 samples either side of it.
        const std::int64_t expected = firstPosition - songOffset.load();
        float best = 0.0f;
        for (std::int64_t k = expected - 2; k <= expected + 2; ++k)
            best = std::max (best, diffCorrelation (*current, windowDiff.data(), k));
        if (best > 0.6f)
        {
            misses = 0;
            return;
        }
        // One miss is forgiven. A second miss in a row drops the state to searching and searches
        // again in this same round.
        if (++misses < 2)
            return;
        misses = 0;
        // Only from locked: a clear meanwhile has set it off, and off it stays.
        int locked = syncLocked;
        syncState.compare_exchange_strong (locked, syncSearching);
    }

    searchForLock (*current, firstPosition);
}

void AirFrames::searchForLock (const AirFramesSong& current, std::int64_t firstPosition)
{
    constexpr int decimated = syncfeatures::decimatedWindow;
    const auto songDecimated = (std::int64_t) current.mono8.size();
    // The search needs at least one decimated window of song and a song transform precomputed at
    // mono8FftSize.
    if (songDecimated < decimated || current.mono8FftSize <= 0
        || (std::int64_t) current.mono8Fft.size() != current.mono8FftSize)
        return;

    try
    {
        searchBuffer.resize ((size_t) current.mono8FftSize);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }

    // The buffer is reused between rounds. The live samples fill only its first slots, so the rest
    // must be zero.
    std::fill (searchBuffer.begin(), searchBuffer.end(), std::complex<float>{});
    double liveEnergy = 0.0;
    for (int m = 0; m < decimated; ++m)
    {
        double sum = 0.0;
        for (int i = 0; i < syncfeatures::decimation; ++i)
            sum += window[(size_t) (m * syncfeatures::decimation + i)];
        const auto v = (float) (sum * 0.125);
        searchBuffer[(size_t) m] = { v, 0.0f };
        liveEnergy += (double) v * v;
    }

    // The transforms of a long song take a while: stop when told to, or when the song is replaced.
    const std::function<bool()> stop = [this, &current] { return roundShouldStop (&current); };
    if (!fftComplex (searchBuffer.data(), current.mono8FftSize, false, stop))
        return;
    for (size_t k = 0; k < searchBuffer.size(); ++k)
        searchBuffer[k] = std::conj (searchBuffer[k]) * current.mono8Fft[k];
    if (!fftComplex (searchBuffer.data(), current.mono8FftSize, true, stop))
        return;

    double bestScore = 0.0;
    std::int64_t bestIndex = -1;
    for (std::int64_t i = 0; i <= songDecimated - decimated; ++i)
    {
        // mono8Energy is read as a running sum, so the difference is the song's energy over the
        // decimated window that starts at i.
        const double songEnergy = current.mono8Energy[(size_t) (i + decimated)] - current.mono8Energy[(size_t) i];
        if (songEnergy <= 1e-12)
            continue;
        // A normalised correlation, where 1 is a perfect match. A best score under 0.5 locks
        // nothing.
        const double score = searchBuffer[(size_t) i].real() / std::sqrt (songEnergy * liveEnergy);
        if (score > bestScore)
        {
            bestScore = score;
            bestIndex = i;
        }
    }
    if (bestIndex < 0 || bestScore < 0.5)
        return;

    // The coarse hit is scaled to the full rate and then refined sample by sample, within 16
    // samples either side.
    const std::int64_t centre = bestIndex * syncfeatures::decimation;
    float bestFine = 0.0f;
    std::int64_t bestK = centre;
    for (std::int64_t k = centre - 16; k <= centre + 16; ++k)
    {
        const float c = diffCorrelation (current, windowDiff.data(), k);
        if (c > bestFine)
        {
            bestFine = c;
            bestK = k;
        }
    }
    if (bestFine > 0.8f && !roundShouldStop (&current))
    {
        // Stored so that firstPosition - songOffset gives bestK, the song index of the window's
        // first sample.
        songOffset.store (firstPosition - bestK);
        syncState.store (syncLocked);
        misses = 0;
        // Replaced (or cleared, which does not wait for this round) between the check and the
        // store: the lock was on the old song.
        if (const auto* now = song.load(); now != &current)
        {
            // The compare-exchange acts only from locked, so it never overwrites a state that
            // another thread has already set.
            int locked = syncLocked;
            syncState.compare_exchange_strong (locked, now != nullptr ? syncSearching : syncOff);
        }
    }
}
