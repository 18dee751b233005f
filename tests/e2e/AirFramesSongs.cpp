#include "AirFramesSongs.h"

#include "E2ePaths.h"
#include "tools/host/Render.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace E2e
{

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double gridHz = songRate / gridPeriod;
constexpr int fftSize = 1 << 22; // the first power of two past a minute at 48 kHz

// In place, unscaled, with e^(+i...): enough to turn a random spectrum into noise.
void inverseFft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, twoPi / (double) length);
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto u = x[start + k], v = x[start + k + length / 2] * w;
                x[start + k] = u + v;
                x[start + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Two real pink noises from one transform: every bin of power 1/f with a random phase, the first
// noise in the real part and the second in the imaginary part. inSecond says which bins, by
// frequency, belong to the second (the rest to the first); without it the two are independent
// noises over the whole band.
std::array<std::vector<double>, 2> pinkPair (std::uint32_t seed, const std::function<bool (double)>& inSecond)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian (0.0, 1.0);
    std::vector<std::complex<double>> z ((size_t) fftSize);
    const auto addBin = [&z] (int k, std::complex<double> x, std::complex<double> y)
    {
        // Z = X + iY with X and Y Hermitian, so that the transform is x + iy.
        const std::complex<double> i (0.0, 1.0);
        z[(size_t) k] += x + i * y;
        z[(size_t) (fftSize - k)] += std::conj (x) + i * std::conj (y);
    };
    for (int k = 1; k < fftSize / 2; ++k)
    {
        const double amplitude = 1.0 / std::sqrt ((double) k);
        const std::complex<double> first (amplitude * gaussian (random), amplitude * gaussian (random));
        if (!inSecond)
        {
            const std::complex<double> second (amplitude * gaussian (random), amplitude * gaussian (random));
            addBin (k, first, second);
        }
        else if (inSecond (k * songRate / fftSize))
            addBin (k, {}, first);
        else
            addBin (k, first, {});
    }
    inverseFft (z);

    std::array<std::vector<double>, 2> parts;
    for (auto& part : parts)
        part.resize ((size_t) songLength);
    for (size_t k = 0; k < (size_t) songLength; ++k)
    {
        parts[0][k] = z[k].real();
        parts[1][k] = z[k].imag();
    }
    return parts;
}

double rmsOf (const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v * v;
    return std::sqrt (sum / (double) x.size());
}

// One period of the comb of one channel: harmonics 1..16 kHz of the grid, random phases, at
// -40 dBFS. The grid period is a whole number of samples, so the period tiles exactly.
std::vector<double> combPeriod (std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phaseOf (0.0, twoPi);
    std::vector<double> period ((size_t) gridPeriod, 0.0);
    for (int h = (int) std::ceil (1000.0 / gridHz); h <= (int) std::floor (16000.0 / gridHz); ++h)
    {
        const double phase = phaseOf (random);
        for (int k = 0; k < gridPeriod; ++k)
            period[(size_t) k] += std::cos (twoPi * h * k / gridPeriod + phase);
    }
    const double scale = 0.01 / rmsOf (period);
    for (auto& v : period)
        v *= scale;
    return period;
}

struct SongParts
{
    juce::AudioBuffer<float> song, clean, comb;
};

SongParts makeGriddedSong()
{
    SongParts s;
    for (auto* b : { &s.song, &s.clean, &s.comb })
        b->setSize (2, songLength);
    for (int c = 0; c < 2; ++c)
    {
        const auto noise = pinkPair (700 + (std::uint32_t) c, [] (double hz) { return hz >= 4000.0 && hz < 8000.0; });
        const auto& rest = noise[0];
        const auto& band = noise[1];
        std::vector<double> whole (rest.size());
        for (size_t k = 0; k < whole.size(); ++k)
            whole[k] = rest[k] + band[k];
        const double scale = 0.1 / rmsOf (whole);
        const auto comb = combPeriod (710 + (std::uint32_t) c);
        for (int k = 0; k < songLength; ++k)
        {
            const double swing = std::sqrt (1.0 + 0.5 * std::cos (twoPi * k / gridPeriod));
            const double combSample = comb[(size_t) (k % gridPeriod)];
            s.song.setSample (c, k, (float) ((rest[(size_t) k] + band[(size_t) k] * swing) * scale + combSample));
            s.clean.setSample (c, k, (float) (whole[(size_t) k] * scale));
            s.comb.setSample (c, k, (float) combSample);
        }
    }
    return s;
}

juce::AudioBuffer<float> makePlainSong()
{
    const auto noise = pinkPair (720, {});
    juce::AudioBuffer<float> song (2, songLength);
    for (int c = 0; c < 2; ++c)
    {
        const double scale = 0.1 / rmsOf (noise[(size_t) c]);
        for (int k = 0; k < songLength; ++k)
            song.setSample (c, k, (float) (noise[(size_t) c][(size_t) k] * scale));
    }
    return song;
}

juce::File dataFolder() { return juce::File (ORVEL_E2E_DATA_DIR); }

// One process writes the shared songs while the others wait for them.
juce::InterProcessLock& songsLock()
{
    static juce::InterProcessLock lock ("orvel-e2e-songs-" + juce::String::toHexString (dataFolder().hashCode64()));
    return lock;
}

// A whole file or none: the plug-in of another test process may be opening it.
void writeShared (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    const auto temporary = file.getSiblingFile (file.getFileName() + ".part" + juce::String (juce::Random().nextInt()));
    juce::String error;
    if (!OrvelHost::writeWavFile (temporary, buffer, songRate, error)
        || std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        ADD_FAILURE() << "cannot write " << file.getFullPathName() << ": " << error;
}

// The file's samples when it holds a whole song of that many channels.
std::optional<juce::AudioBuffer<float>> readShared (const juce::File& file, int channels)
{
    double rate = 0.0;
    juce::String error;
    auto read = file.existsAsFile() ? OrvelHost::readAudioFile (file, channels, rate, error) : std::nullopt;
    if (!read.has_value() || rate != songRate || read->getNumSamples() != songLength)
        return std::nullopt;
    return read;
}

juce::AudioBuffer<float> channelsOf (const juce::AudioBuffer<float>& buffer, int first)
{
    juce::AudioBuffer<float> part (2, buffer.getNumSamples());
    for (int c = 0; c < 2; ++c)
        part.copyFrom (c, 0, buffer, first + c, 0, buffer.getNumSamples());
    return part;
}
} // namespace

const GriddedSong& griddedSong()
{
    static const GriddedSong shared = []
    {
        GriddedSong s;
        s.file = dataFolder().getChildFile ("air-frames-gridded-song-1.wav");
        const auto partsFile = dataFolder().getChildFile ("air-frames-gridded-parts-1.wav");

        const juce::InterProcessLock::ScopedLockType lock (songsLock());
        auto song = readShared (s.file, 2);
        auto parts = readShared (partsFile, 4); // clean, then comb
        if (!song.has_value() || !parts.has_value())
        {
            dataFolder().createDirectory();
            auto made = makeGriddedSong();
            parts = juce::AudioBuffer<float> (4, songLength);
            for (int c = 0; c < 2; ++c)
            {
                parts->copyFrom (c, 0, made.clean, c, 0, songLength);
                parts->copyFrom (2 + c, 0, made.comb, c, 0, songLength);
            }
            writeShared (partsFile, *parts);
            writeShared (s.file, made.song);
            song = std::move (made.song);
        }
        s.song = std::move (*song);
        s.clean = channelsOf (*parts, 0);
        s.comb = channelsOf (*parts, 2);
        return s;
    }();
    return shared;
}

juce::File plainSongFile() { return dataFolder().getChildFile ("air-frames-plain-song-1.wav"); }

const juce::AudioBuffer<float>& plainSong()
{
    static const juce::AudioBuffer<float> song = []
    {
        const juce::InterProcessLock::ScopedLockType lock (songsLock());
        if (auto read = readShared (plainSongFile(), 2))
            return std::move (*read);
        dataFolder().createDirectory();
        auto made = makePlainSong();
        writeShared (plainSongFile(), made);
        return made;
    }();
    return song;
}

juce::AudioBuffer<float> tailOf (const juce::AudioBuffer<float>& buffer, int from)
{
    const int length = juce::jmax (0, buffer.getNumSamples() - from);
    juce::AudioBuffer<float> tail (buffer.getNumChannels(), length);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        tail.copyFrom (c, 0, buffer, c, from, length);
    return tail;
}

} // namespace E2e
