#pragma once

#include "air/AirFramesSong.h"
#include "air/AirSongMeasurement.h"
#include "air/frames/FrameGridResult.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The AIR frames stage: records the live input (with its host positions) for the sync thread,
// which locks it to a loaded copy of the song, and corrects the frame-grid artefacts of the song
// at the locked position. The object is the "AIR frames sync" thread itself; its ring and position
// table are held inline, so it lives inside the heap-allocated processor.
class AirFrames : public juce::Thread
{
public:
    enum LoadState : int
    {
        loadNone = 0,
        loadLoading = 1,
        loadAnalysing = 2,
        loadReady = 3,
        loadFailed = 4,
        loadUnreadable = 5
    };

    enum SyncState : int
    {
        syncOff = 0,
        syncSearching = 1,
        syncLocked = 2
    };

    static constexpr int ringSize = 65536;

    AirFrames();
    ~AirFrames() override;

    // Stores the host rate, clears the live ring (positions unknown), restarts the own sample
    // counter and starts the sync thread if it is not running.
    void prepare (double sampleRate);

    // Loads a song file on a new "AIR frames analysis" thread after stopping a running load
    // (waiting up to 20 s): the path is stored, the status reads "loading <file name>...", the
    // load state becomes loading and the progress 0. The published song keeps correcting until
    // a new one replaces it; failures show later in the status.
    void startLoad (const juce::String& fullPath);

    // A copy of the song-file path, taken under the lock (empty when none).
    juce::String getSongPath() const;
    juce::String getStatus() const;
    AirSongMeasurement getMeasurement() const;

    // Audio thread, first stage of every block; takes no lock and allocates nothing. Always
    // records the block's mono sum with one position per sample. When active and locked, the first
    // two channels lose the comb and gain the buzz correction at each sample's song position; in
    // monitor mode they play only what the correction removes (silence while unlocked).
    void processBlock (juce::AudioBuffer<float>& buffer, std::int64_t hostPosition, bool isPlaying, bool hasHostTime,
                       float combAmount, float buzzAmount, bool monitor, float monitorGainDb, bool active) noexcept;

    // Takes the song out of service at once, without waiting for any thread: sync off, no path,
    // no status, no measurement; a running load stops at its next check and publishes nothing
    // more. The song goes once no reader holds it (the sync thread frees it after its round).
    void clearSong();

    // Publishes a song (or none) and frees the one it replaces once neither the audio block nor
    // the sync round holds it, waiting for them.
    void replaceSong (AirFramesSong* newSong);

    // One round of the sync thread at wall-clock time nowMs: re-checks a lock or searches for one.
    // One caller at a time: the sync thread, or a test that never started it.
    void syncRound (std::int64_t nowMs);

    // Calls reader with the published song (or null), held for the call. Message thread only.
    void inspectSong (const std::function<void (const AirFramesSong*)>& reader);

    // The frame-grid analysis the loader runs; replaceable so tests can hand in known corrections.
    // Set it while no load runs.
    void setAnalyser (FrameGridAnalyser newAnalyser);

    double getSampleRate() const noexcept { return sampleRate.load(); }
    int getLoadState() const noexcept { return loadState.load(); }
    int getSyncState() const noexcept { return syncState.load(); }
    float getProgress() const noexcept { return progress.load(); }
    std::int64_t getSongOffset() const noexcept { return songOffset.load(); }
    int getMeasurementCount() const noexcept { return measurementCount.load(); }

    // The next ring slot to be written (0..65535).
    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }
    float getLiveSample (int slot) const noexcept
    {
        return liveRing[(size_t) (slot & (ringSize - 1))].load (std::memory_order_relaxed);
    }
    std::int64_t getLivePosition (int slot) const noexcept
    {
        return livePositions[(size_t) (slot & (ringSize - 1))].load (std::memory_order_relaxed);
    }

    void run() override;

private:
    // One load of a song file; the object stays until the next load or the destructor.
    class Loader : public juce::Thread
    {
    public:
        explicit Loader (AirFrames& ownerToUse)
            : juce::Thread ("AIR frames analysis")
            , owner (ownerToUse)
        {
        }
        void run() override { owner.loadAndAnalyse (*this); }

    private:
        AirFrames& owner;
    };

    // Marks a song as in use by one reader until release; replaceSong waits for the mark to go.
    class SongHold
    {
    public:
        SongHold (const std::atomic<AirFramesSong*>& published, std::atomic<AirFramesSong*>& slot) noexcept;
        ~SongHold() { hazard.store (nullptr); }
        AirFramesSong* get() const noexcept { return held; }

    private:
        std::atomic<AirFramesSong*>& hazard;
        AirFramesSong* held = nullptr;
    };

    void loadAndAnalyse (juce::Thread& loaderThread);
    // The loader's writes of its results, made under the lock only while no clear or new load
    // has cancelled it; false when cancelled.
    template <typename Write>
    bool writeForLoad (Write&& write);
    bool publishLoadedSong (std::unique_ptr<AirFramesSong> newSong);
    bool isHeld (const AirFramesSong* candidate) const noexcept;
    // Frees the songs a clear took out of service that no reader holds any more.
    void freeRetiredSongs();
    bool loadShouldStop (juce::Thread& loaderThread) const { return cancel.load() || loaderThread.threadShouldExit(); }
    bool copyLiveWindow (std::int64_t& firstPosition);
    void searchForLock (const AirFramesSong& current, std::int64_t firstPosition);
    bool roundShouldStop (const AirFramesSong* current) const;

    std::atomic<double> sampleRate{ 0.0 };
    std::atomic<AirFramesSong*> song{ nullptr };
    std::atomic<bool> cancel{ false };
    std::atomic<int> loadState{ loadNone };
    std::atomic<int> syncState{ syncOff };
    std::atomic<float> progress{ 0.0f };
    std::atomic<std::int64_t> songOffset{ 0 };
    juce::CriticalSection lock; // guards path, status and measurement
    juce::String path;
    juce::String status;
    AirSongMeasurement measurement;
    std::atomic<int> measurementCount{ 0 };
    // The ring is read by the sync thread while the audio thread writes it: relaxed atomics, and a
    // window whose positions changed during the copy is dropped.
    std::array<std::atomic<float>, ringSize> liveRing{};
    std::array<std::atomic<std::int64_t>, ringSize> livePositions{};
    std::atomic<int> writeIndex{ 0 };
    std::atomic<std::int64_t> ownCounter{ 0 };
    std::unique_ptr<Loader> loader;
    FrameGridAnalyser analyser;

    std::atomic<AirFramesSong*> audioHazard{ nullptr };
    std::atomic<AirFramesSong*> syncHazard{ nullptr };
    std::atomic<AirFramesSong*> inspectHazard{ nullptr };
    juce::CriticalSection retiredLock;
    std::vector<AirFramesSong*> retired; // taken out of service, still held by a reader

    // Sync-thread state across rounds.
    int misses = 0;
    std::int64_t lastCheck = 0;
    std::vector<float> window, windowDiff;
    std::vector<std::complex<float>> searchBuffer;

    JUCE_DECLARE_NON_COPYABLE (AirFrames)
};
