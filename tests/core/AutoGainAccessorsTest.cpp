/*
 * Checks that the auto gain accessors and the saved state agree on whether a gain was learned and
 * what it is. The cases cover a new processor, a gain restored from state, a restored value that
 * is clamped, a restored value that is not a number, a gain learned from a boosted sine, and
 * silence. The helpers build a prepared stereo processor, feed it seeded noise, and edit one
 * attribute of the saved XML before restoring it. Each case first checks the accessors, then saves
 * the state again and compares the attribute with them.
 */
#include "StateTestSupport.h"

#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <functional>

using namespace state_testing;
using namespace testing_support;

namespace
{
// Every case gets its own stereo processor prepared at 48 kHz with 512-sample blocks, so nothing
// learned in one case carries into the next.
std::unique_ptr<PlenwickAudioProcessor> preparedProcessor()
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    setChannelCount (*p, 2);
    p->prepareToPlay (48000.0, 512);
    return p;
}

void playNoise (PlenwickAudioProcessor& p, int blocks)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        // A different seed per block (i + 1) gives each block its own noise at amplitude 0.1.
        auto block = makeNoise (2, 512, 0.1f, (unsigned) (i + 1));
        p.processBlock (block, midi);
    }
}

void restoreLearned (PlenwickAudioProcessor& p, const juce::String& learnedDb)
{
    // Saves the full state and changes only the learned-gain attribute, so the restore sees
    // otherwise valid state. Passing the value as text lets a case restore "nan".
    auto xml = saveXml (p);
    xml->setAttribute ("autoGainLearnedDb", learnedDb);
    restoreXml (p, *xml);
}
} // namespace

// What the GAIN MATCH read-out sees of auto gain, whichever way the gain came about.
TEST (AutoGainAccessors, ReportTheLearnedGainAndWhetherOneWasLearned)
{
    struct Case
    {
        const char* label;
        std::function<void (PlenwickAudioProcessor&)> setUp;
        bool learned;
        float gainDb, tolerance;
    };
    const Case cases[] = {
        { "a new processor has learned nothing", [] (PlenwickAudioProcessor&) {}, false, 0.0f, 0.0f },
        { "a restored gain counts before the next block", [] (auto& p) { restoreLearned (p, "-3.5"); }, true, -3.5f,
          0.0f },
        { "and stays once a block adopted it",
          [] (auto& p)
          {
              // With auto gain off, the noise block cannot move the value, so the tight 1e-6
              // tolerance checks that processing keeps the restored 0.06 dB.
              setParam (p.apvts, "autoGainEnabled", 0.0f);
              restoreLearned (p, "0.06");
              playNoise (p, 1);
          },
          true, 0.06f, 1.0e-6f },
        { "a restored gain beyond the limit is held to it", [] (auto& p) { restoreLearned (p, "40"); }, true, 18.0f,
          0.0f },
        { "a restored gain that is not a number is none", [] (auto& p) { restoreLearned (p, "nan"); }, false, 0.0f,
          0.0f },
        // 12 dB more at 1091 Hz, where a sine plays: the chain plays louder than its input and
        // auto gain learns to take it back down.
        { "learned from the music",
          [] (auto& p)
          {
              setParam (p.apvts, "directEq11", 12.0f);
              // 400 blocks of 512 samples is 204800 samples, about 4.3 s at 48 kHz. The expected
              // -12 dB (within 0.5) takes back the 12 dB boost.
              const auto song = signals::sine (2, 512 * 400, 48000.0, 1091.0, 0.05f);
              renderStream (p, song, {});
          },
          true, -12.0f, 0.5f },
        { "silence teaches nothing",
          [] (auto& p)
          {
              juce::MidiBuffer midi;
              for (int i = 0; i < 50; ++i)
              {
                  juce::AudioBuffer<float> block (2, 512);
                  block.clear();
                  p.processBlock (block, midi);
              }
          },
          false, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto p = preparedProcessor();
        c.setUp (*p);
        EXPECT_EQ (p->getAutoGain().hasLearnedGain(), c.learned) << c.label;
        EXPECT_NEAR (p->getAutoGain().getGainDb(), c.gainDb, c.tolerance) << c.label;

        // The saved state carries the same value the accessors report.
        const auto saved = saveXml (*p);
        // A processor that has learned nothing writes no attribute at all, rather than writing 0.
        EXPECT_EQ (saved->hasAttribute ("autoGainLearnedDb"), c.learned) << c.label;
        if (c.learned)
        {
            // Compared with the accessor, not the case value, to within 0.05 dB.
            EXPECT_NEAR (saved->getDoubleAttribute ("autoGainLearnedDb"), p->getAutoGain().getGainDb(), 0.05)
                << c.label;
        }
    }
}
