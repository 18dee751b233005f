#include "InProcessSubject.h"
#include "tools/host/ValidationBlobs.h"

#include <gtest/gtest.h>

// Damaged and hostile states, restored into the processor: whatever a blob holds, every
// parameter ends inside its range and the output stays finite. (The validation runs the same
// blobs through a block each; this looks at what the restore left behind.)
TEST (HostileState, EveryParameterStaysInsideItsRange)
{
    validation::InProcessSubject source;
    juce::Random random (11);
    for (auto* p : source.parameters())
        source.setParameter (*p, random.nextFloat());
    const auto valid = source.saveState();

    for (const auto& blob : OrvelHost::makeDamagedStates (valid, 3))
    {
        if (blob.label.startsWith ("elements nested"))
            continue; // the stack depth case has a test of its own below
        SCOPED_TRACE (blob.label.toStdString());
        validation::InProcessSubject subject;
        subject.prepare (48000.0, 512);
        subject.restoreState (blob.data);

        int outside = 0;
        for (auto* p : subject.parameters())
        {
            const float v = p->getValue();
            if (!(v >= 0.0f && v <= 1.0f) && ++outside <= 3)
                ADD_FAILURE() << p->getName (64) << " holds " << v;
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto raw = ranged != nullptr ? ranged->convertFrom0to1 (v) : v;
            if (!std::isfinite (raw) && ++outside <= 3)
                ADD_FAILURE() << p->getName (64) << " is " << raw;
        }
        EXPECT_EQ (outside, 0);

        juce::AudioBuffer<float> block (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        subject.process (block);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::isfinite (block.getMagnitude (ch, 0, 512)));
    }
}

TEST (HostileState, DeeplyNestedXmlIsRefusedWithoutRunningOutOfStack)
{
    // A state is two levels deep; a blob nested 100000 levels deep must not exhaust the stack
    // of the thread that restores it.
    validation::InProcessSubject subject;
    const auto before = subject.saveState();
    for (const auto& blob : OrvelHost::makeDamagedStates (before, 3))
        if (blob.label.startsWith ("elements nested"))
            subject.restoreState (blob.data);
    EXPECT_EQ (subject.saveState(), before) << "nothing of it was taken";
}

TEST (StateRoundTrip, RestoredStateSavesTheSameBytes)
{
    // Any host-set values: a project saved, reopened and saved again must not change.
    for (int seed = 0; seed < 8; ++seed)
    {
        validation::InProcessSubject source;
        juce::Random random (seed);
        for (auto* p : source.parameters())
            source.setParameter (*p, random.nextFloat());
        const auto saved = source.saveState();

        validation::InProcessSubject restored;
        restored.restoreState (saved);
        const auto again = restored.saveState();
        if (again == saved)
            continue;

        // Name the parameters whose stored value moved.
        const auto before = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        const auto after = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        ASSERT_TRUE (before != nullptr && after != nullptr);
        for (auto* param : before->getChildIterator())
            if (auto* other = after->getChildByAttribute ("id", param->getStringAttribute ("id")))
                if (other->getStringAttribute ("value") != param->getStringAttribute ("value"))
                    ADD_FAILURE() << "seed " << seed << ": " << param->getStringAttribute ("id") << " "
                                  << param->getStringAttribute ("value") << " came back as "
                                  << other->getStringAttribute ("value");
    }
}
