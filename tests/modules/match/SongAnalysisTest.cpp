#include "modules/match/SongAnalysis.h"
#include "modules/SongFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sys/stat.h>
#include <thread>

using namespace songfixtures;

namespace
{
constexpr double songRate = 44100.0;

struct Analysis
{
    bool ok = false;
    LogFreqCurve mid, side, fine;
    float topHz = -1.0f;
    juce::String error;
};

Analysis analyseFile (const juce::File& file, const SongCancelQuery& cancel = {})
{
    Analysis a;
    a.ok = analyseSongFile (file.getFullPathName(), a.mid, a.side, a.topHz, a.error, a.fine, cancel);
    return a;
}

double meanBetween (const LogFreqCurve& c, double lowHz, double highHz)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < (int) c.size(); ++i)
    {
        const double f = LogFreqGrid::frequencyHz (i);
        if (f >= lowHz && f <= highHz)
        {
            sum += c[(size_t) i];
            ++count;
        }
    }
    return sum / count;
}

bool curveIsFinite (const LogFreqCurve& c)
{
    return std::all_of (c.begin(), c.end(), [] (float v) { return std::isfinite (v); });
}

// Seconds of noise then seconds of digital silence.
juce::AudioBuffer<float> loudThenSilent (double loudSeconds, double silentSeconds, int channels = 2)
{
    const int loud = (int) (loudSeconds * songRate);
    auto audio = noiseSong (channels, loud + (int) (silentSeconds * songRate));
    audio.clear (loud, audio.getNumSamples() - loud);
    return audio;
}
} // namespace

// Every format reads, and the curves come out whole, finite and normalised: the mid trend
// averages 0 dB over 100 Hz..10 kHz, and the side (12 dB under the mid) keeps its level
// relative to it. The MP3 encoder's band limit and the 16-bit floor leave the rest alike.
TEST (SongAnalysis, EveryFormatGivesNormalisedCurves)
{
    const ScratchFolder scratch;
    const auto audio = noiseSong (2, (int) (4.0 * songRate));
    Analysis wav;

    for (auto format : { Format::wav, Format::aiff, Format::flac, Format::mp3 })
    {
        const auto file = scratch / (juce::String ("song") + extensionOf (format));
        if (format == Format::mp3 && !lameAvailable())
        {
            ADD_FAILURE() << "lame is missing: run tools/scripts/deps.sh";
            continue;
        }
        ASSERT_TRUE (writeSong (file, audio, songRate, format)) << extensionOf (format);

        const auto a = analyseFile (file);
        ASSERT_TRUE (a.ok) << extensionOf (format) << ": " << a.error;
        EXPECT_TRUE (a.error.isEmpty());
        ASSERT_EQ (a.mid.size(), 480u);
        ASSERT_EQ (a.side.size(), 480u);
        ASSERT_EQ (a.fine.size(), 480u);
        EXPECT_TRUE (curveIsFinite (a.mid) && curveIsFinite (a.side) && curveIsFinite (a.fine));
        EXPECT_NEAR (meanBetween (a.mid, 100.0, 10000.0), 0.0, 1.0e-3) << extensionOf (format);
        EXPECT_NEAR (meanBetween (a.side, 100.0, 10000.0), -12.0, 1.5) << extensionOf (format);

        if (format == Format::wav)
            wav = a;
        else
            EXPECT_NEAR (meanBetween (a.mid, 100.0, 5000.0), meanBetween (wav.mid, 100.0, 5000.0), 0.3)
                << extensionOf (format);
    }
}

TEST (SongAnalysis, FileProblemsNameTheFile)
{
    const ScratchFolder scratch;
    const auto write = [] (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        EXPECT_TRUE (writeSong (file, audio, songRate, Format::wav));
        return file;
    };

    const auto textAsWav = scratch / "notes.wav";
    textAsWav.replaceWithText ("not a song");
    const auto fifo = scratch / "pipe.wav";
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = scratch / "folder.wav";
    folder.createDirectory();

    struct Case
    {
        const char* label;
        juce::String path;
        juce::String error;
    };
    const Case cases[] = {
        { "a text file named .wav", textAsWav.getFullPathName(),
          "notes.wav: can't read this file (WAV, AIFF, FLAC or MP3)." },
        { "a FIFO (must not block)", fifo.getFullPathName(),
          "pipe.wav: can't read this file (WAV, AIFF, FLAC or MP3)." },
        { "a folder", folder.getFullPathName(), "folder.wav: can't read this file (WAV, AIFF, FLAC or MP3)." },
        { "a missing file", (scratch / "gone.flac").getFullPathName(),
          "gone.flac: can't read this file (WAV, AIFF, FLAC or MP3)." },
        { "a relative path", "songs/rel.wav", "rel.wav: can't read this file (WAV, AIFF, FLAC or MP3)." },
        { "a Windows path from another machine", "C:\\Music\\Old Song.mp3",
          "Old Song.mp3: can't read this file (WAV, AIFF, FLAC or MP3)." },
        // 2 s at 44.1 kHz: 20 frames, 1.86 s of material.
        { "2 s of music", write (scratch / "short.wav", noiseSong (2, (int) (2.0 * songRate))).getFullPathName(),
          "short.wav: too short or too quiet." },
        { "4 s of music under -50 dBFS",
          write (scratch / "quiet.wav",
                 []
                 {
                     auto a = noiseSong (2, (int) (4.0 * songRate));
                     a.applyGain (0.01f);
                     return a;
                 }())
              .getFullPathName(),
          "quiet.wav: too short or too quiet." },
        { "2 s of music, then 6 s of silence",
          write (scratch / "tail.wav", loudThenSilent (2.0, 6.0)).getFullPathName(),
          "tail.wav: too short or too quiet." },
    };

    for (const auto& c : cases)
    {
        LogFreqCurve mid{ 1.0f }, side{ 2.0f }, fine{ 3.0f };
        float top = 123.0f;
        juce::String error;
        EXPECT_FALSE (analyseSongFile (c.path, mid, side, top, error, fine)) << c.label;
        EXPECT_EQ (error, c.error) << c.label;
        EXPECT_EQ (mid, LogFreqCurve{ 1.0f }) << c.label << ": outputs untouched";
        EXPECT_EQ (top, 123.0f) << c.label;
    }
}

// Silence neither counts toward the 3 s nor changes the curves: a song whose last part is
// digital silence analyses like its loud part alone.
TEST (SongAnalysis, SilentStretchesAreSkipped)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "loud.wav", loudThenSilent (4.0, 0.0), songRate, Format::wav));
    ASSERT_TRUE (writeSong (scratch / "half.wav", loudThenSilent (4.0, 30.0), songRate, Format::wav));

    const auto loud = analyseFile (scratch / "loud.wav");
    const auto half = analyseFile (scratch / "half.wav");
    ASSERT_TRUE (loud.ok && half.ok) << loud.error << half.error;
    for (size_t i = 0; i < loud.mid.size(); ++i)
        ASSERT_NEAR (half.mid[i], loud.mid[i], 0.25f) << i; // two frames straddle the edge
}

// One channel: the side is silent, at the analysis floor of -200 dB less the mid's offset.
TEST (SongAnalysis, MonoSongHasAFlatSilentSide)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "mono.flac", noiseSong (1, (int) (4.0 * songRate)), songRate, Format::flac));
    const auto a = analyseFile (scratch / "mono.flac");
    ASSERT_TRUE (a.ok) << a.error;
    ASSERT_EQ (a.side.size(), 480u);
    for (const float v : a.side)
        ASSERT_FLOAT_EQ (v, a.side.front());
    EXPECT_LT (a.side.front(), -150.0f);
}

// Bad headers and bad samples end in a text, never in curves of silence or NaN.
TEST (SongAnalysis, HostileContentGivesATextOrFiniteCurves)
{
    const ScratchFolder scratch;
    const auto song = noiseSong (2, (int) (4.0 * songRate));

    // AIFF stores its rate as an 80-bit float: make it infinite, and not a number. (The
    // framework's readers refuse such rates and a WAV rate of 0 already; the analysis checks
    // the rate once more, since a profile at such a rate would be silence or NaN.)
    const auto aiff = scratch / "rate.aiff";
    ASSERT_TRUE (writeSong (aiff, song, songRate, Format::aiff));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (aiff.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    int rateAt = -1;
    for (int i = 0; i + 4 < (int) bytes.getSize(); ++i)
        if (std::memcmp (data + i, "COMM", 4) == 0)
            rateAt = i + 8 + 8; // chunk header, channels, frames, bits
    ASSERT_GT (rateAt, 0);
    for (const auto& [label, mantissaTop] : { std::pair{ "inf", 0x00 }, std::pair{ "nan", 0xc0 } })
    {
        auto patched = bytes;
        auto* p = static_cast<unsigned char*> (patched.getData()) + rateAt;
        p[0] = 0x7f;
        p[1] = 0xff;
        p[2] = (unsigned char) (0x80 | mantissaTop);
        std::fill (p + 3, p + 10, 0);
        ASSERT_TRUE (aiff.replaceWithData (patched.getData(), patched.getSize()));
        const auto a = analyseFile (aiff);
        EXPECT_FALSE (a.ok) << label;
        EXPECT_EQ (a.error, "rate.aiff: can't read this file (WAV, AIFF, FLAC or MP3).") << label;
    }

    // A WAV whose rate field is 0.
    const auto zero = scratch / "zero.wav";
    ASSERT_TRUE (writeSong (zero, song, songRate, Format::wav));
    ASSERT_TRUE (zero.loadFileAsData (bytes));
    std::fill_n (static_cast<char*> (bytes.getData()) + 24, 4, 0);
    ASSERT_TRUE (zero.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (analyseFile (zero).error, "zero.wav: can't read this file (WAV, AIFF, FLAC or MP3).");

    // Float samples: NaN and infinite frames are skipped like silence; so much of them that
    // too little is left reads as too short.
    auto spoiled = song;
    for (int i = 0; i < spoiled.getNumSamples(); i += 1000)
        spoiled.setSample (i % 3 == 0 ? 0 : 1, i, i % 2 == 0 ? NAN : INFINITY);
    ASSERT_TRUE (writeSong (scratch / "nan.wav", spoiled, songRate, Format::wav, true));
    EXPECT_EQ (analyseFile (scratch / "nan.wav").error, "nan.wav: too short or too quiet.");

    auto halfSpoiled = loudThenSilent (8.0, 0.0);
    for (int i = 4 * (int) songRate; i < halfSpoiled.getNumSamples(); i += 1000)
        halfSpoiled.setSample (0, i, NAN);
    ASSERT_TRUE (writeSong (scratch / "halfnan.wav", halfSpoiled, songRate, Format::wav, true));
    const auto usable = analyseFile (scratch / "halfnan.wav");
    EXPECT_TRUE (usable.ok) << usable.error;
    EXPECT_TRUE (curveIsFinite (usable.mid) && curveIsFinite (usable.side) && curveIsFinite (usable.fine));

    // Samples so large that the transform overflows.
    auto huge = song;
    huge.applyGain (1.0e38f / huge.getMagnitude (0, huge.getNumSamples()));
    ASSERT_TRUE (writeSong (scratch / "huge.wav", huge, songRate, Format::wav, true));
    const auto a = analyseFile (scratch / "huge.wav");
    EXPECT_FALSE (a.ok);
    EXPECT_EQ (a.error, "huge.wav: analysis failed.");
}

// A read that fails ends the song: with too little music before it the file is unreadable,
// never a profile of the zeros the reader fills in. An MPEG-2 MP3 (22.05 kHz), whose length the
// framework's reader announces twice over and whose reading therefore fails at its real end,
// is used whole.
TEST (SongAnalysis, FailedReadsEndTheSong)
{
    if (!lameAvailable())
        GTEST_SKIP() << "lame is missing: run tools/scripts/deps.sh";

    const ScratchFolder scratch;
    const auto wav = scratch / "in.wav";
    ASSERT_TRUE (writeSong (wav, noiseSong (2, (int) (8.0 * songRate)), songRate, Format::wav));
    const auto encode = [&wav] (const juce::File& out, juce::StringArray options)
    {
        options.insert (0, "/usr/bin/lame");
        options.addArray ({ "--quiet", wav.getFullPathName(), out.getFullPathName() });
        juce::ChildProcess lame;
        return lame.start (options) && lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0;
    };

    const auto mpeg2 = scratch / "low rate.mp3";
    ASSERT_TRUE (encode (mpeg2, { "--resample", "22.05" }));
    const auto low = analyseFile (mpeg2);
    EXPECT_TRUE (low.ok) << low.error;
    EXPECT_TRUE (curveIsFinite (low.mid) && curveIsFinite (low.side) && curveIsFinite (low.fine));

    // Zeros over a third of the stream from 10 % on: the decoder gives up after 0.7 s.
    const auto damaged = scratch / "damaged.mp3";
    ASSERT_TRUE (encode (damaged, { "-b", "192" }));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (damaged.loadFileAsData (bytes));
    std::fill_n (static_cast<char*> (bytes.getData()) + bytes.getSize() / 10, bytes.getSize() / 3, 0);
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (analyseFile (damaged).error, "damaged.mp3: can't read this file (WAV, AIFF, FLAC or MP3).");
}

// The cancel query is asked while a file is read, not only between files: a cancelled
// analysis stops at once, without an error text.
TEST (SongAnalysis, CancelStopsInsideAFile)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "long.wav", loudThenSilent (10.0, 0.0), songRate, Format::wav));

    int asked = 0;
    const auto a = analyseFile (scratch / "long.wav", [&asked] { return ++asked > 3; });
    EXPECT_FALSE (a.ok);
    EXPECT_TRUE (a.error.isEmpty());
    EXPECT_EQ (asked, 4) << "stopped at the fourth chunk";

    asked = 0;
    EXPECT_TRUE (analyseFile (scratch / "long.wav", [&asked] { return ++asked > 1000; }).ok);
    EXPECT_EQ (asked, (int) std::ceil (10.0 * songRate / 8192.0)) << "asked once per 8192-sample chunk";
}

// A header may announce far more samples than the file holds; the reader fills the rest with
// zeros. Ten minutes of digital silence end the reading, so a FLAC that claims 2^36 samples
// (18 days) is read in about as many chunks as 4 s of music and 10 minutes take.
TEST (SongAnalysis, AnnouncedLengthBeyondTheAudioEndsAfterTenSilentMinutes)
{
    const ScratchFolder scratch;
    const auto flac = scratch / "claims.flac";
    ASSERT_TRUE (writeSong (flac, noiseSong (2, (int) (4.0 * songRate)), songRate, Format::flac));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (flac.loadFileAsData (bytes));
    auto* streamInfo = static_cast<unsigned char*> (bytes.getData()) + 8; // after "fLaC" and the block header
    streamInfo[13] |= 0x0f;                                               // the 36-bit total sample count
    std::fill_n (streamInfo + 14, 4, 0xff);
    ASSERT_TRUE (flac.replaceWithData (bytes.getData(), bytes.getSize()));

    int chunks = 0;
    const auto a = analyseFile (flac, [&chunks] { return ++chunks > 100000; });
    EXPECT_TRUE (a.ok) << a.error;
    EXPECT_LE (chunks, (int) std::ceil ((4.0 + 600.0) * songRate / 8192.0) + 1);
}

// All state is the call's own: analyses running side by side give what one alone gives.
TEST (SongAnalysis, ConcurrentAnalysesAgree)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "a.flac", noiseSong (2, (int) (5.0 * songRate), 11), songRate, Format::flac));
    ASSERT_TRUE (writeSong (scratch / "b.wav", noiseSong (2, (int) (5.0 * songRate), 12), songRate, Format::wav));
    const auto aloneA = analyseFile (scratch / "a.flac");
    const auto aloneB = analyseFile (scratch / "b.wav");

    Analysis togetherA, togetherB;
    std::thread first ([&] { togetherA = analyseFile (scratch / "a.flac"); });
    std::thread second ([&] { togetherB = analyseFile (scratch / "b.wav"); });
    first.join();
    second.join();
    EXPECT_EQ (togetherA.mid, aloneA.mid);
    EXPECT_EQ (togetherA.side, aloneA.side);
    EXPECT_EQ (togetherB.mid, aloneB.mid);
    EXPECT_EQ (togetherB.fine, aloneB.fine);
}

//==============================================================================
namespace
{
struct Build
{
    bool ok = false;
    MatchProfile profile;
    juce::StringArray errors;
    std::vector<bool> used;
    std::vector<std::pair<int, int>> progress;
};

Build build (const juce::StringArray& paths, const SongCancelQuery& cancel = {})
{
    Build b;
    b.profile.name = "untouched";
    b.ok = buildMatchProfile (
        paths, "REF", b.profile, b.errors, [&b] (int done, int total) { b.progress.emplace_back (done, total); },
        cancel, &b.used);
    return b;
}
} // namespace

TEST (SongAnalysis, ProfileAveragesTheUsableSongs)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "one.wav", noiseSong (2, (int) (4.0 * songRate), 21), songRate, Format::wav));
    ASSERT_TRUE (writeSong (scratch / "short.wav", noiseSong (2, (int) (2.0 * songRate), 22), songRate, Format::wav));
    ASSERT_TRUE (writeSong (scratch / "mono.flac", noiseSong (1, (int) (4.0 * songRate), 23), songRate, Format::flac));
    const juce::StringArray paths{ (scratch / "one.wav").getFullPathName(), (scratch / "short.wav").getFullPathName(),
                                   (scratch / "mono.flac").getFullPathName() };

    const auto b = build (paths);
    ASSERT_TRUE (b.ok);
    EXPECT_EQ (b.errors, juce::StringArray{ "short.wav: too short or too quiet." });
    EXPECT_EQ (b.used, (std::vector<bool>{ true, false, true }));
    EXPECT_EQ (b.progress, (std::vector<std::pair<int, int>>{ { 1, 3 }, { 2, 3 }, { 3, 3 } }));
    EXPECT_EQ (b.profile.name, "REF");

    // The mean of the two files' curves, normalised once more.
    const auto one = analyseFile (scratch / "one.wav");
    const auto mono = analyseFile (scratch / "mono.flac");
    LogFreqCurve mid (480), side (480), fine (480);
    for (size_t i = 0; i < 480; ++i)
    {
        mid[i] = (one.mid[i] + mono.mid[i]) / 2.0f;
        side[i] = (one.side[i] + mono.side[i]) / 2.0f;
        fine[i] = (one.fine[i] + mono.fine[i]) / 2.0f;
    }
    normaliseCurves (mid, &side, &fine);
    ASSERT_EQ (b.profile.curveDb.size(), 480u);
    ASSERT_EQ (b.profile.curveSideDb.size(), 480u) << "the mono song's silent side counts like any other";
    ASSERT_EQ (b.profile.fineDb.size(), 480u);
    for (size_t i = 0; i < 480; ++i)
    {
        ASSERT_NEAR (b.profile.curveDb[i], mid[i], 1.0e-3f) << i;
        ASSERT_NEAR (b.profile.curveSideDb[i], side[i], 1.0e-3f) << i;
        ASSERT_NEAR (b.profile.fineDb[i], fine[i], 1.0e-3f) << i;
    }
}

// The profile's top is the lowest cliff found; a song without one does not pull it to 0.
TEST (SongAnalysis, ProfileTopIsTheLowestCliff)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "low.wav", cliffSong ((int) (4.0 * songRate), songRate, 15600.0, 1), songRate,
                            Format::wav));
    ASSERT_TRUE (writeSong (scratch / "high.wav", cliffSong ((int) (4.0 * songRate), songRate, 16100.0, 2), songRate,
                            Format::wav));
    ASSERT_TRUE (writeSong (scratch / "open.wav", noiseSong (2, (int) (4.0 * songRate), 3), songRate, Format::wav));

    const auto low = analyseFile (scratch / "low.wav");
    const auto high = analyseFile (scratch / "high.wav");
    const auto open = analyseFile (scratch / "open.wav");
    ASSERT_NEAR (low.topHz, 15600.0f, 300.0f);
    ASSERT_NEAR (high.topHz, 16100.0f, 300.0f);
    ASSERT_LT (low.topHz, high.topHz);
    ASSERT_EQ (open.topHz, 0.0f);

    const auto path = [&scratch] (const char* name) { return (scratch / name).getFullPathName(); };
    const struct
    {
        juce::StringArray paths;
        float top;
    } cases[] = {
        { { path ("high.wav"), path ("open.wav") }, high.topHz },
        { { path ("open.wav"), path ("high.wav") }, high.topHz },
        { { path ("high.wav"), path ("low.wav") }, low.topHz },
        { { path ("open.wav") }, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto b = build (c.paths);
        ASSERT_TRUE (b.ok);
        EXPECT_EQ (b.profile.topHz, c.top) << c.paths.joinIntoString (", ");
    }
}

TEST (SongAnalysis, NothingUsableOrCancelledLeavesTheProfileAlone)
{
    const ScratchFolder scratch;
    ASSERT_TRUE (writeSong (scratch / "good.wav", noiseSong (2, (int) (4.0 * songRate)), songRate, Format::wav));
    ASSERT_TRUE (writeSong (scratch / "short.wav", noiseSong (2, (int) songRate), songRate, Format::wav));
    const auto good = (scratch / "good.wav").getFullPathName();
    const auto bad = (scratch / "short.wav").getFullPathName();

    auto b = build ({ bad, bad });
    EXPECT_FALSE (b.ok);
    EXPECT_EQ (b.errors.size(), 2);
    EXPECT_EQ (b.profile.name, "untouched");

    b = build ({});
    EXPECT_FALSE (b.ok);
    EXPECT_TRUE (b.errors.isEmpty() && b.progress.empty());

    // Cancelled before the second file although the first was usable.
    bool firstDone = false;
    MatchProfile profile;
    profile.name = "untouched";
    juce::StringArray errors;
    EXPECT_FALSE (buildMatchProfile (
        { good, good }, "REF", profile, errors, [&firstDone] (int, int) { firstDone = true; },
        [&firstDone] { return firstDone; }));
    EXPECT_EQ (profile.name, "untouched");
    EXPECT_TRUE (errors.isEmpty());
}

// ctest-labels: threaded
