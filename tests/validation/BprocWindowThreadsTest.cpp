#include "bproc_ui/BprocView.h"
#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"

#include "support/Signals.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The band-processor window's content on the plug-in's own model, shown on the desktop round after
// round while a host's audio thread plays: its timer, the model's previews and commits and the
// processor's block callback meet in every module.
TEST (Threads, BandProcessorWindowOpensAndEditsWhileAudioRuns)
{
    if (!OrvelHost::prepareBareDisplay())
        GTEST_SKIP() << "no X display: CTest runs this under xvfb-run";

    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& model = processor.getBprocModel();

    std::atomic<bool> stop{ false }, nonFinite{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (5);
            while (!stop)
            {
                signals::fillUniformNoise (block, 0.25f, random);
                processor.processBlock (block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        if (!std::isfinite (block.getSample (ch, i)))
                            nonFinite = true;
                ++blocks;
            }
        });

    // Longer than two ticks of the window's 100 ms timer per round.
    constexpr int rounds = 12, roundMs = 250;
    auto* mm = juce::MessageManager::getInstance();
    juce::Random random (6);
    for (int round = 0; round < rounds; ++round)
    {
        auto view = std::make_unique<BandProcUi::BprocView> (model, false, "BPROC", true);
        view->setSize (1280, view->getPreferredHeight());
        view->addToDesktop (0);
        view->setVisible (true);
        view->selectModule (BprocUi::Model::moduleKey (round));

        const int band = random.nextInt (21);
        model.setValue ((int) BprocKind::Eq, band, random.nextFloat() * 12.0f - 6.0f);
        model.setValue ((int) BprocKind::Haas, band, random.nextFloat());
        mm->runDispatchLoopUntil (roundMs / 2);
        if (round % 2 == 0)
            model.commitBand (band);
        else
            model.discardBand (band);
        if (round % 5 == 4)
            view->resetPill.onClick();
        mm->runDispatchLoopUntil (roundMs / 2);
        EXPECT_EQ (view->getHeight(), view->getPreferredHeight()) << "round " << round;
        view.reset();
        mm->runDispatchLoopUntil (5);
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (nonFinite);
    EXPECT_GT (blocks, rounds) << "audio ran all along";
    processor.releaseResources();
}
