#include "air/AirFrames.h"

#include "air/frames/SongMeasurement.h"
#include "air/frames/SongSignals.h"
#include "air/frames/SyncFeatures.h"
#include "dsp/Gain.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <new>

namespace
{
constexpr std::int64_t maxSamplesRead = 230400000;
constexpr int readChunk = 1 << 16;

// The name the status texts show: what follows the last separator of either system's kind.
juce::String songFileName (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}

// Uncompressed formats must hold as many bytes as their header announces: JUCE's readers fill a
// short file with zeros and still report success.
bool holdsAnnouncedAudio (juce::AudioFormatReader& reader, std::int64_t samples)
{
    const auto format = reader.getFormatName();
    if (reader.input == nullptr || !(format.startsWith ("WAV") || format.startsWith ("AIFF")))
        return true;
    const auto frameBytes = (std::int64_t) reader.numChannels * (std::int64_t) ((reader.bitsPerSample + 7) / 8);
    return reader.input->getTotalLength() >= samples * frameBytes;
}
} // namespace

AirFrames::SongHold::SongHold (const std::atomic<AirFramesSong*>& published, std::atomic<AirFramesSong*>& slot) noexcept
    : hazard (slot)
{
    // Announce the pointer, then confirm it is still the published one: a replacement that
    // exchanged it before the announcement would not wait for it.
    for (;;)
    {
        held = published.load();
        hazard.store (held);
        if (published.load() == held)
            return;
    }
}

AirFrames::AirFrames()
    : juce::Thread ("AIR frames sync")
    , analyser (analyseFrameGrid)
{
}

AirFrames::~AirFrames()
{
    cancel = true;
    // Generous: a round stops at its next check, but a busy machine may not run it for a while,
    // and a thread killed by force leaves the process in an undefined state.
    stopThread (20000);
    if (loader != nullptr)
        loader->stopThread (20000);

    freeRetiredSongs();
    delete song.exchange (nullptr);
}

void AirFrames::setAnalyser (FrameGridAnalyser newAnalyser)
{
    analyser = newAnalyser ? std::move (newAnalyser) : FrameGridAnalyser (analyseFrameGrid);
}

void AirFrames::prepare (double newSampleRate)
{
    const double previous = sampleRate.load();
    const bool rateChanged = previous > 0.0 && previous != newSampleRate;
    sampleRate.store (newSampleRate);

    for (auto& sample : liveRing)
        sample.store (0.0f, std::memory_order_relaxed);
    for (auto& position : livePositions)
        position.store (-1, std::memory_order_relaxed);
    writeIndex.store (0, std::memory_order_release);
    ownCounter.store (0, std::memory_order_relaxed);

    if (!isThreadRunning())
        startThread();

    if (rateChanged && song.load() != nullptr)
    {
        const auto songPath = getSongPath();
        if (songPath.isNotEmpty() && juce::File::isAbsolutePath (songPath) && juce::File (songPath).existsAsFile())
            startLoad (songPath);
    }
}

void AirFrames::startLoad (const juce::String& fullPath)
{
    cancel = true;
    if (loader != nullptr)
        loader->stopThread (20000);
    cancel = false;

    {
        const juce::ScopedLock sl (lock);
        path = fullPath;
        status = "loading " + songFileName (fullPath) + "...";
        measurement = AirSongMeasurement{};
    }
    loadState.store (loadLoading);
    progress.store (0.0f);

    loader = std::make_unique<Loader> (*this);
    loader->startThread();
}

// The message thread calls this (CLEAR): it must not wait for a load or a sync round to end.
void AirFrames::clearSong()
{
    AirFramesSong* old = nullptr;
    {
        const juce::ScopedLock sl (lock);
        cancel = true; // set under the lock: the loader checks it there before each of its writes
        path.clear();
        status.clear();
        measurement = AirSongMeasurement{};
        loadState.store (loadNone);
        old = song.exchange (nullptr);
        syncState.store (syncOff);
    }
    if (old != nullptr)
    {
        const juce::ScopedLock sl (retiredLock);
        retired.push_back (old);
    }
    freeRetiredSongs();
    notify(); // a song still held goes after the sync thread's next round
}

bool AirFrames::isHeld (const AirFramesSong* candidate) const noexcept
{
    // The audio block, the sync round and an inspection each mark the song they read.
    return audioHazard.load() == candidate || syncHazard.load() == candidate || inspectHazard.load() == candidate;
}

void AirFrames::freeRetiredSongs()
{
    const juce::ScopedLock sl (retiredLock);
    for (auto it = retired.begin(); it != retired.end();)
    {
        if (isHeld (*it))
        {
            ++it;
            continue;
        }
        delete *it;
        it = retired.erase (it);
    }
}

template <typename Write>
bool AirFrames::writeForLoad (Write&& write)
{
    const juce::ScopedLock sl (lock);
    if (cancel.load())
        return false;
    write();
    return true;
}

bool AirFrames::publishLoadedSong (std::unique_ptr<AirFramesSong> newSong)
{
    AirFramesSong* old = nullptr;
    if (!writeForLoad (
            [&]
            {
                const bool some = newSong != nullptr;
                old = song.exchange (newSong.release());
                syncState.store (some ? syncSearching : syncOff); // after the exchange: see searchForLock
            }))
        return false;

    // The loader's own thread may wait for the readers of the old song.
    while (old != nullptr && isHeld (old))
        juce::Thread::sleep (1);
    delete old;
    return true;
}

void AirFrames::replaceSong (AirFramesSong* newSong)
{
    AirFramesSong* old = song.exchange (newSong);

    // The old song is freed only once no reader's mark names it. A search notices the
    // replacement and stops early.
    while (old != nullptr && isHeld (old))
        juce::Thread::sleep (1);

    // A round that finished on the old song may have locked after the new song's state was set.
    syncState.store (newSong != nullptr ? syncSearching : syncOff);
    delete old;
}

void AirFrames::inspectSong (const std::function<void (const AirFramesSong*)>& reader)
{
    const SongHold hold (song, inspectHazard);
    reader (hold.get());
}

void AirFrames::loadAndAnalyse (juce::Thread& loaderThread)
{
    juce::String songPath;
    {
        const juce::ScopedLock sl (lock);
        songPath = path;
    }
    const auto name = songFileName (songPath);
    auto unreadable = [this, &name]
    {
        writeForLoad (
            [&]
            {
                status = "can't read " + name + " (WAV, AIFF, FLAC or MP3)";
                loadState.store (loadUnreadable);
            });
    };

    // A path that is not absolute names no file here (and the file class would assert on it).
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (
        juce::File::isAbsolutePath (songPath) ? formats.createReaderFor (juce::File (songPath)) : nullptr);
    if (reader == nullptr || reader->numChannels < 1 || !(reader->sampleRate > 0.0))
    {
        unreadable();
        return;
    }

    try
    {
        const int channelCount = (int) std::min<unsigned int> (reader->numChannels, 2);
        const auto n = std::max<std::int64_t> (0, std::min<std::int64_t> (reader->lengthInSamples, maxSamplesRead));
        const double fileRate = reader->sampleRate;

        std::vector<std::vector<float>> channels ((size_t) channelCount);
        for (auto& channel : channels)
            channel.resize ((size_t) n);

        bool readOk = holdsAnnouncedAudio (*reader, n);
        for (std::int64_t start = 0; readOk && start < n; start += readChunk)
        {
            if (loadShouldStop (loaderThread))
                return;
            float* destinations[2] = { channels[0].data() + start,
                                       channelCount > 1 ? channels[1].data() + start : nullptr };
            readOk =
                reader->read (destinations, channelCount, start, (int) std::min<std::int64_t> (readChunk, n - start));
        }
        if (!readOk)
        {
            unreadable();
            return;
        }
        if (loadShouldStop (loaderThread))
            return;

        const auto measured = measureSong (channels[0].data(), channelCount > 1 ? channels[1].data() : nullptr,
                                           (std::int32_t) n, fileRate);
        if (!writeForLoad (
                [&]
                {
                    measurement = measured;
                    ++measurementCount;
                    status = "analysing " + name + "...";
                    loadState.store (loadAnalysing);
                }))
            return;

        auto analysis = analyser (
            channels, channelCount, fileRate, [this] (double p) { progress.exchange ((float) p); }, &cancel);
        if (loadShouldStop (loaderThread))
            return;

        if (!analysis.ok)
        {
            if (publishLoadedSong (nullptr))
                writeForLoad (
                    [&]
                    {
                        status = name + ": " + analysis.message;
                        loadState.store (loadFailed);
                    });
            return;
        }

        std::vector<float> mono ((size_t) n);
        for (size_t i = 0; i < (size_t) n; ++i)
            mono[i] = channelCount > 1 ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        channels.clear();
        channels.shrink_to_fit();

        // A song is built for the host rate of the moment it is published: wait for the first
        // prepare, and build again when the rate changed during the build.
        for (;;)
        {
            double hostRate = sampleRate.load();
            while (!(hostRate > 0.0))
            {
                if (loadShouldStop (loaderThread))
                    return;
                loaderThread.wait (20);
                hostRate = sampleRate.load();
            }

            auto built = std::make_unique<AirFramesSong>();
            built->sampleRate = hostRate;
            built->channels = std::min<std::int32_t> (analysis.channels, channelCount);
            const double ratio = fileRate / hostRate;
            const bool resample = std::abs (ratio - 1.0) >= 1e-9;
            auto toHostRate = [&] (const std::vector<float>& in,
                                   std::vector<float>& scratch) -> const std::vector<float>&
            {
                if (!resample)
                    return in;
                resampleWindowedSinc (in, ratio, scratch);
                return scratch;
            };

            std::vector<float> scratch;
            for (int c = 0; c < built->channels; ++c)
            {
                packInt16 (toHostRate (analysis.comb[c], scratch), built->comb[c], built->combScale[c]);
                packInt16 (toHostRate (analysis.buzz[c], scratch), built->buzz[c], built->buzzScale[c]);
                if (loadShouldStop (loaderThread)) // resampling an hour of audio takes a while
                    return;
            }
            built->mono = toHostRate (mono, scratch);
            built->length =
                std::min<std::int64_t> ((std::int64_t) built->comb[0].size(), (std::int64_t) built->mono.size());
            for (int c = 0; c < built->channels; ++c)
                built->length = std::min<std::int64_t> (
                    { built->length, (std::int64_t) built->comb[c].size(), (std::int64_t) built->buzz[c].size() });
            buildSyncFeatures (*built);

            if (loadShouldStop (loaderThread))
                return;
            if (sampleRate.load() != hostRate)
                continue;

            if (!publishLoadedSong (std::move (built)))
                return;
            break;
        }

        // The texts and the progress first: whoever sees the new state reads them with it.
        auto summary = name + ":  grid " + juce::String (analysis.gridHz, 1) + " Hz,  "
                       + juce::String (analysis.gridToneCount[0] + analysis.gridToneCount[1]) + " grid tones,  comb "
                       + juce::String (analysis.combDb, 1) + " dB,  buzz " + juce::String (analysis.buzzDb, 1) + " dB";
        if (analysis.parts >= 2)
            summary << ",  stitched from " << analysis.parts << " parts";
        writeForLoad (
            [&]
            {
                status = summary;
                progress.exchange (1.0f);
                loadState.store (loadReady);
            });
    }
    catch (const std::bad_alloc&)
    {
        writeForLoad (
            [&]
            {
                status = name + ": not enough memory";
                loadState.store (loadFailed);
            });
    }
}

juce::String AirFrames::getSongPath() const
{
    const juce::ScopedLock sl (lock);
    return path;
}

juce::String AirFrames::getStatus() const
{
    const juce::ScopedLock sl (lock);
    return status;
}

AirSongMeasurement AirFrames::getMeasurement() const
{
    const juce::ScopedLock sl (lock);
    return measurement;
}

void AirFrames::processBlock (juce::AudioBuffer<float>& buffer, std::int64_t hostPosition, bool isPlaying,
                              bool hasHostTime, float combAmount, float buzzAmount, bool monitor, float monitorGainDb,
                              bool active) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n <= 0 || channels <= 0)
        return;

    std::int64_t position;
    if (hasHostTime)
        position = isPlaying ? hostPosition : -1;
    else
        position = ownCounter.fetch_add (n, std::memory_order_relaxed);

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels > 1 ? 1 : 0);
    int w = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        liveRing[(size_t) w].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        livePositions[(size_t) w].store (position >= 0 ? position + i : -1, std::memory_order_relaxed);
        w = (w + 1) & (ringSize - 1);
    }
    writeIndex.store (w, std::memory_order_release);

    if (!active)
        return;

    const SongHold hold (song, audioHazard);
    const AirFramesSong* current = hold.get();
    // A song built for another rate (a rebuild after a new prepare is still running) stays silent.
    const bool locked = syncState.load() == syncLocked && current != nullptr && current->channels > 0
                        && current->sampleRate == sampleRate.load() && position >= 0;
    const std::int64_t offset = songOffset.load();
    const int processed = std::min (channels, 2);

    // Only the song's samples that exist for this block: [first, last) of the block.
    auto usableRange = [&] (int& first, int& last)
    {
        const std::int64_t start = position - offset; // song index of sample 0
        first = (int) std::clamp<std::int64_t> (-start, 0, n);
        last = (int) std::clamp<std::int64_t> (current->length - start, first, n);
    };

    if (monitor)
    {
        float a = combAmount, b = buzzAmount;
        if (!(a > 0.0f) && !(b > 0.0f))
            a = b = 1.0f;
        const float g = monitorGainDb > -100.0f ? dbToGainPow (monitorGainDb) : 0.0f;
        for (int c = 0; c < processed; ++c)
        {
            float* out = buffer.getWritePointer (c);
            int first = 0, last = 0;
            if (locked)
                usableRange (first, last);
            std::fill (out, out + first, 0.0f);
            std::fill (out + last, out + n, 0.0f);
            if (last > first)
            {
                const int s = std::min (current->channels - 1, c);
                const std::int64_t j0 = position - offset;
                const std::int16_t* comb = current->comb[s].data();
                const std::int16_t* buzz = current->buzz[s].data();
                const float cs = current->combScale[s] * a, bs = current->buzzScale[s] * b;
                for (int i = first; i < last; ++i)
                    out[i] = ((float) comb[j0 + i] * cs - (float) buzz[j0 + i] * bs) * g;
            }
        }
        return;
    }

    if (!locked || !(combAmount > 0.0f || buzzAmount > 0.0f))
        return;

    int first = 0, last = 0;
    usableRange (first, last);
    if (last <= first)
        return;
    const std::int64_t j0 = position - offset;
    for (int c = 0; c < processed; ++c)
    {
        const int s = std::min (current->channels - 1, c);
        const std::int16_t* comb = current->comb[s].data();
        const std::int16_t* buzz = current->buzz[s].data();
        const float cs = current->combScale[s], bs = current->buzzScale[s];
        float* out = buffer.getWritePointer (c);
        for (int i = first; i < last; ++i)
            out[i] += (float) buzz[j0 + i] * bs * buzzAmount - (float) comb[j0 + i] * cs * combAmount;
    }
}

void AirFrames::run()
{
    while (!threadShouldExit())
    {
        wait (250);
        if (threadShouldExit())
            break;
        syncRound (juce::Time::currentTimeMillis());
        freeRetiredSongs();
    }
    window = {};
    windowDiff = {};
    searchBuffer = {};
}
