#include "E2eSupport.h"

#include "tools/host/HostCommands.h"

namespace
{
struct CommandResult
{
    int exitCode = -1;
    juce::var json;
    juce::String errors;
};

CommandResult run (juce::StringArray args)
{
    juce::MemoryOutputStream out, err;
    CommandResult r;
    r.exitCode = OrvelHost::runCommand (args, out, err);
    r.json = juce::JSON::parse (out.toString());
    r.errors = err.toString();
    return r;
}

class HostCommands : public ::testing::Test
{
protected:
    juce::String bundlePath = E2e::bundle().getFullPathName();
    juce::TemporaryFile scratch{ ".dir" };

    void SetUp() override { ASSERT_TRUE (scratch.getFile().createDirectory()); }
    void TearDown() override { scratch.getFile().deleteRecursively(); }

    juce::String file (const char* name) const { return scratch.getFile().getChildFile (name).getFullPathName(); }
};
} // namespace

TEST_F (HostCommands, InfoReportsFactoryClassesAndPlugin)
{
    const auto r = run ({ "info", bundlePath });
    ASSERT_EQ (r.exitCode, 0) << r.errors;

    const auto module = r.json["module"];
    EXPECT_EQ (module["factory"]["vendor"].toString(), "Kelvrin");
    EXPECT_TRUE ((bool) module["exports"]["ModuleExit"]);
    ASSERT_EQ (module["classes"].size(), 2);
    EXPECT_EQ (module["classes"][0]["cid"].toString(), "ABCDEF01-9182-FAEB-4D61-6E7548737A78");
    EXPECT_EQ (module["classes"][0]["cidBytes"].toString(), "AB CD EF 01 91 82 FA EB 4D 61 6E 75 48 73 7A 78");

    const auto plugin = r.json["plugin"];
    EXPECT_EQ (plugin["category"].toString(), "Fx");
    EXPECT_TRUE ((bool) plugin["layouts"]["stereo/stereo"]);
    EXPECT_FALSE ((bool) plugin["layouts"]["none/stereo"]);
    EXPECT_EQ ((int) plugin["programs"], 1);
}

TEST_F (HostCommands, ParamsListsTextsAtTheAskedValues)
{
    const auto r = run ({ "params", bundlePath, "--values", "0,0.5,1" });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    ASSERT_TRUE (r.json.isArray());
    ASSERT_GT (r.json.size(), 0);

    const auto first = r.json[0];
    EXPECT_EQ (first["name"].toString(), "Orvel Brask Amount");
    EXPECT_EQ ((juce::int64) first["id"], (juce::int64) OrvelHost::HostedPlugin::vst3IdForParameterId ("vibeAmount"));
    ASSERT_EQ (first["texts"].size(), 3);
    EXPECT_TRUE (first["texts"][1]["text"].toString().isNotEmpty());
    EXPECT_EQ (r.json[r.json.size() - 1]["name"].toString(), "Bypass");
}

TEST_F (HostCommands, LatencyAgreesWithTheLibrary)
{
    const auto r = run ({ "latency", bundlePath, "--rate", "44100", "--block", "256" });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    EXPECT_EQ ((int) r.json["latency"], (int) r.json["vst3Latency"]);
    EXPECT_EQ ((int) r.json["latency"], 9877);
}

TEST_F (HostCommands, RenderWritesAlignedAudioAndStates)
{
    // Render with a parameter, keep the state, render again from that state.
    const auto r = run ({ "render", bundlePath, "--signal", "impulse:300:0.5", "--seconds", "0.05", "--rate", "48000",
                          "--block", "333", "--compensate", "--out", file ("a.wav"), "--param", "vibeAmount=0.25",
                          "--state-out", file ("a.bin") });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    EXPECT_EQ ((int) r.json["output"]["samples"], 2400);
    EXPECT_TRUE ((bool) r.json["output"]["finite"]);
    EXPECT_EQ ((int) r.json["output"]["peakIndex"], 300) << "--compensate removes the latency";

    double rate = 0.0;
    juce::String error;
    const auto written = OrvelHost::readAudioFile (juce::File (file ("a.wav")), 2, rate, error);
    ASSERT_TRUE (written.has_value()) << error;
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (written->getNumSamples(), 2400);

    const auto s = run ({ "state", bundlePath, "--load", file ("a.bin"), "--save", file ("b.bin") });
    ASSERT_EQ (s.exitCode, 0) << s.errors;
    bool found = false;
    for (const auto& entry : *s.json["changed"].getArray())
        if (entry["name"].toString() == "Orvel Brask Amount")
            found = std::abs ((double) entry["value"] - 0.25) < 1.0e-4;
    EXPECT_TRUE (found) << "the rendered state carries the parameter";

    const auto again =
        run ({ "render", bundlePath, "--in", file ("a.wav"), "--state-in", file ("b.bin"), "--out", file ("c.wav") });
    EXPECT_EQ (again.exitCode, 0) << again.errors;
    EXPECT_EQ ((double) again.json["rate"], 48000.0) << "the file's rate by default";
}

TEST_F (HostCommands, BadCommandLinesAreRefusedWithAMessage)
{
    const std::pair<juce::StringArray, int> cases[] = {
        { { "info" }, 2 },
        { { "frobnicate", bundlePath }, 2 },
        { { "latency", bundlePath, "--rate", "-5" }, 2 },
        { { "latency", bundlePath, "--block", "0" }, 2 },
        { { "latency", bundlePath, "--rate" }, 2 },
        { { "render", bundlePath, "--signal", "square:3", "--out", file ("x.wav") }, 2 },
        { { "render", bundlePath, "--signal", "sine", "--in", "x.wav", "--out", file ("x.wav") }, 2 },
        { { "render", bundlePath, "--signal", "sine", "--seconds", "3600", "--rate", "768000", "--out",
            file ("x.wav") },
          2 },
        { { "render", bundlePath, "--in", file ("missing.wav"), "--out", file ("x.wav") }, 1 },
        { { "render", bundlePath, "--signal", "sine", "--out", file ("x.wav"), "--param", "nothing=0.5" }, 2 },
        { { "render", bundlePath, "--signal", "sine", "--out", file ("x.wav"), "--param", "vibeAmount=7" }, 2 },
        { { "state", bundlePath, "--load", file ("missing.bin"), "--save", file ("y.bin") }, 1 },
        { { "state", bundlePath }, 2 },
        { { "params", file ("nothing.vst3") }, 1 },
    };

    for (const auto& [args, expected] : cases)
    {
        const auto r = run (args);
        EXPECT_EQ (r.exitCode, expected) << args.joinIntoString (" ");
        EXPECT_TRUE (r.errors.isNotEmpty()) << args.joinIntoString (" ");
    }
}
