/*
 * Measures how many seconds of audio a prepared plug-in processes per CPU second. LoopedInput
 * copies the input, looped, into separate per-channel buffers one block at a time.
 * measurePerformance plays an untimed warm-up, then times each processBlock call on the thread's
 * CPU clock across repeated runs and collects them in a PerfResult. PerfResult picks the median,
 * minimum and maximum run by factor, and describePerformance turns the result into a JSON var.
 */
#include "tools/host/Perf.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace OrvelHost
{

namespace
{
juce::int64 threadCpuNanoseconds() noexcept
{
    timespec now{};
    // This clock counts only CPU time used by this thread, so sleeping and preemption are not
    // included in the figure.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 500 ns give 2000000500.
    return (juce::int64) now.tv_sec * 1000000000 + (juce::int64) now.tv_nsec;
}

// Plays the input in a loop into the block buffers, one block at a time; each channel has a
// buffer of its own, as a DAW's audio thread hands them over.
class LoopedInput
{
public:
    LoopedInput (const juce::AudioBuffer<float>& inputToLoop, int blockSize)
        : input (inputToLoop)
        , channels ((size_t) inputToLoop.getNumChannels())
    {
        for (auto& channel : channels)
            channel.assign ((size_t) blockSize, 0.0f);
        // pointers is filled once and never resized, so the addresses that block refers to stay
        // valid for the object's lifetime.
        for (auto& channel : channels)
            pointers.push_back (channel.data());
        // block owns no memory; it writes straight into the per-channel vectors.
        block.setDataToReferTo (pointers.data(), (int) pointers.size(), blockSize);
    }

    juce::AudioBuffer<float>& next()
    {
        const int length = input.getNumSamples();
        for (int done = 0; done < block.getNumSamples();)
        {
            // The copy wraps at the end of the input. With 100 input samples, a block of 64 and
            // position 80, it copies 20 samples, wraps to 0, copies 44 more and leaves position at
            // 44.
            const int count = std::min (block.getNumSamples() - done, length - position);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                block.copyFrom (ch, done, input, ch, position, count);
            done += count;
            position = (position + count) % length;
        }
        return block;
    }

private:
    const juce::AudioBuffer<float>& input;
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
    juce::AudioBuffer<float> block;
    int position = 0;
};

bool factorBelow (const PerfRun& a, const PerfRun& b) { return a.factor() < b.factor(); }
} // namespace

const PerfRun& PerfResult::medianRun() const
{
    jassert (!runs.empty());
    std::vector<const PerfRun*> sorted;
    for (const auto& run : runs)
        sorted.push_back (&run);
    std::sort (sorted.begin(), sorted.end(), [] (const PerfRun* a, const PerfRun* b) { return factorBelow (*a, *b); });
    // Sorting pointers leaves runs in timing order. Index (size - 1) / 2 is 1 for both 3 and 4
    // runs, so an even count picks the lower middle run.
    return *sorted[(sorted.size() - 1) / 2];
}

double PerfResult::minimumFactor() const
{
    // An empty result gives 0 rather than dereferencing an end iterator.
    return runs.empty() ? 0.0 : std::min_element (runs.begin(), runs.end(), factorBelow)->factor();
}

double PerfResult::maximumFactor() const
{
    return runs.empty() ? 0.0 : std::max_element (runs.begin(), runs.end(), factorBelow)->factor();
}

PerfResult measurePerformance (HostedPlugin& plugin, const juce::AudioBuffer<float>& input, int blockSize,
                               const PerfSettings& settings)
{
    jassert (input.getNumSamples() > 0 && blockSize > 0);
    auto& instance = plugin.getInstance();
    // Falls back to 48000 when the instance reports no rate.
    const double rate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 48000.0;
    // For example, 2 s at 48000 Hz with blocks of 512 is 187.5 blocks, which rounds to 188.
    const auto blocksIn = [rate, blockSize] (double seconds)
    { return (juce::int64) std::llround (seconds * rate / (double) blockSize); };

    // Denormal numbers are flushed on a DAW's audio thread; without that a decaying tail can
    // cost a hundred times its usual time and the figure would say nothing about a real host.
    const juce::ScopedNoDenormals noDenormals;
    LoopedInput looped (input, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 i = blocksIn (settings.warmupSeconds); i > 0; --i)
    {
        midi.clear();
        instance.processBlock (looped.next(), midi);
    }

    PerfResult result;
    // At least one call is timed, however short seconds is.
    const auto calls = std::max<juce::int64> (1, blocksIn (settings.seconds));
    // A repeat below 1 still gives one run.
    for (int r = 0; r < std::max (1, settings.repeat); ++r)
    {
        juce::int64 spent = 0;
        for (juce::int64 i = 0; i < calls; ++i)
        {
            // next() runs outside the timed span, so copying the input is not counted.
            auto& block = looped.next();
            midi.clear();
            const auto start = threadCpuNanoseconds();
            instance.processBlock (block, midi);
            spent += threadCpuNanoseconds() - start;
        }
        // audioSeconds comes from the calls actually made, not from settings.seconds: 188 × 512 /
        // 48000 = 2.0053 s.
        result.runs.push_back ({ (double) (calls * blockSize) / rate, (double) spent * 1.0e-9, calls });
    }
    return result;
}

juce::var describePerformance (const PerfResult& result)
{
    // medianRun requires at least one run; measurePerformance always yields one.
    const auto& median = result.medianRun();
    juce::Array<juce::var> runs;
    for (const auto& run : result.runs)
    {
        // The var takes reference-counted ownership of each new object.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("factor", run.factor());
        entry->setProperty ("audioSeconds", run.audioSeconds);
        entry->setProperty ("cpuSeconds", run.cpuSeconds);
        entry->setProperty ("calls", run.calls);
        entry->setProperty ("microsecondsPerCall", run.microsecondsPerCall());
        runs.add (juce::var (entry));
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("factor", median.factor());
    object->setProperty ("minFactor", result.minimumFactor());
    object->setProperty ("maxFactor", result.maximumFactor());
    object->setProperty ("microsecondsPerCall", median.microsecondsPerCall());
    object->setProperty ("runs", runs);
    return juce::var (object);
}

} // namespace OrvelHost
