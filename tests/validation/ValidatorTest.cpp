#include "tools/host/Validator.h"
#include "InProcessSubject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>

namespace
{
juce::String describe (const OrvelHost::ValidationResult& result) { return result.failures.joinIntoString ("\n"); }

// What the validator must see through: a plain stereo delay line with switchable faults.
enum class Fault
{
    none,
    nanAfterAutomation,
    latencyDrifts,
    denormalOutput,
    stateDrifts,
    soundsOnSilence,
    throwsOnUnusableRate,
    ringsAfterChange,
    loudBySettings,      // sound: its first parameter sets a gain of up to 64, the same automated as held still
    overshootsLoudInput, // after a change, input above 0.6 (a sine or an impulse, never the noise) comes out x40
    // Its one-pole stage keeps its state in the units of its design, so a jump of the design
    // scales what the state holds: held still it is the same as the sound form.
    filterKeepsStateAcrossDesigns,
};

// What a run did to its instances, to compare the levels.
struct Trace
{
    // rate, announced block size, channels, largest block sent
    using Preparation = std::tuple<double, int, int, int>;
    std::set<Preparation> preparations;
    // restores count the state moments of a playing instance, not the loads of a fresh one (a
    // round trip, or the comparison held still of level 1's automation bound).
    int instances = 0, parameterChanges = 0, restores = 0, hostBypassSwitches = 0;
    juce::int64 samples = 0;
};

class FakeSubject : public OrvelHost::ValidationSubject
{
public:
    explicit FakeSubject (Fault f, Trace* t = nullptr, bool withOnePole = false)
        : fault (f)
        , trace (t)
        , onePoleStage (withOnePole || f == Fault::filterKeepsStateAcrossDesigns)
    {
        if (trace != nullptr)
            ++trace->instances;
        for (int i = 0; i < 4; ++i)
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("p" + juce::String (i), 1),
                                                                          "P", 0.0f, 1.0f, 0.0f));
    }

    void prepare (double rate, int announced) override
    {
        if (fault == Fault::throwsOnUnusableRate && !(rate > 0.0))
            throw std::runtime_error ("unusable rate");
        history.fill (0.0f);
        filterState.fill (0.0f);
        blocksSincePrepare = 0;
        recordPreparation();
        preparation = { rate, announced, channels, 0 };
    }
    void release() override { recordPreparation(); }
    int latencySamples() override { return fault == Fault::latencyDrifts ? latency + (int) (blocks % 2) : latency; }
    bool setLayout (const juce::AudioChannelSet& layout) override
    {
        channels = layout.size();
        return true;
    }
    void setHostBypass (bool) override
    {
        if (trace != nullptr)
            ++trace->hostBypassSwitches;
    }

    void process (juce::AudioBuffer<float>& block) override
    {
        ++blocks;
        ++blocksSincePrepare;
        auto& largest = std::get<3> (preparation);
        largest = std::max (largest, block.getNumSamples());
        if (trace != nullptr)
            trace->samples += block.getNumSamples();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                auto& slot = history[(size_t) ((position + i) % latency) * 2 + (size_t) ch];
                float in = block.getSample (ch, i);
                in = std::isfinite (in) && std::abs (in) >= std::numeric_limits<float>::min()
                         ? juce::jlimit (-1.0f, 1.0f, in)
                         : 0.0f;
                float out = slot;
                slot = in;
                if (fault == Fault::nanAfterAutomation && automated)
                    out = std::numeric_limits<float>::quiet_NaN();
                if (fault == Fault::denormalOutput)
                    out = 1.0e-39f;
                if (fault == Fault::soundsOnSilence)
                    out += 0.01f;
                if (fault == Fault::ringsAfterChange && ringing > 0)
                    out += (float) (ringing--) * 0.5f; // a decaying burst far above the signal
                else if (fault == Fault::overshootsLoudInput && ringing > 0)
                    --ringing;
                if (fault == Fault::loudBySettings)
                    out *= 1.0f + 63.0f * owned[0]->get();
                if (fault == Fault::overshootsLoudInput && ringing > 0 && std::abs (out) > 0.6f)
                    out *= 40.0f;
                if (onePoleStage && owned[filterSwitch]->get() > 0.5f)
                    out = onePole (ch, out);
                block.setSample (ch, i, out);
            }
        position += block.getNumSamples();
    }

    juce::MemoryBlock saveState() override
    {
        juce::MemoryOutputStream out;
        for (auto& p : owned)
            out.writeFloat (p->get());
        if (fault == Fault::stateDrifts)
            out.writeInt (++saves);
        return out.getMemoryBlock();
    }
    void restoreState (const juce::MemoryBlock& state) override
    {
        if (trace != nullptr && blocksSincePrepare > 0)
            ++trace->restores;
        juce::MemoryInputStream in (state, false);
        for (auto& p : owned)
            if (in.getNumBytesRemaining() >= 4)
                *p = in.readFloat();
        if (fault == Fault::stateDrifts && in.getNumBytesRemaining() >= 4)
            saves = in.readInt();
    }

    std::vector<juce::AudioProcessorParameter*> parameters() override
    {
        std::vector<juce::AudioProcessorParameter*> list;
        for (auto& p : owned)
            list.push_back (p.get());
        return list;
    }
    juce::AudioProcessorParameter* findParameter (const juce::String& id) override
    {
        for (auto& p : owned)
            if (p->getParameterID() == id)
                return p.get();
        return nullptr;
    }
    void setParameter (juce::AudioProcessorParameter& p, float value) override
    {
        p.setValue (value);
        automated = true;
        ringing = fault == Fault::overshootsLoudInput ? 4096 : 64;
        if (trace != nullptr)
            ++trace->parameterChanges;
    }

private:
    void recordPreparation()
    {
        if (trace != nullptr && std::get<3> (preparation) > 0)
            trace->preparations.insert (preparation);
        std::get<3> (preparation) = 0;
    }

    // The one-pole stage: on through p2; its design from p3, a make-up gain G of 1 to 10^6 that
    // the faulty form applies after the filter to a state kept in the design's units (the input
    // over G), while the sound form filters the input itself. Held still both give the same.
    float onePole (int ch, float in)
    {
        constexpr float k = 0.01f;
        const float gain = std::pow (10.0f, 6.0f * owned[filterDesign]->get());
        auto& state = filterState[(size_t) ch];
        const bool faulty = fault == Fault::filterKeepsStateAcrossDesigns;
        state += k * ((faulty ? in / gain : in) - state);
        if (std::abs (state) < 1.0e-30f) // its decay to silence flushed, as the input is
            state = 0.0f;
        return faulty ? gain * state : state;
    }

    static constexpr int latency = 64;
    static constexpr size_t filterSwitch = 2, filterDesign = 3;
    std::array<float, 2> filterState{};
    Fault fault;
    Trace* trace;
    bool onePoleStage;
    Trace::Preparation preparation{};
    int channels = 2;
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::array<float, latency * 2> history{};
    juce::int64 position = 0, blocks = 0, blocksSincePrepare = 0;
    int saves = 0;
    bool automated = false;
    int ringing = 0;
};

OrvelHost::ValidationSettings fakeSettings (int level)
{
    OrvelHost::ValidationSettings settings;
    settings.level = level;
    settings.quietParameters.clear(); // the plug-in's, which the fake does not have
    settings.shortTailParameters.clear();
    settings.stageIsolation = {}; // the plug-in's stages; the fake's one-pole joins where a test names it
    return settings;
}

// The fake's one-pole as the stage flip check isolates it, its coefficient drawn.
OrvelHost::StageIsolation fakeOnePole()
{
    OrvelHost::StageIsolation isolation;
    isolation.stages = { { "one-pole", { { "p2", 1.0f } }, { "p3" } } };
    return isolation;
}

OrvelHost::ValidationResult validateFake (Fault fault, int level)
{
    const auto settings = fakeSettings (level);
    return OrvelHost::validate ([fault] { return std::make_unique<FakeSubject> (fault); }, settings);
}
} // namespace

TEST (Validator, PassesASoundPlugin)
{
    const auto result = validateFake (Fault::none, 3);
    EXPECT_TRUE (result.passed()) << describe (result);
    EXPECT_GT (result.blocks, 1000);
}

// Automated peaks far above the input's pass where the same settings held still are as loud:
// the comparison held still must find them, at every level.
TEST (Validator, PassesAPluginLoudByItsSettings)
{
    for (int level = OrvelHost::ValidationSettings::minimumLevel; level <= OrvelHost::ValidationSettings::maximumLevel;
         ++level)
    {
        const auto result = validateFake (Fault::loudBySettings, level);
        EXPECT_TRUE (result.passed()) << "level " << level << ":\n" << describe (result);
    }
}

TEST (Validator, EachLevelDoesWhatTheOneBelowDoesAndMore)
{
    std::vector<Trace> traces (OrvelHost::ValidationSettings::maximumLevel + 1);
    for (int level = 1; level < (int) traces.size(); ++level)
    {
        auto* trace = &traces[(size_t) level];
        const auto result = OrvelHost::validate ([trace] { return std::make_unique<FakeSubject> (Fault::none, trace); },
                                                 fakeSettings (level));
        ASSERT_TRUE (result.passed()) << "level " << level << ":\n" << describe (result);
    }

    for (int level = 2; level < (int) traces.size(); ++level)
    {
        const auto &below = traces[(size_t) level - 1], &here = traces[(size_t) level];
        SCOPED_TRACE ("level " + std::to_string (level));
        EXPECT_TRUE (std::includes (here.preparations.begin(), here.preparations.end(), below.preparations.begin(),
                                    below.preparations.end()));
        EXPECT_GT (here.samples, below.samples);
        EXPECT_GE (here.instances, below.instances);
        EXPECT_GE (here.parameterChanges, below.parameterChanges);
        EXPECT_GE (here.restores, below.restores);
        EXPECT_GE (here.hostBypassSwitches, below.hostBypassSwitches);
    }

    // From level 3 every rate meets every block size; from level 4 in mono too; level 4
    // automates more than level 3, and level 5 more again with its second seed.
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int block : { 1, 17, 64, 512, 4096 })
        {
            EXPECT_EQ (traces[3].preparations.count ({ rate, block, 2, block }), 1u) << rate << " Hz, " << block;
            EXPECT_EQ (traces[4].preparations.count ({ rate, block, 1, block }), 1u) << rate << " Hz, " << block;
        }
    // Every level plays blocks of 17, and restores a state now and then in each automated run.
    for (int level = 1; level < (int) traces.size(); ++level)
        EXPECT_EQ (traces[(size_t) level].preparations.count ({ 48000.0, 17, 2, 17 }), 1u) << "level " << level;
    EXPECT_GE (traces[1].restores, 3 * 3);
    EXPECT_GT (traces[4].parameterChanges, traces[3].parameterChanges);
    EXPECT_GT (traces[5].parameterChanges, traces[4].parameterChanges);
    EXPECT_GE (traces[4].instances, 50);
}

TEST (Validator, CatchesEachFault)
{
    const struct
    {
        Fault fault;
        int level;
        const char* expected;
    } cases[] = {
        { Fault::nanAfterAutomation, 2, "non-finite output" },
        { Fault::latencyDrifts, 1, "latency changed" },
        { Fault::denormalOutput, 1, "denormal output" },
        { Fault::stateDrifts, 1, "saves differently" },
        { Fault::soundsOnSilence, 1, "for silence in" },
        { Fault::soundsOnSilence, 3, "still sounding" },
        { Fault::throwsOnUnusableRate, 1, "exception: unusable rate" },
        { Fault::ringsAfterChange, 1, "under automation" },
        { Fault::ringsAfterChange, 5, "under automation" },
        { Fault::overshootsLoudInput, 1, "under automation" },
        { Fault::overshootsLoudInput, 2, "under automation" },
        { Fault::overshootsLoudInput, 5, "under automation" },
    };

    for (const auto& c : cases)
    {
        const auto result = validateFake (c.fault, c.level);
        EXPECT_TRUE (describe (result).contains (c.expected)) << c.expected << " at level " << c.level << ", found:\n"
                                                              << describe (result);
    }
}

// A stage whose filter keeps its state while its design jumps is caught at every level by the
// stage flip bound, the same stage in its sound form passes, and an exception excuses it.
TEST (Validator, StageFlipBoundCatchesAFilterKeepingItsStateAcrossDesigns)
{
    const struct
    {
        Fault fault;
        bool excepted;
        bool caught;
    } cases[] = {
        { Fault::filterKeepsStateAcrossDesigns, false, true },
        { Fault::none, false, false },
        { Fault::filterKeepsStateAcrossDesigns, true, false },
    };
    for (const auto& c : cases)
        for (int level = OrvelHost::ValidationSettings::minimumLevel;
             level <= OrvelHost::ValidationSettings::maximumLevel; ++level)
        {
            auto settings = fakeSettings (level);
            settings.stageIsolation = fakeOnePole();
            if (c.excepted)
                settings.stageIsolation.exceptions = { { "one-pole", "p3", "planted" } };
            const auto result = OrvelHost::validate (
                [fault = c.fault] { return std::make_unique<FakeSubject> (fault, nullptr, true); }, settings);
            SCOPED_TRACE ("level " + std::to_string (level) + (c.excepted ? ", excepted" : ""));
            // The automation bound may see the faulty form too: only this step's verdict counts here.
            EXPECT_EQ (describe (result).contains ("one-pole alone"), c.caught) << describe (result);
            if (c.caught)
            {
                EXPECT_TRUE (describe (result).contains ("with its settings flipped")) << describe (result);
            }
            if (c.fault == Fault::none)
            {
                EXPECT_TRUE (result.passed()) << describe (result);
            }
        }
}

// The whole validation in process: what the host's validation does to the bundle, here
// where the sanitizers see it.
class InProcessValidation : public ::testing::TestWithParam<int>
{
};

TEST_P (InProcessValidation, PassesTheLevel)
{
    OrvelHost::ValidationSettings settings;
    settings.level = GetParam();
    const auto result = OrvelHost::validate (validation::InProcessSubject::factory(), settings);
    EXPECT_TRUE (result.passed()) << describe (result);
    EXPECT_GT (result.audioSeconds, 1.0);
}

// Named by level, so that a job can leave one out by name (cmake/Sanitizers.cmake).
INSTANTIATE_TEST_SUITE_P (Levels, InProcessValidation, ::testing::Values (1, 2, 3),
                          [] (const ::testing::TestParamInfo<int>& level)
                          { return "level" + std::to_string (level.param); });
