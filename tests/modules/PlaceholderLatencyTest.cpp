/*
 * Tests that TransStftEngine, enabled with gain-neutral settings, only delays its audio by the
 * latency it reports, at two rates and three block sizes. It also checks that the engine passes
 * audio through bit for bit when disabled, delays only the first eight channels, and lets nothing
 * buffered before reset() come out afterwards. A last test checks that PlaceholderDelay clamps its
 * tap to the prepared maximum and delays each channel alike. Every engine is prepared first, then
 * given settings, then processed.
 */
#include "ModuleTestUtils.h"
#include "modules/PlaceholderDelay.h"
#include "modules/trans/TransStftEngine.h"

#include <gtest/gtest.h>

using namespace moduletest;

namespace
{
// A single-sample block, a typical one, and one that does not divide the buffer lengths.
constexpr int blockSizes[] = { 1, 512, 333 };

// Ratio 1 and TRANSIENT 0: the gain is exactly 1, so only the delay is left.
TransSettings neutralTrans()
{
    TransSettings s;
    s.enabled = true;
    s.compressionUp = 1.0f;
    s.transient = 50.0f;
    return s;
}
constexpr int impulseAt = 7;

// Channel c's impulse must come out at sample 7 + delay, as the only non-zero sample, still
// holding the value c + 1.
void expectDelayedBy (const juce::AudioBuffer<float>& out, int channels, int delay, const std::string& label)
{
    for (int c = 0; c < channels; ++c)
    {
        EXPECT_EQ (onlyNonZeroIndex (out, c), impulseAt + delay) << label << ", channel " << c;
        EXPECT_EQ (out.getSample (c, impulseAt + delay), (float) (c + 1)) << label << ", channel " << c;
    }
}
} // namespace

TEST (PlaceholderLatency, TransDelaysByItsLatencyOnlyWhenEnabled)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        for (int blockSize : blockSizes)
        {
            TransStftEngine trans;
            trans.prepare (rate, 2);
            trans.setSettings (neutralTrans());

            // The buffer is sized from the reported latency, so the delayed impulse always falls
            // inside it: 7 + delay < delay + 1200.
            const int delay = trans.getLatencySamples();
            auto buffer = impulseBuffer (2, delay + 1200, impulseAt);
            processInBlocks (buffer, blockSize, [&] (auto& b) { trans.process (b); });
            expectDelayedBy (buffer, 2, delay,
                             "rate " + std::to_string (rate) + ", block " + std::to_string (blockSize));

            // Default settings have the engine off, and the output must then equal its input
            // exactly, not just approximately.
            trans.setSettings (TransSettings{});
            auto dry = impulseBuffer (2, 2000, impulseAt);
            const auto reference = impulseBuffer (2, 2000, impulseAt);
            processInBlocks (dry, blockSize, [&] (auto& b) { trans.process (b); });
            EXPECT_TRUE (buffersEqual (dry, reference)) << "disabled, block " << blockSize;
        }
    }
}

TEST (PlaceholderLatency, TransLeavesChannelsBeyondEightAlone)
{
    TransStftEngine trans;
    trans.prepare (48000.0, 10);
    trans.setSettings (neutralTrans());

    auto buffer = impulseBuffer (10, 4000, impulseAt);
    processInBlocks (buffer, 512, [&] (auto& b) { trans.process (b); });
    // At 48 kHz the delay on channels 0 to 7 must be 3072 samples, while channels 8 and 9 keep
    // their impulse where it was.
    expectDelayedBy (buffer, 8, 3072, "channels 0..7");
    EXPECT_EQ (onlyNonZeroIndex (buffer, 8), impulseAt);
    EXPECT_EQ (onlyNonZeroIndex (buffer, 9), impulseAt);
}

TEST (PlaceholderLatency, TransResetClearsTheLine)
{
    TransStftEngine trans;
    trans.prepare (44100.0, 1);
    TransSettings on;
    on.enabled = true;
    trans.setSettings (on);

    auto first = impulseBuffer (1, 1000, impulseAt);
    trans.process (first);
    trans.reset();

    juce::AudioBuffer<float> later (1, 4000);
    later.clear();
    trans.process (later);
    // -1 means the channel holds no non-zero sample, so the 1000-sample buffer's impulse did not
    // survive the reset.
    EXPECT_EQ (onlyNonZeroIndex (later, 0), -1) << "an impulse from before the reset came out";
}

TEST (PlaceholderDelay, DelaysEveryChannelAlikeAndClampsTheTap)
{
    PlaceholderDelay delay;
    // The second argument caps the tap: the next line asks for 25 and reads back 10, and a
    // negative request reads back 0.
    delay.prepare (2, 10);
    delay.setDelay (25);
    EXPECT_EQ (delay.getDelay(), 10);
    delay.setDelay (-3);
    EXPECT_EQ (delay.getDelay(), 0);

    auto buffer = impulseBuffer (2, 32, impulseAt);
    const auto reference = impulseBuffer (2, 32, impulseAt);
    delay.process (buffer.getArrayOfWritePointers(), 2, 32);
    EXPECT_TRUE (buffersEqual (buffer, reference)) << "a zero delay changed the signal";

    delay.setDelay (10);
    // Clearing the line before the second pass means only the new buffer's impulse can reach the
    // output, landing at sample 17.
    delay.reset();
    buffer = impulseBuffer (2, 32, impulseAt);
    delay.process (buffer.getArrayOfWritePointers(), 2, 32);
    expectDelayedBy (buffer, 2, 10, "tap 10");

    // Unprepared or empty calls do nothing.
    PlaceholderDelay unprepared;
    unprepared.setDelay (5);
    auto untouched = impulseBuffer (1, 16, impulseAt);
    unprepared.process (untouched.getArrayOfWritePointers(), 1, 16);
    EXPECT_EQ (onlyNonZeroIndex (untouched, 0), impulseAt);
    // These calls carry no expectation: a null pointer array and a zero-length block only need to
    // return without touching memory.
    delay.process (nullptr, 2, 16);
    delay.process (buffer.getArrayOfWritePointers(), 2, 0);
}
