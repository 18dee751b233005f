#include "bproc_ui/OrvelBprocModel.h"

#include "core/PlenwickAudioProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

// Blocks run on an audio thread while this thread, the message thread, previews, commits,
// discards and resets band values through the window's model. Every block resolves each band
// from the pending edit or the parameter without a lock, so what it applies to a band must always
// be a value the message thread put there: the old one, a preview or a committed one, never a mix
// or a value from between a commit's parameter write and its bit clear.
TEST (BprocPreviewThreads, BlocksOnlyEverResolveOldPendingOrCommittedValues)
{
    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    auto& model = bprocModelOf (processor);

    constexpr int band = 9;
    const float previews[] = { 3.0f, -6.0f, 9.0f, 1.5f, -12.0f };

    // The tone macros add their own share to every band: learnt from a block before anything moves.
    juce::AudioBuffer<float> first (2, 256);
    juce::MidiBuffer midi;
    signals::fillUniformNoise (first, 0.1f, 1);
    processor.processBlock (first, midi);
    const float macroShare = processor.getUiBandSnapshot().eqDb[band];

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::mutex seenLock;
    std::vector<float> seen;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 256);
            juce::MidiBuffer blockMidi;
            juce::Random random (3);
            std::vector<float> local;
            while (!stop)
            {
                signals::fillUniformNoise (block, 0.1f, random);
                processor.processBlock (block, blockMidi);
                local.push_back (processor.getUiBandSnapshot().eqDb[band] - macroShare);
                ++blocks;
            }
            const std::lock_guard<std::mutex> lock (seenLock);
            seen = std::move (local);
        });

    // Each step waits for a block to have run since the step before, however fast the machine.
    const auto afterABlock = [&]
    {
        const int before = blocks.load();
        while (blocks.load() == before)
            std::this_thread::yield();
    };

    std::vector<float> scope (2048);
    for (int round = 0; round < 200; ++round)
    {
        const float v = previews[round % 5];
        model.setValue ((int) BprocKind::Eq, band, v);
        model.setValue ((int) BprocKind::Wide, band, 1.5f);
        afterABlock();
        switch (round % 4)
        {
            case 0: model.commitBand (band); break;
            case 1: model.discardBand (band); break;
            case 2: model.resetBand (band, round % 8 == 2); break;
            default:
                if (round % 20 == 3)
                    model.resetAll();
                else
                    model.commitBand (band);
                break;
        }
        // What the window's views read meanwhile.
        float applied = 0.0f;
        model.getAppliedValue ((int) BprocKind::Eq, band, applied);
        model.copyScopeSamples (scope.data(), (int) scope.size());
        (void) model.getScopeWritePosition();
        (void) model.getHaasPumpLevel (band);
        afterABlock();
    }
    stop = true;
    audio.join();

    ASSERT_GT (seen.size(), 400u);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        bool known = std::abs (seen[i]) < 1.0e-3f;
        for (float v : previews)
            known = known || std::abs (seen[i] - v) < 1.0e-3f;
        ASSERT_TRUE (known) << "block " << i << " applied " << seen[i] << " dB";
    }
    processor.releaseResources();
}

// ctest-labels: threaded
