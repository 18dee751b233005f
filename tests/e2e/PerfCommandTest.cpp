#include "E2eSupport.h"

#include "tools/host/HostCommands.h"
#include "tools/host/Perf.h"

#include <cmath>

// The host's perf command measures; these tests only check that it runs, reports figures that
// make sense together and refuses bad options. No test here depends on the machine's speed.
namespace
{
class PerfCommand : public ::testing::Test
{
protected:
    juce::String bundlePath = E2e::bundle().getFullPathName();
    juce::TemporaryFile scratch{ ".wav" };

    void TearDown() override { scratch.getFile().deleteFile(); }

    // Runs "perf <bundle> args..." and keeps the exit code, the JSON report and the messages.
    int perf (const juce::StringArray& args, juce::var& report, juce::String& errors)
    {
        juce::StringArray all{ "perf", bundlePath };
        all.addArray (args);
        juce::MemoryOutputStream out, err;
        const int exitCode = OrvelHost::runCommand (all, out, err);
        report = juce::JSON::parse (out.toString());
        errors = err.toString();
        return exitCode;
    }
};

bool positiveAndFinite (const juce::var& value)
{
    const auto v = (double) value;
    return std::isfinite (v) && v > 0.0;
}
} // namespace

TEST_F (PerfCommand, ReportsTheFactorOfEveryRunAndTheirSpread)
{
    juce::var report;
    juce::String errors;
    ASSERT_EQ (perf ({ "--signal", "noise:-12", "--seconds", "0.5", "--warmup", "0.1", "--repeat", "3", "--block", "64",
                       "--param-text", "glueEnabled=1" },
                     report, errors),
               0)
        << errors;

    const auto factor = (double) report["factor"];
    EXPECT_TRUE (positiveAndFinite (report["factor"])) << juce::JSON::toString (report);
    EXPECT_TRUE (positiveAndFinite (report["microsecondsPerCall"]));
    EXPECT_LE ((double) report["minFactor"], factor);
    EXPECT_GE ((double) report["maxFactor"], factor);
    EXPECT_EQ ((int) report["block"], 64);
    EXPECT_EQ ((int) report["repeat"], 3);

    const auto* runs = report["runs"].getArray();
    ASSERT_NE (runs, nullptr);
    ASSERT_EQ (runs->size(), 3);
    for (const auto& run : *runs)
    {
        // 0.5 s at 48 kHz in blocks of 64: 375 calls, played whole.
        EXPECT_EQ ((int) run["calls"], 375);
        EXPECT_DOUBLE_EQ ((double) run["audioSeconds"], 0.5);
        EXPECT_TRUE (positiveAndFinite (run["cpuSeconds"]));
        EXPECT_NEAR ((double) run["factor"], 0.5 / (double) run["cpuSeconds"], 1.0e-9 * (double) run["factor"]);
    }
}

TEST_F (PerfCommand, LoopsAnInputFileShorterThanOneBlock)
{
    // 100 samples of a 1 kHz sine at the file's own rate, played over and over in blocks of 512.
    juce::String error;
    auto input = OrvelHost::makeSignal ("sine:1000:-6", 44100.0, 100, 2, error);
    ASSERT_TRUE (input.has_value()) << error;
    ASSERT_TRUE (OrvelHost::writeWavFile (scratch.getFile(), *input, 44100.0, error)) << error;

    juce::var report;
    juce::String errors;
    ASSERT_EQ (
        perf ({ "--in", scratch.getFile().getFullPathName(), "--seconds", "0.2", "--warmup", "0" }, report, errors), 0)
        << errors;
    EXPECT_EQ ((double) report["rate"], 44100.0) << "the file's rate by default";
    EXPECT_TRUE (positiveAndFinite (report["factor"]));
    EXPECT_EQ ((int) report["runs"][0]["calls"], 17) << "0.2 s at 44.1 kHz is 17 blocks of 512, rounded";
}

TEST_F (PerfCommand, RefusesBadOptionsWithAMessage)
{
    juce::String error;
    juce::AudioBuffer<float> empty (2, 0);
    ASSERT_TRUE (OrvelHost::writeWavFile (scratch.getFile(), empty, 48000.0, error)) << error;

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message; // a part of the error message
    };
    const Case cases[] = {
        { { "--seconds", "1" }, 2, "exactly one of --in and --signal" },
        { { "--signal", "noise", "--in", "x.wav" }, 2, "exactly one of --in and --signal" },
        { { "--signal", "noise", "--seconds", "0" }, 2, "--seconds" },
        { { "--signal", "noise", "--seconds", "ten" }, 2, "--seconds" },
        { { "--signal", "noise", "--warmup", "-1" }, 2, "--warmup" },
        { { "--signal", "noise", "--repeat", "0" }, 2, "--repeat" },
        { { "--signal", "noise", "--repeat", "2.5" }, 2, "--repeat" },
        { { "--signal", "noise", "--repeat" }, 2, "needs a value" },
        { { "--signal", "noise", "--block", "0" }, 2, "--block" },
        { { "--signal", "hum" }, 2, "unknown signal" },
        { { "--signal", "noise", "--param", "nothing=1" }, 2, "no parameter \"nothing\"" },
        { { "--in", "/nonexistent/song.wav" }, 1, "cannot read" },
        { { "--in", scratch.getFile().getFullPathName() }, 1, "" },
    };

    for (const auto& c : cases)
    {
        juce::var report;
        juce::String errors;
        EXPECT_EQ (perf (c.args, report, errors), c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (errors.isNotEmpty()) << c.args.joinIntoString (" ");
        EXPECT_TRUE (errors.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << errors;
    }
}

TEST (PerfResult, MedianMinimumAndMaximumFollowTheFactors)
{
    // Factors 4, 1, 2 (audio seconds over CPU seconds): the median run is the one at 2.
    OrvelHost::PerfResult result;
    result.runs = { { 4.0, 1.0, 10 }, { 1.0, 1.0, 10 }, { 2.0, 1.0, 10 } };
    EXPECT_EQ (&result.medianRun(), &result.runs[2]);
    EXPECT_EQ (result.minimumFactor(), 1.0);
    EXPECT_EQ (result.maximumFactor(), 4.0);

    // An even count takes the lower middle run.
    result.runs.push_back ({ 3.0, 1.0, 10 });
    EXPECT_EQ (result.medianRun().factor(), 2.0);
    EXPECT_EQ (result.runs[0].microsecondsPerCall(), 1.0e5);
}
