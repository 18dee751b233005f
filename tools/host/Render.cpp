/*
 * Builds test signals, reads and writes audio files, runs a buffer through a hosted plug-in and
 * measures the result, all for an offline test host. makeSignal parses a colon-separated
 * description with parseDecimal and fills every channel with the same samples, and readAudioFile
 * maps a file's channels onto the requested count. render pads the input by the plug-in's latency,
 * processes it in one call to HostedPlugin::process and cuts the padding off again. analyse
 * reduces any buffer to peak, RMS and a finiteness flag. Each function that can fail reports it
 * through an empty optional or false, together with an error text.
 */
#include "tools/host/Render.h"

#include "tools/host/TextNumbers.h"

#include <cmath>

namespace OrvelHost
{

namespace
{
// Converts decibels to linear amplitude: -6 dB gives 10^(-0.3), about 0.501, and 0 dB gives 1.
float gainFromDb (double db) { return (float) std::pow (10.0, db / 20.0); }
} // namespace

std::optional<juce::AudioBuffer<float>> makeSignal (const juce::String& description, double sampleRate, int numSamples,
                                                    int numChannels, juce::String& error)
{
    // The negated comparison also rejects a NaN rate. Zero samples is allowed; then only an
    // impulse fails, since no offset fits.
    if (numSamples < 0 || numChannels <= 0 || !(sampleRate > 0.0))
    {
        error = "bad signal size";
        return std::nullopt;
    }

    // No quote characters are used, so "sine:440:-3" gives kind "sine" and arguments 440 and -3.
    // An empty description leaves kind empty, so it reaches the unknown-signal error.
    auto parts = juce::StringArray::fromTokens (description, ":", "");
    const auto kind = parts[0].trim().toLowerCase();
    std::vector<double> args;
    for (int i = 1; i < parts.size(); ++i)
    {
        // Each argument must be a whole decimal, so a typo such as "4x0" stops the call rather
        // than playing a different value.
        const auto v = parseDecimal (parts[i]);
        if (!v.has_value())
        {
            error = "bad number \"" + parts[i] + "\" in signal \"" + description + "\"";
            return std::nullopt;
        }
        args.push_back (*v);
    }
    // Missing trailing arguments take the per-kind default, so "sine" alone plays 1000 Hz at -6
    // dB.
    const auto arg = [&args] (size_t i, double fallback) { return i < args.size() ? args[i] : fallback; };

    // Cleared, so silence needs no branch of its own and impulse writes only one sample.
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    // The argument count check turns an extra argument into an error: "noise:-6:1" matches no
    // branch and reaches the final error.
    if (kind == "sine" && args.size() <= 2)
    {
        const double frequency = arg (0, 1000.0);
        const float gain = gainFromDb (arg (1, -6.0));
        for (int i = 0; i < numSamples; ++i)
        {
            // Phase comes from the sample index rather than an accumulator, so long buffers do not
            // drift; at 48 kHz and 1000 Hz one period is 48 samples.
            const auto v =
                gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / sampleRate);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, v);
        }
    }
    else if (kind == "noise" && args.size() <= 1)
    {
        const float gain = gainFromDb (arg (0, -12.0));
        // A fixed seed makes the noise identical on every call, so renders can be compared across
        // runs.
        juce::Random random (0x0b5a5eed);
        for (int i = 0; i < numSamples; ++i)
        {
            // Maps nextFloat's [0, 1) onto [-1, 1) before scaling.
            const auto v = gain * (2.0f * random.nextFloat() - 1.0f);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, v);
        }
    }
    else if (kind == "impulse" && args.size() <= 2)
    {
        const auto offset = arg (0, 0.0);
        // The offset is checked as a double before truncation, so 2.7 passes and writes to sample
        // 2. The amplitude argument is not range-checked.
        if (offset < 0.0 || offset >= (double) numSamples)
        {
            error = "impulse offset outside the signal";
            return std::nullopt;
        }
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, (int) offset, (float) arg (1, 1.0));
    }
    else if (kind != "silence" || !args.empty())
    {
        error = "unknown signal \"" + description
                + "\" (sine:<Hz>:<dB>, noise[:<dB>], impulse[:<offset>[:<amp>]], silence)";
        return std::nullopt;
    }

    return buffer;
}

std::optional<juce::AudioBuffer<float>> readAudioFile (const juce::File& file, int numChannels, double& fileSampleRate,
                                                       juce::String& error)
{
    // A fresh manager per call registers the built-in formats, so any of them can be read.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read audio file " + file.getFullPathName();
        return std::nullopt;
    }

    // Keeps the length within int for the cast below: 2^28 frames is about 93 minutes at 48 kHz.
    constexpr juce::int64 maxSamples = 1 << 28; // a sane bound for an offline test host
    if (reader->lengthInSamples > maxSamples || reader->numChannels == 0)
    {
        error = "audio file too long or without channels";
        return std::nullopt;
    }

    const int length = (int) reader->lengthInSamples;
    const int fileChannels = (int) reader->numChannels;
    juce::AudioBuffer<float> fileData (fileChannels, length);
    // Reads every frame from the start into a buffer shaped like the file.
    reader->read (&fileData, 0, length, 0, true, true);

    juce::AudioBuffer<float> result (numChannels, length);
    // Channels past the file's count repeat its last channel: a stereo file asked for four
    // channels gives L, R, R, R.
    for (int ch = 0; ch < numChannels; ++ch)
        result.copyFrom (ch, 0, fileData, juce::jmin (ch, fileChannels - 1), 0, length);

    fileSampleRate = reader->sampleRate;
    return result;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate,
                   juce::String& error)
{
    // The data goes to a temporary sibling that replaces the target only after a complete write,
    // so a failed write leaves any existing file as it was.
    juce::TemporaryFile temp (file);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        // The stream stays in a unique_ptr until the writer exists, so it is deleted if
        // createWriterFor fails and is handed over only on success.
        std::unique_ptr<juce::OutputStream> owned (stream.release());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (owned.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + file.getFullPathName();
            return false;
        }
        owned.release(); // the writer owns the stream now

        if (!writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            error = "writing " + file.getFullPathName() + " failed";
            return false;
        }
    }

    // The inner scope has already destroyed the writer, closing its stream, before the temporary
    // replaces the target.
    if (!temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}

juce::AudioBuffer<float> render (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                                 bool compensateLatency, const std::vector<HostedPlugin::ParameterChange>& changes)
{
    // A negative reported latency is treated as none.
    const int latency = compensateLatency ? juce::jmax (0, plugin.getLatencySamples()) : 0;
    const int length = input.getNumSamples();
    const int channels = input.getNumChannels();

    // The input is followed by latency samples of silence so the plug-in can push the last input
    // samples out; with a latency of 64 and 1000 input samples, work holds 1064.
    juce::AudioBuffer<float> work (channels, length + latency);
    work.clear();
    for (int ch = 0; ch < channels; ++ch)
        work.copyFrom (ch, 0, input, ch, 0, length);

    // One call processes the whole padded buffer, so the plug-in's state carries across blocks
    // exactly as in a host.
    plugin.process (work, blockSize, changes);

    juce::AudioBuffer<float> output (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        output.copyFrom (ch, 0, work, ch, latency, length);
    return output;
}

BufferStats analyse (const juce::AudioBuffer<float>& buffer)
{
    // Non-finite samples clear allFinite and are left out of the peak and the sum, but they still
    // count in the RMS divisor.
    BufferStats stats;
    stats.numChannels = buffer.getNumChannels();
    stats.numSamples = buffer.getNumSamples();

    double sumSquares = 0.0;
    for (int ch = 0; ch < stats.numChannels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        for (int i = 0; i < stats.numSamples; ++i)
        {
            const float v = data[i];
            if (!std::isfinite (v))
            {
                stats.allFinite = false;
                continue;
            }
            sumSquares += (double) v * (double) v;
            const float magnitude = std::abs (v);
            // Ties keep the smallest sample index across channels, so a peak at sample 3 of
            // channel 1 replaces an equal one at sample 10 of channel 0. An all-zero buffer never
            // updates, leaving peakIndex and peakChannel at -1.
            if (magnitude > stats.peak || (magnitude == stats.peak && stats.peakIndex >= 0 && i < stats.peakIndex))
            {
                stats.peak = magnitude;
                stats.peakIndex = i;
                stats.peakChannel = ch;
            }
        }
    }

    const auto count = (double) stats.numChannels * (double) stats.numSamples;
    // An empty buffer gives an rms of 0 rather than dividing by zero.
    stats.rms = count > 0.0 ? std::sqrt (sumSquares / count) : 0.0;
    return stats;
}

} // namespace OrvelHost
