#include "air/AirFrames.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
// The name the status texts show: what follows the last separator of either system's kind.
juce::String songFileName (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

AirFrames::AirFrames()
    : juce::Thread ("AIR frames sync")
{
}

AirFrames::~AirFrames()
{
    cancel = true;
    stopThread (4000);
    if (loader != nullptr)
        loader->stopThread (20000);

    delete song.exchange (nullptr);
    delete parkedSong;
    parkedSong = nullptr;
}

void AirFrames::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    liveRing.fill (0.0f);
    livePositions.fill (-1);
    writeIndex.store (0, std::memory_order_release);
    ownCounter = 0;

    if (!isThreadRunning())
        startThread();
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

void AirFrames::loadAndAnalyse (juce::Thread& loaderThread)
{
    juce::String songPath;
    {
        const juce::ScopedLock sl (lock);
        songPath = path;
    }

    // A path that is not absolute names no file here (and the file class would assert on it).
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (
        juce::File::isAbsolutePath (songPath) ? formats.createReaderFor (juce::File (songPath)) : nullptr);

    if (reader == nullptr)
    {
        loadState.store (loadUnreadable);
        setStatus ("can't read " + songFileName (songPath) + " (WAV, AIFF, FLAC or MP3)");
        return;
    }

    // Reading, measuring and the frame-grid analysis of the song are not built yet: a readable
    // file stays in the loading state and no song is published.
    juce::ignoreUnused (loaderThread);
}

void AirFrames::setStatus (const juce::String& newStatus)
{
    const juce::ScopedLock sl (lock);
    status = newStatus;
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
    {
        position = isPlaying ? hostPosition : -1;
    }
    else
    {
        position = ownCounter;
        ownCounter += n;
    }

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (channels > 1 ? 1 : 0);
    int w = writeIndex.load (std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        liveRing[(size_t) w] = (left[i] + right[i]) * 0.5f;
        livePositions[(size_t) w] = position >= 0 ? position + i : -1;
        w = (w + 1) & (ringSize - 1);
    }
    writeIndex.store (w, std::memory_order_release);

    if (!active)
        return;

    // No song can be locked before the loader publishes one: the monitor plays the correction,
    // which is silence while unlocked, and the normal path corrects nothing.
    juce::ignoreUnused (combAmount, buzzAmount, monitorGainDb);
    if (monitor)
        for (int c = 0; c < std::min (channels, 2); ++c)
            buffer.clear (c, 0, n);
}

void AirFrames::run()
{
    while (!threadShouldExit())
    {
        wait (250);

        // The sync round (locking the live input to a loaded song) arrives with the song loader.
    }
}
