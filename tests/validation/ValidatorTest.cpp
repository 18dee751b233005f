#include "tools/host/Validator.h"
#include "InProcessSubject.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
};

class FakeSubject : public OrvelHost::ValidationSubject
{
public:
    explicit FakeSubject (Fault f)
        : fault (f)
    {
        for (int i = 0; i < 4; ++i)
            owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("p" + juce::String (i), 1),
                                                                          "P", 0.0f, 1.0f, 0.0f));
    }

    void prepare (double rate, int) override
    {
        if (fault == Fault::throwsOnUnusableRate && !(rate > 0.0))
            throw std::runtime_error ("unusable rate");
        history.fill (0.0f);
    }
    void release() override {}
    int latencySamples() override { return fault == Fault::latencyDrifts ? latency + (int) (blocks % 2) : latency; }
    bool setLayout (const juce::AudioChannelSet&) override { return true; }
    void setHostBypass (bool) override {}

    void process (juce::AudioBuffer<float>& block) override
    {
        ++blocks;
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
    juce::AudioProcessorParameter* findParameter (const juce::String&) override { return nullptr; }
    void setParameter (juce::AudioProcessorParameter& p, float value) override
    {
        p.setValue (value);
        automated = true;
    }

private:
    static constexpr int latency = 64;
    Fault fault;
    std::vector<std::unique_ptr<juce::AudioParameterFloat>> owned;
    std::array<float, latency * 2> history{};
    juce::int64 position = 0, blocks = 0;
    int saves = 0;
    bool automated = false;
};

OrvelHost::ValidationResult validateFake (Fault fault, int level)
{
    OrvelHost::ValidationSettings settings;
    settings.level = level;
    return OrvelHost::validate ([fault] { return std::make_unique<FakeSubject> (fault); }, settings);
}
} // namespace

TEST (Validator, PassesASoundPlugin)
{
    const auto result = validateFake (Fault::none, 3);
    EXPECT_TRUE (result.passed()) << describe (result);
    EXPECT_GT (result.blocks, 1000);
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
    };

    for (const auto& c : cases)
    {
        const auto result = validateFake (c.fault, c.level);
        EXPECT_TRUE (describe (result).contains (c.expected)) << c.expected << " at level " << c.level << ", found:\n"
                                                              << describe (result);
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

INSTANTIATE_TEST_SUITE_P (Levels, InProcessValidation, ::testing::Values (1, 2, 3));
