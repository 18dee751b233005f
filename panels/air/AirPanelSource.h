#pragma once

#include "air/AirSongMeasurement.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class PlenwickAudioProcessor;

// What the AIR page reads of the AIR module and of the song-file object, and the two song
// operations it starts. The processor's own objects by default; tests hand in known readings.
// Message thread only; the readings are single values the audio and loader threads write.
class AirPanelSource
{
public:
    virtual ~AirPanelSource() = default;

    // The AIR module: its rate (48000 before the first prepare) and live readouts.
    virtual double moduleSampleRate() const = 0;
    virtual float displayDb (int bin) const = 0; // 2048 bins up to Nyquist
    virtual float ringMemoryHz() const = 0;      // 0 while nothing is learned
    virtual float deRingerCutDb() const = 0;
    virtual float topFillDb() const = 0;
    virtual float deExciterCutDb() const = 0;
    // The spectrum's updates in a row up to now, back at 0 after one left out because nobody read
    // it; it smooths over them from nothing, so it shows what plays now once enough have run.
    virtual int displayUpdatesInARow() const = 0;

    // The song file: a copy of its summary and status, taken under the song object's lock.
    virtual AirSongMeasurement measurement() const = 0;
    virtual int measurementCount() const = 0;
    virtual juce::String songStatus() const = 0;
    virtual int loadState() const = 0;
    virtual int syncState() const = 0;
    virtual float progress() const = 0;
    virtual std::int64_t songOffset() const = 0;
    virtual double songSampleRate() const = 0;

    virtual void startLoad (const juce::String& fullPath) = 0;
    // Takes the song out of service at once, without waiting: a running load stops at its next
    // check and publishes nothing more.
    virtual void clearSong() = 0;

    static constexpr int displayBins = 2048;
};

// The processor's AIR module and song-file object.
class ProcessorAirSource final : public AirPanelSource
{
public:
    explicit ProcessorAirSource (PlenwickAudioProcessor& p)
        : processor (p)
    {
    }

    double moduleSampleRate() const override;
    float displayDb (int bin) const override;
    int displayUpdatesInARow() const override;
    float ringMemoryHz() const override;
    float deRingerCutDb() const override;
    float topFillDb() const override;
    float deExciterCutDb() const override;

    AirSongMeasurement measurement() const override;
    int measurementCount() const override;
    juce::String songStatus() const override;
    int loadState() const override;
    int syncState() const override;
    float progress() const override;
    std::int64_t songOffset() const override;
    double songSampleRate() const override;

    void startLoad (const juce::String& fullPath) override;
    void clearSong() override;

private:
    PlenwickAudioProcessor& processor;
};
