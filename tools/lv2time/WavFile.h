#pragma once

#include <string>
#include <vector>

// Plain WAV files for the benchmark tools, which build without the framework: 16, 24 and
// 32-bit integer PCM and 32-bit float in, 32-bit float out.
struct WavAudio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels; // each of the same length

    int numChannels() const noexcept { return (int) channels.size(); }
    int numSamples() const noexcept { return channels.empty() ? 0 : (int) channels.front().size(); }
};

// Reads a whole file; on failure returns false and sets error.
bool readWav (const std::string& path, WavAudio& audio, std::string& error);

// Writes 32-bit float through a temporary file that then replaces the target.
bool writeWav (const std::string& path, const WavAudio& audio, std::string& error);
