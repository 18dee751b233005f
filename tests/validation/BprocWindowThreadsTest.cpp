#include "bproc_ui/BprocView.h"
#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"

#include "support/NoisePlayer.h"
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
        GTEST_SKIP() << "no X display: CTest runs this on an Xvfb of its own";

    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& model = bprocModelOf (processor);

    testing_support::NoisePlayer audio (processor, 5);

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

    audio.stop();
    EXPECT_FALSE (audio.heardNonFinite());
    EXPECT_GT (audio.blocks(), rounds) << "audio ran all along";
    processor.releaseResources();
}
