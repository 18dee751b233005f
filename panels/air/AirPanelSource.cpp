/*
 * Forwards each reading and song operation of AirPanelSource to the processor: module rate,
 * spectrum and meter readings go to getAirRepair (ring memory, de-ringer cut and top fill through
 * its getDeringer), and the song summary, status, states, progress, offset, rate, load and clear
 * go to getAirFrames.
 */
#include "panels/air/AirPanelSource.h"

#include "core/PlenwickAudioProcessor.h"

double ProcessorAirSource::moduleSampleRate() const { return processor.getAirRepair().getSampleRate(); }

float ProcessorAirSource::displayDb (int bin) const
{
    // A bin outside 0..displayBins - 1 is clamped to the nearest end, so -3 reads bin 0 and 5000
    // reads bin 2047.
    return processor.getAirRepair().getDisplayDb (juce::jlimit (0, displayBins - 1, bin));
}

int ProcessorAirSource::displayUpdatesInARow() const { return processor.getAirRepair().getDisplayUpdatesInARow(); }

float ProcessorAirSource::ringMemoryHz() const { return processor.getAirRepair().getDeringer().getRingHz(); }
float ProcessorAirSource::deRingerCutDb() const { return processor.getAirRepair().getDeringer().getCutDb(); }
float ProcessorAirSource::topFillDb() const { return processor.getAirRepair().getDeringer().getFillDb(); }
float ProcessorAirSource::deExciterCutDb() const { return processor.getAirRepair().getDeExciterMeterDb(); }

// Returned by value, so the page works on its own copy of the summary.
AirSongMeasurement ProcessorAirSource::measurement() const { return processor.getAirFrames().getMeasurement(); }
int ProcessorAirSource::measurementCount() const { return processor.getAirFrames().getMeasurementCount(); }
juce::String ProcessorAirSource::songStatus() const { return processor.getAirFrames().getStatus(); }
int ProcessorAirSource::loadState() const { return processor.getAirFrames().getLoadState(); }
int ProcessorAirSource::syncState() const { return processor.getAirFrames().getSyncState(); }
float ProcessorAirSource::progress() const { return processor.getAirFrames().getProgress(); }
std::int64_t ProcessorAirSource::songOffset() const { return processor.getAirFrames().getSongOffset(); }
double ProcessorAirSource::songSampleRate() const { return processor.getAirFrames().getSampleRate(); }

void ProcessorAirSource::startLoad (const juce::String& fullPath) { processor.getAirFrames().startLoad (fullPath); }
void ProcessorAirSource::clearSong() { processor.getAirFrames().clearSong(); }
