#include "air/AirFrames.h"
#include "core/PlenwickAudioProcessor.h"
#include "panels/air/AirPanel.h"

#include "support/NoisePlayer.h"
#include "support/RecordingUiDialogs.h"
#include "support/SandboxHome.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
juce::File writeNoiseSong (const juce::File& file, double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (seconds * 48000.0));
    juce::Random random (3);
    signals::fillUniformNoise (buffer, 0.2f, random);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}
} // namespace

// The AIR page on the desktop, every sub-tab in turn, while a host's audio thread plays and a
// song file loads and is analysed: the page's timer, FIND, AUTO and CLEAR read what the audio
// and loader threads write.
TEST (Threads, AirPageShowsEverySubTabWhileAudioAndASongLoadRun)
{
    if (!OrvelHost::prepareBareDisplay())
        GTEST_SKIP() << "no X display: CTest runs this on an Xvfb of its own";

    testing_support::SandboxHome home ("orvel-air-threads");
    testing_support::TemporaryFolder folder ("orvel-air-threads-song");
    const auto song = writeNoiseSong (folder / "noise.wav", 10.0);

    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.apvts.getParameter ("airEnabled")->setValueNotifyingHost (1.0f);

    testing_support::NoisePlayer audio (processor, 5);

    testing_support::RecordingUiDialogs dialogs;
    auto* mm = juce::MessageManager::getInstance();
    {
        AirPanel panel (processor);
        panel.setSize (544, 346);
        panel.addToDesktop (0);
        panel.setVisible (true);

        auto press = [&panel] (const juce::String& text)
        {
            for (auto* child : panel.getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child);
                    button != nullptr && button->getButtonText() == text)
                    return button->onClick(), true;
            return false;
        };

        // AUTO with no song asks for one and starts its load.
        ASSERT_TRUE (press ("AUTO"));
        dialogs.scriptFiles ({ song });
        dialogs.answerPending();

        // Longer than two ticks of the page's 100 ms timer per sub-tab, twice round.
        for (int round = 0; round < 2 * AirPanel::subTabCount; ++round)
        {
            panel.setSubTab (round % AirPanel::subTabCount);
            if (round == AirPanel::ring)
                press ("FIND");
            mm->runDispatchLoopUntil (250);
        }
        EXPECT_NE (processor.getAirFrames().getLoadState(), AirFrames::loadNone);

        // CLEAR while the load may still run; the page keeps drawing.
        panel.setSubTab (AirPanel::frames);
        ASSERT_TRUE (press ("CLEAR"));
        EXPECT_EQ (processor.getAirFrames().getLoadState(), AirFrames::loadNone);
        mm->runDispatchLoopUntil (250);
    }

    audio.stop();
    EXPECT_FALSE (audio.heardNonFinite());
    EXPECT_GT (audio.blocks(), 0) << "audio ran all along";
    processor.releaseResources();
}
