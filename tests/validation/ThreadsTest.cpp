#include "core/PlenwickAudioProcessor.h"
#include "editor/PlenwickAudioProcessorEditor.h"
#include "panels/processors/ResonancePanel.h"

#include "support/ModulePageParameters.h"
#include "support/PacedAutomation.h"
#include "support/Signals.h"
#include "tools/host/XDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    signals::fillUniformNoise (buffer, 0.25f, random);
}

// The editor's processors page, found among its children.
ResonancePanel* findProcessorsPage (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* page = dynamic_cast<ResonancePanel*> (child))
            return page;
    return nullptr;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

// A host's audio thread: blocks of noise until told to stop.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p)
        : worker (
            [this, &p]
            {
                juce::AudioBuffer<float> block (2, 512);
                juce::MidiBuffer midi;
                juce::Random random (1);
                while (!stop)
                {
                    fillNoise (block, random);
                    p.processBlock (block, midi);
                    if (!allFinite (block))
                        nonFinite = true;
                    ++blocks;
                }
            })
    {
    }

    ~AudioThread() { finish(); }

    void finish()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
    }

    std::atomic<bool> stop{ false }, nonFinite{ false };
    std::atomic<int> blocks{ 0 };

private:
    std::thread worker;
};

} // namespace

TEST (Threads, EditorOpensAndClosesWhileAudioRunsAndParametersMove)
{
    if (!OrvelHost::prepareBareDisplay())
        GTEST_SKIP() << "no X display: CTest runs this on an Xvfb of its own";

    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor);

    // A host's automation thread moving every kind of parameter.
    const auto& parameters = processor.getParameters();
    testing_support::PacedAutomation automation (
        16, 2,
        [&] (juce::Random& random)
        { parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat()); });

    // Each round shows the plug-in's own window and runs the message loop, before and after a
    // possible scale change, longer than the slowest timer period of the window (the Analog EQ
    // panel's 66 ms), so its timers, its panels' and the processor's run against the audio and
    // the automation; every third round the host changes its content scale while the window is
    // open, as when it is dragged to another screen. The processors page shows a page of its own
    // in each round, so every page meets the audio.
    constexpr int rounds = 24, roundMs = 2 * 80;
    for (int round = 0; round < rounds; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<PlenwickAudioProcessorEditor*> (editor.get()), nullptr) << "the plug-in's own editor";
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        editor->addToDesktop (0);
        editor->setVisible (true);
        EXPECT_TRUE (editor->isOnDesktop());
        auto* page = findProcessorsPage (*editor);
        ASSERT_NE (page, nullptr);
        page->setTab (round % ResonancePanel::tabCount);
        automation.dispatchFor (roundMs / 2);
        if (round % 3 == 2)
            editor->setScaleFactor (round % 2 == 0 ? 1.25f : 1.5f);
        automation.dispatchFor (roundMs / 2);
        editor.reset();
        automation.dispatchFor (5);
        EXPECT_EQ (processor.getActiveEditor(), nullptr) << "round " << round;
    }

    automation.stop();
    audio.finish();
    EXPECT_FALSE (audio.nonFinite);
    EXPECT_GT (audio.blocks, rounds) << "audio ran all along";
    processor.releaseResources();
}

TEST (Threads, ModulePagesShowWhileAudioRunsAndTheirParametersMove)
{
    if (!OrvelHost::prepareBareDisplay())
        GTEST_SKIP() << "no X display: CTest runs this on an Xvfb of its own";

    PlenwickAudioProcessor processor;
    const auto ids = testing_support::modulePageParameters (processor);
    // The modules whose meters the pages read stay on; the automation moves everything else.
    for (const char* id : testing_support::meteredModuleSwitches)
    {
        ASSERT_NE (std::find (ids.begin(), ids.end(), id), ids.end()) << id << " is bound on the pages";
        processor.apvts.getParameter (id)->setValueNotifyingHost (1.0f);
    }
    std::vector<juce::AudioProcessorParameter*> automated;
    for (const auto& id : ids)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const bool metered =
            std::any_of (std::begin (testing_support::meteredModuleSwitches),
                         std::end (testing_support::meteredModuleSwitches), [&] (const char* s) { return id == s; });
        if (!metered)
            automated.push_back (parameter);
    }
    ASSERT_FALSE (automated.empty());
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor);

    testing_support::PacedAutomation automation (
        16, 5,
        [&] (juce::Random& random)
        { automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat()); });

    // COMP, REVERSE, SWEEP and MAX in turn, each long enough for several ticks of its panel's
    // timer (33 or 50 ms) against the audio and the automation.
    const int pages[] = { ResonancePanel::COMP, ResonancePanel::REVERSE, ResonancePanel::SWEEP, ResonancePanel::MAX };
    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* page = findProcessorsPage (*editor);
        ASSERT_NE (page, nullptr);
        page->setTab (pages[round % 4]);
        automation.dispatchFor (200);
        editor.reset();
        automation.dispatchFor (5);
    }

    automation.stop();
    audio.finish();
    EXPECT_FALSE (audio.nonFinite);
    EXPECT_GT (audio.blocks, 8) << "audio ran all along";
    processor.releaseResources();
}

TEST (Threads, FiftyInstancesRunSideBySide)
{
    // As in a big project: every instance made and prepared on the message thread, then
    // processed by a pool of audio threads at once, then released and destroyed.
    constexpr int instances = 50, threads = 4, rounds = 8;
    std::vector<std::unique_ptr<PlenwickAudioProcessor>> all;
    for (int i = 0; i < instances; ++i)
    {
        all.push_back (std::make_unique<PlenwickAudioProcessor>());
        all.back()->prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 256);
    }

    std::atomic<bool> nonFinite{ false };
    std::atomic<int> blocks{ 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (
            [&, t]
            {
                juce::AudioBuffer<float> block (2, 256);
                juce::MidiBuffer midi;
                juce::Random random (t);
                for (int round = 0; round < rounds; ++round)
                    for (int i = t; i < instances; i += threads)
                    {
                        fillNoise (block, random);
                        all[(size_t) i]->processBlock (block, midi);
                        nonFinite = nonFinite || !allFinite (block);
                        ++blocks;
                    }
            });
    for (auto& worker : pool)
        worker.join();

    for (auto& p : all)
        p->releaseResources();
    all.clear();
    EXPECT_FALSE (nonFinite);
    EXPECT_EQ (blocks, instances * rounds);
}

TEST (Threads, ParametersSetFromSeveralThreadsAtOnceNeverStall)
{
    // Hosts set parameters from their message thread, their audio thread and automation or
    // control-surface threads, all at once. The listener's answers write further parameters
    // while the framework holds the changed one's lock, the timer writes and announces, and the
    // audio thread takes the macro locks every block: none of it may wait on another for good.
    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    AudioThread audio (processor);

    // The listened parameters and the ones their answers write, then any parameter at all.
    const juce::StringArray coupled{ "presetIndex",     "stackedMode",  "autoMode", "vibeAmount", "aeqPresetIndex",
                                     "autoGainEnabled", "postVolumeDb", "aeqKnob0", "aeqKnob5",   "aeqKnob11" };
    std::vector<juce::RangedAudioParameter*> hot;
    for (const auto& id : coupled)
        hot.push_back (processor.apvts.getParameter (id));
    const auto& all = processor.getParameters();

    constexpr int writers = 3, writesPerThread = 20000;
    std::atomic<int> progress{ 0 }, finished{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back (
            [&, t]
            {
                juce::Random random (100 + t);
                for (int i = 0; i < writesPerThread; ++i)
                {
                    auto* p = random.nextInt (4) != 0 ? hot[(size_t) random.nextInt ((int) hot.size())]
                                                      : all[random.nextInt (all.size())];
                    p->setValueNotifyingHost (random.nextFloat());
                    ++progress;
                }
                ++finished;
            });

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A host's loading thread restores the state over and over while the writers' answers run, one
    // restore at a time with the message thread's: none may wait for an answer on its way.
    std::mutex restoring;
    std::atomic<int> restores{ 0 };
    std::atomic<bool> restorerDone{ false };
    threads.emplace_back (
        [&]
        {
            while (finished.load() < writers)
            {
                {
                    const std::lock_guard<std::mutex> one (restoring);
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                }
                ++restores;
                std::this_thread::yield();
            }
            restorerDone = true;
        });

    // This thread is the message thread: the timer's ticks, the user's own moves, now and then a
    // saved state restored.
    juce::Random random (7);
    int lastProgress = -1, stalledRounds = 0;
    while (finished.load() < writers)
    {
        processor.timerCallback();
        hot[(size_t) random.nextInt ((int) hot.size())]->setValueNotifyingHost (random.nextFloat());
        if (random.nextInt (50) == 0)
            if (std::unique_lock<std::mutex> one (restoring, std::try_to_lock); one.owns_lock())
                processor.setStateInformation (state.getData(), (int) state.getSize());
        ++progress;

        // A watchdog that counts the writers' steps rather than time: a minute without one is a
        // stall, whatever the machine's speed.
        const int now = progress.load();
        stalledRounds = now == lastProgress + 1 ? stalledRounds + 1 : 0;
        lastProgress = now;
        if (stalledRounds > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (stalledRounds > 60000)
        {
            ADD_FAILURE() << "parameter writers stalled: " << finished.load() << " of " << writers << " finished";
            std::abort(); // the stuck threads cannot be joined
        }
    }
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (!restorerDone.load() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (!restorerDone.load())
    {
        ADD_FAILURE() << "a restore stalled after the writers finished";
        std::abort(); // the stuck thread cannot be joined
    }
    for (auto& t : threads)
        t.join();
    EXPECT_GT (restores.load(), 0);

    processor.timerCallback();
    audio.finish();
    EXPECT_FALSE (audio.nonFinite);
    processor.releaseResources();
}
