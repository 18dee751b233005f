/*
 * Times MATCH and RESO block processing at 48 kHz stereo, each alone and together. It also times
 * two computations from the message thread: the match-gain fit and the recording spectrum
 * analysis. Stages prepares both processors, enables each by bit flag, and gives them fixed gains
 * and cuts. matchResoBlock feeds Stages blocks cycled from 4 s of noise and reports samples per
 * second and a real-time factor. learnedCurves builds a synthetic power spectrum and derives the
 * mid and side curves that matchFit uses.
 */
#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/MatchEq.h"
#include "modules/match/MatchTargets.h"
#include "modules/match/RecordingAnalysis.h"

#include <benchmark/benchmark.h>
#include <memory>

// MATCH and RESO at 48 kHz stereo, and the message-thread work behind them. "realtime" is
// seconds of audio processed per second of CPU: the real-time factor.
namespace
{
constexpr double matchResoRate = 48000.0;

enum Part : int64_t
{
    match = 1,   // 29 active third-octave bands
    reso = 2,    // 7 dynamic cuts
    capture = 4, // the LEARN capture running
    allParts = match | reso | capture
};

struct Stages
{
    MatchEq matchEq;
    ResonanceCutter resonanceCutter;

    Stages (int blockSize, int64_t parts)
    {
        const juce::dsp::ProcessSpec spec{ matchResoRate, (juce::uint32) blockSize, 2 };
        matchEq.prepare (spec);
        resonanceCutter.prepare (spec);

        // Both stages are called for every block; a clear bit only disables a stage, so the
        // disabled path is still timed.
        matchEq.setEnabled ((parts & match) != 0);
        std::array<float, MatchEq::maxBands> gains{};
        for (size_t k = 0; k < gains.size(); ++k)
            gains[k] = k % 2 == 0 ? 2.5f : -1.5f;
        matchEq.setBandGains (gains, true);

        resonanceCutter.setEnabled ((parts & reso) != 0);
        resonanceCutter.setDynamic (true);
        for (int k = 0; k < ResonanceCutter::numCuts; ++k)
            resonanceCutter.setCut (k, true, 200.0f * (float) (k + 1), -8.0f, 6.0f);
        if ((parts & capture) != 0)
            resonanceCutter.startLearn();
    }

    void process (juce::AudioBuffer<float>& block)
    {
        matchEq.process (block);
        resonanceCutter.process (block);
        // A benchmark runs far longer than 30 s of audio: keep the capture going.
        if (resonanceCutter.getLearnState() == LearnState::stopped)
        {
            // Returning to idle before startLearn lets the capture start again.
            resonanceCutter.setLearnState (LearnState::idle);
            resonanceCutter.startLearn();
        }
    }
};

void matchResoBlock (benchmark::State& state, int64_t parts)
{
    const int blockSize = (int) state.range (0);
    auto stages = std::make_unique<Stages> (blockSize, parts);

    constexpr int sourceSeconds = 4;
    juce::AudioBuffer<float> source (2, (int) matchResoRate * sourceSeconds);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.3f);

    juce::AudioBuffer<float> block (2, blockSize);
    // 4 s holds 192000 samples, which makes 3000 blocks of 64 or 375 blocks of 512.
    const int numBlocks = source.getNumSamples() / blockSize;
    int next = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * blockSize, blockSize);
        next = (next + 1) % numBlocks;

        stages->process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / matchResoRate, benchmark::Counter::kIsRate);
}

// A learned spectrum like music with a cliff and some resonances.
MatchLearnedCurves learnedCurves()
{
    // Bin k of the 4097 bins lies at k × 48000 / 8192 ≈ 5.86k Hz. Bin 0 is treated as bin 1 so
    // that log2 never sees zero.
    std::vector<double> power (4097);
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = std::max<double> ((double) k, 1.0) * matchResoRate / 8192.0;
        // The level is -20 dB at 1 kHz and falls 4 dB per octave, with a further 40 dB drop above
        // 16 kHz.
        double db = -20.0 - 4.0 * std::log2 (hz / 1000.0) + (hz > 16000.0 ? -40.0 : 0.0);
        for (const double peak : { 250.0, 900.0, 3000.0 })
            db += 8.0 * std::exp (-0.5 * std::pow (48.0 * std::log2 (hz / peak) / 2.0, 2.0));
        // This converts dB back to linear power.
        power[k] = std::pow (10.0, db / 10.0);
    }
    const auto mid = analyseRecordingSpectrum (power, 1, matchResoRate);
    // Scaling by 0.05 lowers the side spectrum by about 13 dB.
    for (auto& p : power)
        p *= 0.05;
    const auto side = analyseRecordingSpectrum (power, 1, matchResoRate);
    // The curves are the mid spectrum, the mid trend and the side trend.
    return { mid.spectrumDb, mid.trendDb, side.trendDb };
}

// The timer's whole recomputation (main and side fit) for a profile target.
void matchFit (benchmark::State& state)
{
    const auto curves = learnedCurves();
    MatchProfile profile;
    profile.name = "P";
    // A 480-point curve at 0.0 for the main target, with -12.0 for the side curve.
    profile.curveDb = LogFreqCurve (480, 0.0f);
    profile.curveSideDb = LogFreqCurve (480, -12.0f);
    profile.fineDb = profile.curveDb;
    const std::vector<MatchProfile> profiles{ profile };

    MatchCurveSettings settings;
    settings.profileChoice = 1.0f;
    // An argument of 0 turns the fine curve off; any other value turns it on.
    settings.fine = state.range (0) != 0;
    settings.midSide = true;
    for (auto _ : state)
        benchmark::DoNotOptimize (computeMatchGains (curves, profiles, MatchProfile(), settings, matchResoRate));
}

void recordingAnalysis (benchmark::State& state)
{
    // Every bin gets a random power in [1, 2), from a fixed seed.
    std::vector<double> power (4097);
    juce::Random random (3);
    for (auto& p : power)
        p = 1.0 + random.nextDouble();
    for (auto _ : state)
        benchmark::DoNotOptimize (analyseRecordingSpectrum (power, 100, matchResoRate));
}
} // namespace

// Each stage set runs at block sizes 64 and 512.
BENCHMARK_CAPTURE (matchResoBlock, MATCH29, match)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (matchResoBlock, RESO7dynamic, reso)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (matchResoBlock, capture, capture)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (matchResoBlock, all, allParts)->Arg (64)->Arg (512);
BENCHMARK (matchFit)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (recordingAnalysis)->Unit (benchmark::kMillisecond);
