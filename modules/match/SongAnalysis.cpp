#include "modules/match/SongAnalysis.h"

#include "dsp/Windows.h"
#include "modules/match/MatchReferenceNaming.h"
#include "modules/match/RecordingAnalysis.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <memory>

namespace
{
constexpr int fftOrder = 13;
constexpr int frameSize = 1 << fftOrder; // 8192
constexpr int hopSize = frameSize / 2;
constexpr int spectrumBins = frameSize / 2 + 1;
constexpr int chunkSamples = 8192;
constexpr double minimumSeconds = 3.0;
constexpr double silenceRms = 0.0031622776601683794; // 10^-2.5, -50 dBFS

// A header may announce far more samples than the file holds; readers fill the rest with zeros.
// This long a run of exact digital silence ends the reading, so such a file costs no more than
// that: silence counts for nothing, and only music after the run (never found in a song) is lost.
constexpr double longestSilentRunSeconds = 600.0;

// Files with very many channels are read in shorter chunks so a chunk never holds more than
// this many samples; the frames and results do not depend on the chunk length.
constexpr int largestChunkSamples = 1 << 20;

enum class Outcome
{
    analysed,
    unreadable,
    tooShort,
    failed,
    cancelled
};

// The two long-term power spectra of one file: frames of 8192 samples with a hop of 4096, each
// Hann-windowed and transformed; frames whose mid RMS is under -50 dBFS (or not a number) are
// skipped and not counted.
class FrameAccumulator
{
public:
    explicit FrameAccumulator (bool hasSide)
        : withSide (hasSide)
    {
        const auto hann = periodicHann (frameSize);
        window.assign (hann.begin(), hann.end());
    }

    void push (float mid, float side) noexcept
    {
        midFrame[(size_t) fill] = mid;
        sideFrame[(size_t) fill] = side;
        if (++fill < frameSize)
            return;

        analyseFrame();
        std::copy (midFrame.begin() + hopSize, midFrame.end(), midFrame.begin());
        std::copy (sideFrame.begin() + hopSize, sideFrame.end(), sideFrame.begin());
        fill = hopSize;
    }

    int frames = 0;
    std::vector<double> midPower = std::vector<double> ((size_t) spectrumBins, 0.0);
    std::vector<double> sidePower = std::vector<double> ((size_t) spectrumBins, 0.0);

private:
    void analyseFrame() noexcept
    {
        double energy = 0.0;
        for (const float x : midFrame)
            energy += (double) x * x;
        const double rms = std::sqrt (energy / frameSize);
        if (!(rms >= silenceRms) || !std::isfinite (rms))
            return;

        addPower (midFrame, midPower);
        // A file without a second channel has a silent side: its sums stay exactly 0.
        if (withSide)
            addPower (sideFrame, sidePower);
        ++frames;
    }

    void addPower (const std::vector<float>& frame, std::vector<double>& power) noexcept
    {
        for (size_t i = 0; i < (size_t) frameSize; ++i)
            work[i] = frame[i] * window[i];
        fft.performRealOnlyForwardTransform (work.data(), true);
        for (size_t k = 0; k < (size_t) spectrumBins; ++k)
        {
            const double re = work[2 * k], im = work[2 * k + 1];
            power[k] += re * re + im * im;
        }
    }

    const bool withSide;
    juce::dsp::FFT fft{ fftOrder };
    std::vector<float> window;
    std::vector<float> midFrame = std::vector<float> ((size_t) frameSize, 0.0f);
    std::vector<float> sideFrame = std::vector<float> ((size_t) frameSize, 0.0f);
    std::vector<float> work = std::vector<float> ((size_t) frameSize * 2, 0.0f);
    int fill = 0;
};

// Only regular files are opened: a FIFO or a device named like a song would block the reader.
std::unique_ptr<juce::AudioFormatReader> openSong (const juce::String& path)
{
    if (!juce::File::isAbsolutePath (path))
        return nullptr;

    std::error_code error;
    if (!std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), error))
        return nullptr;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (juce::File (path)));
}

bool allFinite (const LogFreqCurve& curve)
{
    return std::all_of (curve.begin(), curve.end(), [] (float v) { return std::isfinite (v); });
}

struct SongCurves
{
    LogFreqCurve midTrendDb, sideTrendDb, fineDb;
    float topHz = 0.0f;
};

Outcome analyse (const juce::String& path, SongCurves& curves, const SongCancelQuery& cancel)
{
    const auto reader = openSong (path);
    if (reader == nullptr)
        return Outcome::unreadable;

    // A header without a usable rate or channel count describes no audio that can be measured.
    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    if (!std::isfinite (rate) || rate <= 0.0 || channels <= 0)
        return Outcome::unreadable;

    const int chunk = std::clamp (largestChunkSamples / channels, 1, chunkSamples);
    juce::AudioBuffer<float> buffer (channels, chunk);
    FrameAccumulator frames (channels >= 2);
    const float channelScale = 1.0f / (float) channels;

    bool readFailed = false;
    const auto longestSilentRun = (juce::int64) (longestSilentRunSeconds * rate);
    juce::int64 silentRun = 0;
    for (juce::int64 start = 0; start < reader->lengthInSamples && silentRun < longestSilentRun; start += chunk)
    {
        if (cancel && cancel())
            return Outcome::cancelled;

        // A failed read ends the song there; its zero-filled chunk is not used. (The framework's
        // MP3 reader announces twice the length of an MPEG-2 file, 16 to 24 kHz, and fails once
        // the real audio ends, so a failure is not taken for a broken file by itself.)
        const int n = (int) std::min ((juce::int64) chunk, reader->lengthInSamples - start);
        if (!reader->read (buffer.getArrayOfWritePointers(), channels, start, n))
        {
            readFailed = true;
            break;
        }

        const float* const* data = buffer.getArrayOfReadPointers();
        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            bool silent = true;
            for (int c = 0; c < channels; ++c)
            {
                sum += data[c][i];
                silent = silent && data[c][i] == 0.0f;
            }
            const float side = channels >= 2 ? (data[0][i] - data[1][i]) * 0.5f : 0.0f;
            frames.push (sum * channelScale, side);
            silentRun = silent ? silentRun + 1 : 0;
        }
    }

    // Too little music before a failed read: the file could not be read, whatever it held.
    if (frames.frames * (double) hopSize / rate < minimumSeconds)
        return readFailed ? Outcome::unreadable : Outcome::tooShort;

    const auto mid = analyseRecordingSpectrum (frames.midPower, frames.frames, rate);
    if (!mid.valid || (int) mid.trendDb.size() != LogFreqGrid::points)
        return Outcome::failed;

    curves.midTrendDb = mid.trendDb;
    curves.fineDb = mid.smoothSpectrumDb;
    curves.topHz = mid.topHz;
    curves.sideTrendDb = analyseRecordingSpectrum (frames.sidePower, frames.frames, rate).trendDb;
    if ((int) curves.sideTrendDb.size() != LogFreqGrid::points)
        curves.sideTrendDb.clear();

    // Samples too large for the transform leave infinities that no curve may carry on.
    if (!allFinite (curves.midTrendDb) || !allFinite (curves.sideTrendDb) || !allFinite (curves.fineDb)
        || !std::isfinite (curves.topHz))
        return Outcome::failed;

    normaliseCurves (curves.midTrendDb, curves.sideTrendDb.empty() ? nullptr : &curves.sideTrendDb,
                     curves.fineDb.size() == curves.midTrendDb.size() ? &curves.fineDb : nullptr);
    return Outcome::analysed;
}

juce::String errorText (const juce::String& path, Outcome outcome)
{
    const auto name = songFileName (path);
    switch (outcome)
    {
        case Outcome::unreadable: return name + ": can't read this file (WAV, AIFF, FLAC or MP3).";
        case Outcome::tooShort: return name + ": too short or too quiet.";
        case Outcome::failed: return name + ": analysis failed.";
        case Outcome::analysed:
        case Outcome::cancelled: break;
    }
    return {};
}

// Running sums of 480 points with the number of curves added.
struct CurveSum
{
    std::vector<double> sum = std::vector<double> ((size_t) LogFreqGrid::points, 0.0);
    int count = 0;

    void add (const LogFreqCurve& curve)
    {
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += curve[i];
        ++count;
    }

    LogFreqCurve mean() const
    {
        LogFreqCurve curve (sum.size());
        for (size_t i = 0; i < sum.size(); ++i)
            curve[i] = (float) (sum[i] / count);
        return curve;
    }
};
} // namespace

bool analyseSongFile (const juce::String& path, LogFreqCurve& midTrendDb, LogFreqCurve& sideTrendDb, float& topHz,
                      juce::String& error, LogFreqCurve& fineDb, const SongCancelQuery& cancel)
{
    SongCurves curves;
    const auto outcome = analyse (path, curves, cancel);
    if (outcome != Outcome::analysed)
    {
        error = errorText (path, outcome);
        return false;
    }

    midTrendDb = std::move (curves.midTrendDb);
    sideTrendDb = std::move (curves.sideTrendDb);
    fineDb = std::move (curves.fineDb);
    topHz = curves.topHz;
    return true;
}

bool buildMatchProfile (const juce::StringArray& paths, const juce::String& name, MatchProfile& profile,
                        juce::StringArray& errors, const SongProgress& progress, const SongCancelQuery& cancel,
                        std::vector<bool>* fileUsed)
{
    if (fileUsed != nullptr)
        fileUsed->assign ((size_t) paths.size(), false);

    CurveSum mid, side, fine;
    float top = 0.0f;
    const int total = paths.size();

    for (int i = 0; i < total; ++i)
    {
        if (cancel && cancel())
            return false;

        LogFreqCurve midTrend, sideTrend, fineCurve;
        float fileTop = 0.0f;
        juce::String error;
        if (analyseSongFile (paths[i], midTrend, sideTrend, fileTop, error, fineCurve, cancel))
        {
            mid.add (midTrend);
            if ((int) fineCurve.size() == LogFreqGrid::points)
                fine.add (fineCurve);
            if ((int) sideTrend.size() == LogFreqGrid::points)
                side.add (sideTrend);
            if (fileTop > 0.0f)
                top = top == 0.0f ? fileTop : std::min (top, fileTop);
            if (fileUsed != nullptr)
                (*fileUsed)[(size_t) i] = true;
        }
        else if (error.isEmpty())
        {
            return false; // cancelled while reading
        }
        else
        {
            errors.add (error);
        }

        if (progress)
            progress (i + 1, total);
    }

    if (mid.count == 0)
        return false;

    profile.name = name;
    profile.curveDb = mid.mean();
    profile.curveSideDb = side.count == mid.count ? side.mean() : LogFreqCurve{};
    profile.topHz = top;
    profile.fineDb = fine.count == mid.count ? fine.mean() : LogFreqCurve{};

    const auto complete = [] (LogFreqCurve& c) { return (int) c.size() == LogFreqGrid::points ? &c : nullptr; };
    normaliseCurves (profile.curveDb, complete (profile.curveSideDb), complete (profile.fineDb));
    return true;
}
