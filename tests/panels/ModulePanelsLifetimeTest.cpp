#include "panels/AlphaCompPanel.h"
#include "panels/DeEsserPanel.h"
#include "panels/MaxPanel.h"
#include "panels/PunchFilterPanel.h"
#include "panels/ReverseVerbPanel.h"
#include "panels/SweepPanel.h"

#include "panels/ModulePanelFixture.h"
#include "support/HangWatch.h"
#include "support/ModulePageParameters.h"
#include "support/PacedAutomation.h"
#include "support/Signals.h"

#include <algorithm>
#include <atomic>
#include <thread>

// No host recorder here: the automation and audio threads would both report to it.
using ModulePanelsLifetime = ModulePanelProcessor;

// A host automates every bound parameter and plays audio while the panels come and go, tick and
// read the meters: nothing touches a destroyed control, and no meter read races (ThreadSanitizer).
TEST_F (ModulePanelsLifetime, PanelsComeAndGoWhileTheHostAutomatesAndPlays)
{
    // Some 20 s under ThreadSanitizer on two busy cores.
    testing_support::HangWatch hangWatch (900);
    std::vector<juce::RangedAudioParameter*> parameters;
    for (const auto& id : testing_support::modulePageParameters (*processor))
    {
        parameters.push_back (processor->apvts.getParameter (id));
        ASSERT_NE (parameters.back(), nullptr) << id;
    }
    ASSERT_FALSE (parameters.empty());
    // The modules whose meters the panels read run all along.
    for (const char* id : testing_support::meteredModuleSwitches)
        setPlain (id, 1.0f);
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    testing_support::PacedAutomation automation (
        32, 11,
        [&] (juce::Random& random)
        {
            auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
            // The metered modules stay on, so their meters keep moving.
            const bool keepOn = std::any_of (std::begin (testing_support::meteredModuleSwitches),
                                             std::end (testing_support::meteredModuleSwitches),
                                             [&] (const char* id) { return parameter->paramID == id; });
            parameter->setValueNotifyingHost (keepOn ? 1.0f : random.nextFloat());
        });
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (12);
            while (!stop)
            {
                signals::fillUniformNoise (block, 0.9f, random);
                processor->processBlock (block, midi);
                ++blocks;
            }
        });

    for (int round = 0; round < 200; ++round)
    {
        hangWatch.step ("building the panels");
        auto comp = std::make_unique<AlphaCompPanel> (*processor);
        auto reverse = std::make_unique<ReverseVerbPanel> (*processor);
        reverse->setEmbedded (true);
        auto deEsser = std::make_unique<DeEsserPanel> (*processor);
        auto sweep = std::make_unique<SweepPanel> (*processor);
        auto max = std::make_unique<MaxPanel> (*processor);
        auto punchFilter = std::make_unique<PunchFilterPanel> (*processor);
        comp->setSize (544, 350);
        reverse->setSize (544, 350);
        deEsser->setSize (340, 230);
        sweep->setSize (544, 350);
        max->setSize (544, 346);
        punchFilter->setSize (544, 350);
        hangWatch.step ("ticking the panels");
        comp->timerCallback();
        reverse->timerCallback();
        max->timerCallback();
        // The bindings' updates posted from the automation thread arrive while the panels live.
        hangWatch.step ("dispatching messages while the panels live");
        automation.nextRound();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        hangWatch.step ("destroying the panels");
    }
    // ... and after they are gone.
    hangWatch.step ("dispatching messages after the panels");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    stop = true;
    hangWatch.step ("joining the automation thread");
    automation.stop();
    hangWatch.step ("joining the audio thread");
    audio.join();
    EXPECT_GE (automation.writes(), 32);
    EXPECT_GT (blocks.load(), 0);
    hangWatch.step ("destroying the processor");
    processor.reset();
}

// ctest-labels: threaded
