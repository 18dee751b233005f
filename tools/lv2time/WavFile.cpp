/*
 * Loads and stores WAV audio for the benchmark tools as one float vector per channel in WavAudio.
 * readWav reads the whole file into memory, walks the RIFF chunks for the format and data chunks,
 * rejects anything but 16, 24 or 32-bit PCM and 32-bit float, then de-interleaves each sample and
 * scales it to float. writeWav builds a 44-byte header and interleaved 32-bit float samples in one
 * string. It writes that to path plus ".part" and renames it over the target, so the target is
 * only touched by that final rename.
 */
#include "tools/lv2time/WavFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Builds the value starting from the highest byte, so {0x34, 0x12} read with bytes = 2 gives
// 0x1234; bytes must be 1 to 4.
std::uint32_t readLittle (const unsigned char* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Appends the lowest byte first, the little-endian order that readLittle reverses.
void writeLittle (std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((char) ((v >> (8 * i)) & 0xff));
}

constexpr std::uint16_t formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;
constexpr std::size_t maximumSamples = std::size_t (1) << 28; // a sane bound for benchmark input
} // namespace

bool readWav (const std::string& path, WavAudio& audio, std::string& error)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    // A file that fails to open sets failbit without eofbit and is reported here; reaching end of
    // file while reading is the normal case.
    if (!file.good() && !file.eof())
    {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
        || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a WAV file";
        return false;
    }

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    // Each chunk is a 4-byte id, a 4-byte size and a body; the pos + 8 bound keeps the header in
    // range, and a later chunk with the same id overrides an earlier one.
    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto size = (std::size_t) readLittle (&bytes[pos + 4], 4);
        const auto* body = &bytes[pos + 8];
        // Clamps a chunk that claims more bytes than the file holds, so a truncated data chunk
        // still yields its whole frames.
        const auto available = std::min (size, bytes.size() - pos - 8);
        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && available >= 16)
        {
            format = (std::uint16_t) readLittle (body, 2);
            channels = (std::uint16_t) readLittle (body + 2, 2);
            rate = readLittle (body + 4, 4);
            bits = (std::uint16_t) readLittle (body + 14, 2);
            // In the extensible layout the real format code is the first two bytes of the
            // sub-format field at body offset 24.
            if (format == formatExtensible && available >= 26)
                format = (std::uint16_t) readLittle (body + 24, 2);
        }
        else if (std::memcmp (&bytes[pos], "data", 4) == 0)
        {
            data = body;
            dataSize = available;
        }
        // Chunks with an odd size are padded to even, so a size of 3 advances pos by 12.
        pos += 8 + size + (size & 1);
    }

    const bool supported =
        (format == formatPcm && (bits == 16 || bits == 24 || bits == 32)) || (format == formatFloat && bits == 32);
    if (data == nullptr || channels == 0 || rate == 0 || !supported)
    {
        error = path + ": only 16, 24 or 32-bit PCM and 32-bit float WAV with samples are read";
        return false;
    }

    const int width = bits / 8;
    // Any trailing partial frame is dropped.
    const std::size_t frames = dataSize / ((std::size_t) width * channels);
    if (frames == 0 || frames > maximumSamples)
    {
        error = path + " has no samples or is too long";
        return false;
    }

    audio.sampleRate = rate;
    audio.channels.assign (channels, std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* p = data + (i * channels + (std::size_t) ch) * (std::size_t) width;
            const auto raw = readLittle (p, width);
            float v = 0.0f;
            if (format == formatFloat)
                std::memcpy (&v, &raw, sizeof (v));
            else
            {
                // Moves the sample's top bit to bit 31, so a 24-bit 0x800000 becomes 0x80000000
                // and divides to exactly -1.0.
                const auto shifted = (std::int32_t) (raw << (32 - bits)); // sign-extends through the top bit
                v = (float) ((double) shifted / 2147483648.0);
            }
            audio.channels[(std::size_t) ch][i] = v;
        }
    return true;
}

bool writeWav (const std::string& path, const WavAudio& audio, std::string& error)
{
    const auto channels = (std::uint32_t) audio.numChannels();
    const auto frames = (std::uint32_t) audio.numSamples();
    // Four bytes per sample; the RIFF size below is the 44-byte header minus its first 8 bytes,
    // plus the data.
    const std::uint32_t dataSize = frames * channels * 4;

    std::string out;
    out.reserve (44 + dataSize);
    out += "RIFF";
    writeLittle (out, 36 + dataSize, 4);
    out += "WAVEfmt ";
    writeLittle (out, 16, 4);
    writeLittle (out, formatFloat, 2);
    writeLittle (out, channels, 2);
    writeLittle (out, (std::uint32_t) audio.sampleRate, 4);
    // Byte rate, then the block alignment in bytes per frame.
    writeLittle (out, (std::uint32_t) audio.sampleRate * channels * 4, 4);
    writeLittle (out, channels * 4, 2);
    writeLittle (out, 32, 2);
    out += "data";
    writeLittle (out, dataSize, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t ch = 0; ch < channels; ++ch)
        {
            std::uint32_t raw = 0;
            // Copies the float's bit pattern unchanged, the reverse of the memcpy in readWav.
            std::memcpy (&raw, &audio.channels[ch][i], sizeof (raw));
            writeLittle (out, raw, 4);
        }

    const auto temporary = path + ".part";
    {
        std::ofstream file (temporary, std::ios::binary | std::ios::trunc);
        file.write (out.data(), (std::streamsize) out.size());
        if (!file.good())
        {
            error = "cannot write " + temporary;
            std::remove (temporary.c_str());
            return false;
        }
    }
    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        error = "cannot replace " + path;
        std::remove (temporary.c_str());
        return false;
    }
    return true;
}
