#pragma once

#include "../air/grid/GridTestSongs.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

// Song files made by the tests themselves: noise written as WAV, AIFF or FLAC through the
// framework's writers, and as MP3 through Debian's lame encoder (from tools/scripts/deps.sh).
namespace songfixtures
{
enum class Format
{
    wav,
    aiff,
    flac,
    mp3
};

inline const char* extensionOf (Format format)
{
    switch (format)
    {
        case Format::wav: return ".wav";
        case Format::aiff: return ".aiff";
        case Format::flac: return ".flac";
        case Format::mp3: return ".mp3";
    }
    return "";
}

using ScratchFolder = testing_support::TemporaryFolder;

inline bool lameAvailable()
{
    static const bool available = juce::File ("/usr/bin/lame").existsAsFile();
    return available;
}

// Writes the audio through the format's writer (16-bit, or 32-bit float for WAV when asked);
// MP3 goes through a WAV beside the target and lame. False when the file could not be made.
inline bool writeSong (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, Format format,
                       bool floatSamples = false)
{
    if (format == Format::mp3)
    {
        const auto wav = file.withFileExtension (".lame-input.wav");
        if (!lameAvailable() || !writeSong (wav, audio, rate, Format::wav))
            return false;
        juce::ChildProcess lame;
        const bool ran = lame.start (juce::StringArray{ "/usr/bin/lame", "--quiet", "-b", "192", wav.getFullPathName(),
                                                        file.getFullPathName() })
                         && lame.waitForProcessToFinish (120000) && lame.getExitCode() == 0;
        wav.deleteFile();
        return ran && file.existsAsFile();
    }

    std::unique_ptr<juce::AudioFormat> writerFormat;
    if (format == Format::wav)
        writerFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == Format::aiff)
        writerFormat = std::make_unique<juce::AiffAudioFormat>();
    else
        writerFormat = std::make_unique<juce::FlacAudioFormat>();

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (writerFormat->createWriterFor (
        stream.get(), rate, (unsigned int) audio.getNumChannels(), floatSamples ? 32 : 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// A stereo FLAC of one constant sample value, written in 65536-sample blocks: a few hundred
// bytes a minute on disk, yet every sample must be decoded and analysed again.
inline bool writeConstantFlac (const juce::File& file, double minutes, float value)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::FlacAudioFormat().createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> block (2, 1 << 16);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, block.getNumSamples());
    for (double written = 0.0; written < minutes * 60.0 * 44100.0; written += block.getNumSamples())
        if (!writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
            return false;
    return true;
}

// Music-like stereo: a shared pink noise at 0.1 RMS with a quieter independent one added to the
// left and taken from the right, so the side is 12 dB under the mid. One channel: the shared one.
inline juce::AudioBuffer<float> noiseSong (int channels, int samples, juce::int64 seed = 7)
{
    const auto shared = gridtest::makePinkNoise (samples, 0.1, (std::uint32_t) seed);
    const auto spread = gridtest::makePinkNoise (samples, 0.1, (std::uint32_t) seed + 1000);
    juce::AudioBuffer<float> audio (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        const float spreadGain = channels == 1 ? 0.0f : (c == 0 ? 0.25f : -0.25f);
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, shared[(size_t) i] + spreadGain * spread[(size_t) i]);
    }
    return audio;
}

// noiseSong in stereo at 48 kHz with a +10 dB, Q 8 peak at 3 kHz: a song with one resonance that
// LEARN should find.
inline juce::AudioBuffer<float> resonantNoiseSong (double seconds)
{
    constexpr double rate = 48000.0;
    auto music = noiseSong (2, (int) (seconds * rate));
    juce::dsp::IIR::Filter<float> peak;
    peak.coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (rate, 3000.0f, 8.0f, 3.1622777f);
    for (int c = 0; c < 2; ++c)
    {
        peak.reset();
        for (int i = 0; i < music.getNumSamples(); ++i)
            music.setSample (c, i, peak.processSample (music.getSample (c, i)));
    }
    return music;
}

// Stereo white noise (one channel copied) at 0.1 RMS with nothing above cutoffHz, like a song
// from a codec with a cliff there. Made in one transform, so it repeats every 2^18 samples.
inline juce::AudioBuffer<float> cliffSong (int samples, double rate, double cutoffHz, juce::int64 seed)
{
    constexpr int order = 18, size = 1 << order;
    std::vector<std::complex<float>> spectrum ((size_t) size), time ((size_t) size);
    juce::Random random (seed);
    for (int k = 1; k < size / 2 && k * rate / size < cutoffHz; ++k)
    {
        const auto bin = std::polar (1.0f, random.nextFloat() * juce::MathConstants<float>::twoPi);
        spectrum[(size_t) k] = bin;
        spectrum[(size_t) (size - k)] = std::conj (bin);
    }
    juce::dsp::FFT (order).perform (spectrum.data(), time.data(), true);

    double energy = 0.0;
    for (const auto& x : time)
        energy += (double) x.real() * x.real();
    const float scale = (float) (0.1 / std::sqrt (energy / size));

    juce::AudioBuffer<float> audio (2, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, time[(size_t) (i % size)].real() * scale);
    return audio;
}
} // namespace songfixtures
