#include "core/PlenwickAudioProcessor.h"
#include "tests/modules/SongFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// PlenwickAudioProcessor::learnModule after a LEARN that captured the full 30 s of music at
// 48 kHz: the resonance analysis and the GLUE, MULTI, NY and M/S learns it finishes with, on the
// calling thread (the message thread in the plug-in, where it holds up the page's timer). The
// capture itself plays through the whole processor outside the timed part.
namespace
{
constexpr double learnRate = 48000.0;
constexpr int learnBlockSize = 512;

// Music-like pink noise with two ringing tones for the analysis to find.
juce::AudioBuffer<float> makeMusic()
{
    auto music = songfixtures::noiseSong (2, (int) learnRate * 8);
    for (int i = 0; i < music.getNumSamples(); ++i)
    {
        const double t = i / learnRate;
        const float tones = (float) (0.03 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * t)
                                     + 0.02 * std::sin (juce::MathConstants<double>::twoPi * 740.0 * t));
        for (int c = 0; c < 2; ++c)
            music.addSample (c, i, tones);
    }
    return music;
}

void setOn (PlenwickAudioProcessor& processor, const char* id)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (1.0f);
}

// Plays the music until the capture stops by itself at 30 s; false if it never does.
bool captureThirtySeconds (PlenwickAudioProcessor& processor, const juce::AudioBuffer<float>& music)
{
    processor.startLearn();
    juce::AudioBuffer<float> block (2, learnBlockSize);
    juce::MidiBuffer midi;
    const int blocksInMusic = music.getNumSamples() / learnBlockSize;
    for (int n = 0; n < (int) (40.0 * learnRate) / learnBlockSize; ++n)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, music, c, (n % blocksInMusic) * learnBlockSize, learnBlockSize);
        processor.processBlock (block, midi);
        if (processor.getLearnState() == LearnState::stopped)
            return true;
    }
    return false;
}

void learnModuleAfter30Seconds (benchmark::State& state)
{
    const auto music = makeMusic();
    auto processor = std::make_unique<PlenwickAudioProcessor>();
    for (const char* id : { "glueEnabled", "mbEnabled", "nyEnabled", "msEnabled" })
        setOn (*processor, id);
    processor->prepareToPlay (learnRate, learnBlockSize);

    juce::String message;
    for (auto _ : state)
    {
        state.PauseTiming();
        const bool captured = captureThirtySeconds (*processor, music);
        state.ResumeTiming();
        if (!captured)
        {
            state.SkipWithError ("the capture never stopped");
            break;
        }

        const bool finished = processor->learnModule (message);
        benchmark::DoNotOptimize (finished);
    }
    state.SetLabel (message.toStdString());
}
} // namespace

// Each iteration first plays 30 s through the whole chain untimed, so a few iterations suffice.
BENCHMARK (learnModuleAfter30Seconds)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
