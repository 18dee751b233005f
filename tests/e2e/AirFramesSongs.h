#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Songs for AIR frames played through the host: 60 s of stereo 48 kHz written once per build
// and shared by every test process, since the plug-in loads them by path.

namespace E2e
{

constexpr double songRate = 48000.0;
constexpr int songLength = 60 * 48000;
constexpr int gridPeriod = 1024; // 46.875 Hz at 48 kHz, a generator's frame rate

/** A generated-song stand-in and what it is made of: pink noise at -20 dBFS whose 4-8 kHz band
    has its power swung by +-50 % at the grid rate (the buzz), plus every harmonic of the grid
    from 1 to 16 kHz with random phases at -40 dBFS (the comb). */
struct GriddedSong
{
    juce::File file;                // the song as the plug-in loads it
    juce::AudioBuffer<float> song;  // the file's samples
    juce::AudioBuffer<float> clean; // the noise with its band steady and no comb
    juce::AudioBuffer<float> comb;  // the comb alone
};

/** The gridded song, written to the shared folder by the first process that asks. */
const GriddedSong& griddedSong();

/** Pink noise at -20 dBFS and nothing else: a song without a frame grid. */
const juce::AudioBuffer<float>& plainSong();
juce::File plainSongFile();

/** Samples [from, end) of a buffer. */
juce::AudioBuffer<float> tailOf (const juce::AudioBuffer<float>& buffer, int from);

} // namespace E2e
