// Times LV2 plug-ins the way `orvel_host perf` times ours, so the two figures compare:
//   orvel_lv2time --in song.wav [--block 512] [--seconds 20] [--warmup 2] [--repeat 1]
//                 [--render out.wav] --plugin URI [symbol=value ...] [--plugin URI ...]
// Several --plugin run in series. The factor is audio seconds per CPU second spent inside the
// plug-ins' run() calls, on this thread's CPU clock, with flush-to-zero and denormals-are-zero
// set, after an untimed warm-up, the input looped through separate left and right buffers.
// --render writes the whole input once through the chain, latency removed, and times nothing.

#include "tools/lv2time/Lv2Chain.h"
#include "tools/lv2time/WavFile.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// An empty `render` means timing mode.
struct Settings
{
    std::string in, render;
    int block = 512;
    double seconds = 20.0, warmup = 2.0;
    int repeat = 1;
    std::vector<Lv2Chain::Stage> stages;
};

const char* usage = "usage: orvel_lv2time --in song.wav [--block 512] [--seconds 20] [--warmup 2] [--repeat 1]\n"
                    "                     [--render out.wav] --plugin URI [symbol=value ...] [--plugin URI ...]\n";

// The whole text must be consumed, so "12x" fails while "1e3" passes. std::stod exceptions (no
// digits, out of range) become false, and `value` is left untouched on failure.
bool parseNumber (const std::string& text, double minimum, double maximum, double& value)
{
    try
    {
        std::size_t used = 0;
        const double v = std::stod (text, &used);
        if (used != text.size() || !std::isfinite (v) || v < minimum || v > maximum)
            return false;
        value = v;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Each flag takes the next argument as its value. A symbol=value argument attaches to the most
// recent --plugin. --in and at least one plug-in are required.
bool parse (int argc, char** argv, Settings& s, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string key = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto needNumber = [&] (double minimum, double maximum, double& value)
        {
            // `++i` consumes the value argument only when one is there.
            if (!hasValue || !parseNumber (argv[++i], minimum, maximum, value))
            {
                error = key + " needs a number from " + std::to_string (minimum) + " to " + std::to_string (maximum);
                return false;
            }
            return true;
        };

        double v = 0.0;
        if (key == "--in" || key == "--render" || key == "--plugin")
        {
            if (!hasValue)
            {
                error = key + " needs a value";
                return false;
            }
            const std::string value = argv[++i];
            if (key == "--in")
                s.in = value;
            else if (key == "--render")
                s.render = value;
            else
                s.stages.push_back ({ value, {} });
        }
        else if (key == "--block" || key == "--repeat")
        {
            // --block takes 1 to 65536 and --repeat 1 to 1000. For "--block 2.5" the range check
            // passes and the floor check fails, and `error` is still empty, so the message is just
            // "--block needs a whole number".
            if (!needNumber (1.0, key == "--block" ? 65536.0 : 1000.0, v) || v != std::floor (v))
            {
                error = key + " needs a whole number" + (error.empty() ? "" : ": " + error);
                return false;
            }
            (key == "--block" ? s.block : s.repeat) = (int) v;
        }
        else if (key == "--seconds")
        {
            if (!needNumber (0.001, 3600.0, s.seconds))
                return false;
        }
        else if (key == "--warmup")
        {
            if (!needNumber (0.0, 3600.0, s.warmup))
                return false;
        }
        else if (key.find ('=') != std::string::npos && !s.stages.empty() && key.rfind ("--", 0) != 0)
        {
            // Splits at the first '=': "gain=-3" sets control "gain" to -3 on the last plug-in.
            const auto equals = key.find ('=');
            if (!parseNumber (key.substr (equals + 1), -1.0e9, 1.0e9, v))
            {
                error = "the value in " + key + " is not a number";
                return false;
            }
            s.stages.back().controls.push_back ({ key.substr (0, equals), (float) v });
        }
        else
        {
            error = "unknown argument " + key + (s.stages.empty() ? " (symbol=value goes after --plugin URI)" : "");
            return false;
        }
    }
    if (s.in.empty() || s.stages.empty())
    {
        error = "--in and at least one --plugin are needed";
        return false;
    }
    return true;
}

// Counts only CPU time spent by this thread, so other threads and waiting do not add to it.
double threadCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Copies the next block of the looped input into the chain's input buffers.
class Looper
{
public:
    // Keeps references, so the audio and the chain must outlive the Looper.
    Looper (const WavAudio& audioToLoop, Lv2Chain& chainToFeed, int blockSize)
        : audio (audioToLoop)
        , chain (chainToFeed)
        , block (blockSize)
    {
    }

    // With length 1000, block 512 and position 800: it copies 200 samples, wraps to 0, copies 312
    // more, and leaves position at 312. A mono file feeds both channels.
    void next() noexcept
    {
        const int length = audio.numSamples();
        for (int done = 0; done < block;)
        {
            const int count = std::min (block - done, length - position);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& source = audio.channels[(std::size_t) std::min (ch, audio.numChannels() - 1)];
                std::copy_n (source.data() + position, count, chain.input (ch) + done);
            }
            done += count;
            position = (position + count) % length;
        }
        chain.beginBlock();
    }

private:
    const WavAudio& audio;
    Lv2Chain& chain;
    int block;
    int position = 0;
};

int render (const WavAudio& audio, Lv2Chain& chain, const Settings& s)
{
    const int length = audio.numSamples();
    WavAudio out;
    out.sampleRate = audio.sampleRate;
    out.channels.assign (2, std::vector<float> ((std::size_t) length, 0.0f));

    // The latency is known after the first call; the chain plays on through silence past the
    // end until the delayed output has come out whole.
    int latency = -1;
    // The first block always runs, because the latency is unknown until then. With length 1000,
    // block 512 and latency 100, blocks start at 0, 512 and 1024 (1024 < 1100), and the loop stops
    // at 1536.
    for (int start = 0; latency < 0 || start < length + latency; start += s.block)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& source = audio.channels[(std::size_t) std::min (ch, audio.numChannels() - 1)];
            for (int i = 0; i < s.block; ++i)
                chain.input (ch)[i] = start + i < length ? source[(std::size_t) (start + i)] : 0.0f;
        }
        chain.beginBlock();
        chain.run (s.block);
        // Only the first call's report is used for the whole render.
        if (latency < 0)
            latency = chain.latencySamples();
        // Each output sample moves back by the latency. The first `latency` samples fall before 0
        // and are dropped.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.block; ++i)
                if (const int target = start + i - latency; target >= 0 && target < length)
                    out.channels[(std::size_t) ch][(std::size_t) target] = chain.output (ch)[i];
    }

    std::string error;
    if (!writeWav (s.render, out, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "{\"render\":\"" << s.render << "\",\"latency\":" << latency << "}\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Settings s;
    std::string error;
    if (!parse (argc, argv, s, error))
    {
        std::cerr << error << "\n" << usage;
        return 2;
    }

    WavAudio audio;
    if (!readWav (s.in, audio, error))
    {
        std::cerr << error << "\n";
        return 1;
    }

    // As a DAW's audio thread: denormal numbers flushed to zero, in and out.
    _mm_setcsr (_mm_getcsr() | 0x8040);

    // The chain is loaded after the denormal mode is set, so instantiation and activation also run
    // under it.
    Lv2Chain chain;
    if (!chain.load (s.stages, audio.sampleRate, s.block, error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    if (!s.render.empty())
        return render (audio, chain, s);

    Looper looper (audio, chain, s.block);
    // Rounds a duration to whole blocks: 20 s at 48000 Hz with 512-sample blocks gives 1875 calls.
    const auto blocksIn = [&] (double seconds)
    { return std::max<long long> (0, std::llround (seconds * audio.sampleRate / s.block)); };
    // The warm-up is untimed but advances the loop position, so timing starts where it left off.
    for (auto i = blocksIn (s.warmup); i > 0; --i)
    {
        looper.next();
        chain.run (s.block);
    }

    const auto calls = std::max<long long> (1, blocksIn (s.seconds));
    std::vector<double> factors, perCall;
    for (int r = 0; r < s.repeat; ++r)
    {
        double spent = 0.0;
        for (long long i = 0; i < calls; ++i)
        {
            looper.next();
            // Only run() is timed; copying the input and beginBlock() fall outside the
            // measurement.
            const double start = threadCpuSeconds();
            chain.run (s.block);
            spent += threadCpuSeconds() - start;
        }
        // 1875 calls of 512 samples at 48000 Hz is 20 s of audio. If that took 0.5 s of CPU, the
        // factor is 40.
        const double audioSeconds = (double) (calls * s.block) / audio.sampleRate;
        factors.push_back (spent > 0.0 ? audioSeconds / spent : 0.0);
        perCall.push_back (1.0e6 * spent / (double) calls);
    }

    std::vector<std::size_t> order (factors.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return factors[a] < factors[b]; });
    // With an even count this takes the lower middle: 4 repeats pick sorted index 1.
    const auto median = order[(order.size() - 1) / 2];
    // The latency printed is the one reported after the last timed call.
    std::printf ("{\"factor\":%.6g,\"minFactor\":%.6g,\"maxFactor\":%.6g,\"microsecondsPerCall\":%.6g,"
                 "\"latency\":%d,\"block\":%d,\"rate\":%g,\"repeat\":%d}\n",
                 factors[median], factors[order.front()], factors[order.back()], perCall[median],
                 chain.latencySamples(), s.block, audio.sampleRate, s.repeat);
    return 0;
}
