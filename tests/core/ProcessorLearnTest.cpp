#include "GestureCounter.h"
#include "StateTestSupport.h"
#include "core/FloatLists.h"
#include "modules/SongFixtures.h"
#include "modules/dynamics/CrossoverBank.h"
#include "support/ProcessorProbe.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

// LEARN through the whole plug-in (the capture sits in the chain at RESO's place, the learn
// histories in GLUE, NY, MULTI and M/S), and RESET of MULTI and M/S with their snapshots.

using namespace testing_support;
using namespace state_testing;

namespace
{
constexpr double learnRate = 48000.0;
constexpr int learnBlockSize = 512;

std::unique_ptr<PlenwickAudioProcessor> makeLearningProcessor()
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    setParam (p->apvts, "autoGainEnabled", 0.0f);
    p->prepareToPlay (learnRate, learnBlockSize);
    return p;
}

// Plays the music, then asks LEARN to stop and plays one more block, which honours it.
void playAndStop (PlenwickAudioProcessor& p, const juce::AudioBuffer<float>& music)
{
    renderStream (p, music, { learnBlockSize, {}, {} });
    p.requestLearnStop();
    juce::AudioBuffer<float> block (2, learnBlockSize);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

std::vector<float> parameterValues (const PlenwickAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

juce::RangedAudioParameter& parameter (PlenwickAudioProcessor& p, const juce::String& id)
{
    auto* found = p.apvts.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *found;
}

float defaultOf (PlenwickAudioProcessor& p, const juce::String& id)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getDefaultValue());
}

juce::StringArray moduleIds (const PlenwickAudioProcessor& p, const juce::String& prefix)
{
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged->getParameterID().startsWith (prefix))
                ids.add (ranged->getParameterID());
    return ids;
}
} // namespace

TEST (ProcessorLearn, LearnOnResonantPinkNoiseSetsEveryModule)
{
    auto p = makeLearningProcessor();
    p->timerCallback();
    const auto hashBefore = p->getMatchCurveHash();

    p->startLearn();
    ASSERT_EQ (p->getLearnState(), LearnState::learning);
    playAndStop (*p, songfixtures::resonantNoiseSong (10.0));
    ASSERT_EQ (p->getLearnState(), LearnState::stopped);
    EXPECT_NEAR (p->getLearnSecondsCounted(), 10.0, 0.4);

    juce::String message;
    ASSERT_TRUE (p->learnModule (message));
    EXPECT_EQ (p->getLearnState(), LearnState::idle);
    EXPECT_TRUE (message.startsWith ("1 resonance found (")) << message;
    EXPECT_TRUE (message.contains (" s learned). Glue threshold ") && message.endsWith (" dB.")) << message;

    // One RESO point within one grid step of 3 kHz, the other six off.
    EXPECT_EQ (raw (*p, "resOn0"), 1.0f);
    const double steps = 479.0 * std::log10 (raw (*p, "resFreq0") / 3000.0) / 3.0;
    EXPECT_LE (std::abs (steps), 1.0) << raw (*p, "resFreq0") << " Hz";
    EXPECT_GE (raw (*p, "resGain0"), -12.0f);
    EXPECT_LE (raw (*p, "resGain0"), -6.0f);
    EXPECT_GT (raw (*p, "resQ0"), 1.0f);
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ (raw (*p, "resOn" + juce::String (i)), 0.0f) << i;

    // The three learned curves, a new learn revision and the MATCH fit that follows it.
    std::vector<float> spectrum, trend;
    p->getResonanceSpectra (spectrum, trend);
    EXPECT_EQ (spectrum.size(), 480u);
    EXPECT_EQ (trend.size(), 480u);
    std::vector<float> side (480, 1000.0f);
    parseFloatList (saveXml (*p)->getStringAttribute ("resSideTrendDb"), side);
    EXPECT_TRUE (std::all_of (side.begin(), side.end(), [] (float v) { return v < 100.0f; })) << "480 side values";
    p->timerCallback();
    EXPECT_NE (p->getMatchCurveHash(), hashBefore);

    // GLUE: a threshold inside its range and the makeup at the target reduction; NY inside its.
    const float glueThreshold = raw (*p, "glueThreshold");
    EXPECT_TRUE (glueThreshold > -50.0f && glueThreshold < 0.0f) << glueThreshold;
    EXPECT_TRUE (message.contains (" Glue threshold " + juce::String (glueThreshold, 1) + " dB.")) << message;
    EXPECT_FLOAT_EQ (raw (*p, "glueMakeup"), raw (*p, "glueTargetGr"));
    const float nyThreshold = raw (*p, "nyThreshold");
    EXPECT_TRUE (nyThreshold > -60.0f && nyThreshold < 0.0f) << nyThreshold;

    // MULTI's targets and M/S's learned ratios, each with a snapshot of its module.
    const auto snapshots = p->getLearnSnapshots();
    ASSERT_EQ (snapshots.count ("mb"), 1u);
    ASSERT_EQ (snapshots.count ("ms"), 1u);
    for (int b = 0; b < 5; ++b)
    {
        const auto target = "mbTarget" + juce::String (b), learned = "msLearned" + juce::String (b);
        EXPECT_FLOAT_EQ (snapshots.at ("mb").at (target), raw (*p, target));
        EXPECT_FLOAT_EQ (snapshots.at ("ms").at (learned), raw (*p, learned));
        EXPECT_NEAR (raw (*p, learned), -12.0f, 3.0f) << "the side sits 12 dB under the mid";
    }
    EXPECT_NE (raw (*p, "mbTarget0"), defaultOf (*p, "mbTarget0"));
    EXPECT_EQ (snapshots.at ("mb").count ("mbEnabled"), 0u);
    EXPECT_EQ (snapshots.at ("ms").count ("msVerbTime"), 1u) << "the reverb shares the prefix";

    // A new LEARN forgets all of it before it listens.
    const PlenwickAudioProcessorProbe probe{ *p };
    ASSERT_GT (probe.glue().getLearnHistoryLength(), 0);
    ASSERT_GT (probe.ms().getLearnBlocks(), 0);
    p->startLearn();
    EXPECT_EQ (raw (*p, "resOn0"), defaultOf (*p, "resOn0"));
    EXPECT_NEAR (raw (*p, "resFreq0"), defaultOf (*p, "resFreq0"), 0.01f);
    p->getResonanceSpectra (spectrum, trend);
    EXPECT_TRUE (spectrum.empty() && trend.empty());
    EXPECT_FALSE (saveXml (*p)->hasAttribute ("resSideTrendDb"));
    EXPECT_EQ (probe.glue().getLearnHistoryLength(), 0);
    EXPECT_EQ (probe.ms().getLearnBlocks(), 0);
    EXPECT_EQ (p->getLearnSnapshots().size(), 2u) << "snapshots stay until a LEARN replaces them";
}

// Three seconds of counted music are needed: 34 frames of 4096 at 48 kHz (2.9 s) are not enough
// and change nothing; 36 frames (3.07 s) are analysed.
TEST (ProcessorLearn, ThreeSecondsOfCountedMusicAreNeeded)
{
    const auto framesOf = [] (int frames) { return 8192 + (frames - 1) * 4096; };

    auto p = makeLearningProcessor();
    p->startLearn();
    const auto before = parameterValues (*p);
    playAndStop (*p, songfixtures::resonantNoiseSong (framesOf (34) / learnRate));
    EXPECT_NEAR (p->getLearnSecondsCounted(), 34 * 4096 / learnRate, 1.0e-9);

    juce::String message;
    ASSERT_TRUE (p->learnModule (message));
    EXPECT_EQ (message, "Not enough music heard (2.9 s) - play at least 3 s and try again.");
    EXPECT_EQ (p->getLearnState(), LearnState::idle);
    EXPECT_EQ (parameterValues (*p), before);
    std::vector<float> spectrum, trend;
    p->getResonanceSpectra (spectrum, trend);
    EXPECT_TRUE (spectrum.empty());
    EXPECT_TRUE (p->getLearnSnapshots().empty());

    p->startLearn();
    playAndStop (*p, songfixtures::resonantNoiseSong (framesOf (36) / learnRate));
    message.clear();
    ASSERT_TRUE (p->learnModule (message));
    EXPECT_TRUE (message.contains (" found (3.1 s learned).")) << message;
    p->getResonanceSpectra (spectrum, trend);
    EXPECT_EQ (spectrum.size(), 480u);
}

// learnModule answers only a stopped capture; LEARN pressed during a capture never restarts it;
// a stop request ends it at the next block.
TEST (ProcessorLearn, CaptureStateMachine)
{
    auto p = makeLearningProcessor();
    juce::String message;
    EXPECT_FALSE (p->learnModule (message)) << "idle";
    EXPECT_TRUE (message.isEmpty());

    p->startLearn();
    renderStream (*p, songfixtures::resonantNoiseSong (2.0), { learnBlockSize, {}, {} });
    const double heard = p->getLearnSecondsCounted();
    ASSERT_GT (heard, 1.0);
    EXPECT_FALSE (p->learnModule (message)) << "learning";
    EXPECT_TRUE (message.isEmpty());

    setParam (p->apvts, "resOn3", 1.0f);
    p->startLearn();
    EXPECT_EQ (p->getLearnState(), LearnState::learning);
    EXPECT_EQ (p->getLearnSecondsCounted(), heard) << "the capture went on";
    EXPECT_EQ (raw (*p, "resOn3"), 1.0f) << "nothing was cleared";

    p->requestLearnStop();
    EXPECT_EQ (p->getLearnState(), LearnState::learning) << "until the next block";
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    p->processBlock (block, midi);
    EXPECT_EQ (p->getLearnState(), LearnState::stopped);
    EXPECT_EQ (p->getLearnSecondsCounted(), heard);
    ASSERT_TRUE (p->learnModule (message));
    EXPECT_EQ (message, "Not enough music heard (1.8 s) - play at least 3 s and try again.") << "22 frames";
}

// Learned values are clamped and snapped to their ranges and reach the host without a gesture;
// values that are not numbers and unknown IDs are skipped.
TEST (ProcessorLearn, LearnedParameterWrites)
{
    auto p = makeLearningProcessor();
    GestureCounter gestures;
    p->addListener (&gestures);

    const struct
    {
        const char* id;
        float value;
        float expected;
    } cases[] = {
        { "glueThreshold", -57.5f, -50.0f }, { "glueMakeup", 20.0f, 12.0f },
        { "nyThreshold", -21.25f, -21.25f }, { "resOn2", 1.0f, 1.0f },
        { "mbTarget1", NAN, -6.0f },         { "msLearned0", INFINITY, -18.0f },
    };
    for (const auto& c : cases)
    {
        p->setLearnedParameter (c.id, c.value);
        EXPECT_FLOAT_EQ (raw (*p, c.id), c.expected) << c.id;
    }
    p->setLearnedParameter ("noSuchParameter", 1.0f);
    EXPECT_TRUE (gestures.begins.empty() && gestures.ends.empty());
    p->removeListener (&gestures);
}

// The graphs draw what the audio uses: M/S's clamped corrections and both crossover sets after
// the crossover rule.
TEST (ProcessorLearn, GraphGettersFollowTheBlockSettings)
{
    auto p = makeLearningProcessor();
    const float targets[] = { -6.0f, -10.0f, -20.0f, -7.0f, -9.0f };
    const float learned[] = { -14.0f, -12.0f, -10.0f, -7.0f, -60.0f };
    setParam (p->apvts, "msAmount", 50.0f);
    setParam (p->apvts, "msMax", 3.0f);
    for (int b = 0; b < 5; ++b)
    {
        setParam (p->apvts, "msTarget" + juce::String (b), targets[b]);
        setParam (p->apvts, "msLearned" + juce::String (b), learned[b]);
    }
    const std::array<float, 5> corrections{ 3.0f, 1.0f, -3.0f, 0.0f, 3.0f };
    EXPECT_EQ (p->getMsBandCorrections(), corrections);

    const std::array<float, 4> msHz{ 30.0f, 35.0f, 40.0f, 45.0f }, mbHz{ 9000.0f, 9000.0f, 9000.0f, 16000.0f };
    for (int k = 0; k < 4; ++k)
    {
        setParam (p->apvts, "msXover" + juce::String (k), msHz[(size_t) k]);
        setParam (p->apvts, "mbXover" + juce::String (k), mbHz[(size_t) k]);
    }
    EXPECT_EQ (p->getMsCrossovers(), sanitiseCrossovers (msHz));
    EXPECT_EQ (p->getMultiCrossovers(), sanitiseCrossovers (mbHz));
    EXPECT_NEAR (p->getMsCrossovers()[3], 60.0f, 0.1f) << "a third of an octave apart";
    EXPECT_NEAR (p->getMultiCrossovers()[0], 8000.0f, 1.0f);
}

//==============================================================================
// RESET before any LEARN: every MULTI parameter but its switch to its default, one gesture each.
TEST (ProcessorLearn, ResetWithoutASnapshotGivesTheDefaults)
{
    auto p = makeLearningProcessor();
    const auto ids = moduleIds (*p, "mb");
    ASSERT_GT (ids.size(), 20);
    for (const auto& id : ids)
        parameter (*p, id).setValueNotifyingHost (0.83f);

    GestureCounter gestures;
    p->addListener (&gestures);
    p->resetModuleParameters ("mb", false);
    p->removeListener (&gestures);

    for (const auto& id : ids)
    {
        auto& param = parameter (*p, id);
        const int index = param.getParameterIndex();
        if (id == "mbEnabled")
        {
            EXPECT_EQ (raw (*p, id), 1.0f) << "RESET never switches the module";
            EXPECT_EQ (gestures.begins.count (index), 0u);
            continue;
        }
        EXPECT_NEAR (param.getValue(), param.getDefaultValue(), 1.0e-6f) << id;
        EXPECT_EQ (gestures.begins[index], 1) << id;
        EXPECT_EQ (gestures.ends[index], 1) << id;
    }
    EXPECT_EQ ((int) gestures.begins.size(), ids.size() - 1) << "no other parameter moved";
}

// After a snapshot, RESET returns to it; toDefaults to the defaults; an ID the snapshot lacks
// (a parameter added later, or a value that was not a number in the project) to its default.
TEST (ProcessorLearn, ResetReturnsToTheSnapshot)
{
    auto p = makeLearningProcessor();
    setParam (p->apvts, "msAmount", 40.0f);
    setParam (p->apvts, "msVerbTime", 3.25f);
    setParam (p->apvts, "msPump2", 4.0f);
    setParam (p->apvts, "msWidthLimit", -6.0f);
    setParam (p->apvts, "msEnabled", 1.0f);
    p->takeLearnSnapshot ("ms");
    const auto snapshot = p->getLearnSnapshots().at ("ms");
    EXPECT_EQ ((int) snapshot.size(), moduleIds (*p, "ms").size() - 1);

    for (const auto& id : { "msAmount", "msVerbTime", "msPump2", "msWidthLimit" })
        parameter (*p, id).setValueNotifyingHost (0.0f);
    setParam (p->apvts, "msEnabled", 0.0f);

    p->resetModuleParameters ("ms", false);
    for (const auto& [id, value] : snapshot)
        EXPECT_NEAR (raw (*p, id), value, 1.0e-4f * std::max (1.0f, std::abs (value))) << id;
    EXPECT_NEAR (raw (*p, "msVerbTime"), 3.25f, 1.0e-4f);
    EXPECT_EQ (raw (*p, "msEnabled"), 0.0f);

    p->resetModuleParameters ("ms", true);
    for (const auto& id : { "msAmount", "msVerbTime", "msPump2", "msWidthLimit" })
        EXPECT_NEAR (raw (*p, id), defaultOf (*p, id), 1.0e-4f) << id;

    // A project's snapshot: mbRatio unreadable (nan), mbAttack missing.
    auto xml = saveXml (*p);
    xml->setAttribute ("learnSnap_mb", "mbTarget0=-3.500000;mbRatio=nan;mbXover1=700.000000");
    restoreXml (*p, *xml);
    setParam (p->apvts, "mbRatio", 7.0f);
    setParam (p->apvts, "mbAttack", 80.0f);
    p->resetModuleParameters ("mb", false);
    EXPECT_FLOAT_EQ (raw (*p, "mbTarget0"), -3.5f);
    EXPECT_NEAR (raw (*p, "mbXover1"), 700.0f, 0.05f);
    EXPECT_FLOAT_EQ (raw (*p, "mbRatio"), defaultOf (*p, "mbRatio"));
    EXPECT_FLOAT_EQ (raw (*p, "mbAttack"), defaultOf (*p, "mbAttack"));
    EXPECT_EQ (p->getLearnSnapshots().at ("mb").count ("mbRatio"), 0u);

    // Prefixes without a snapshot, and an empty prefix, which names no module.
    const auto valuesBefore = parameterValues (*p);
    p->resetModuleParameters ("", false);
    EXPECT_EQ (parameterValues (*p), valuesBefore);
}

// ctest-labels: threaded
