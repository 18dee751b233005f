/*
 * Drives the command-line host's commands in process through OrvelHost::runCommand against the
 * built bundle: info, params, latency, render and state. Each test checks the JSON a command
 * writes, the audio and state files it leaves, or its exit code and message for a bad command
 * line. The run helper captures standard output and the error stream in memory, parsing the first
 * as JSON so tests read fields straight from the var. The fixture gives each test the bundle's
 * path and a temporary folder that holds the WAV and state files passed from one command to the
 * next.
 */
#include "E2eSupport.h"
#include "support/ReportedLatency.h"
#include "support/TemporaryFolder.h"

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
    // The whole of standard output is parsed as one JSON value; the error text is kept as it is,
    // for failure messages and for matching expected messages.
    r.json = juce::JSON::parse (out.toString());
    r.errors = err.toString();
    return r;
}

class HostCommands : public ::testing::Test
{
protected:
    juce::String bundlePath = E2e::bundle().getFullPathName();
    testing_support::TemporaryFolder scratch{ "orvel-e2e" };

    // A path inside this test's scratch folder; the file need not exist yet.
    juce::String file (const char* name) const { return scratch.folder.getChildFile (name).getFullPathName(); }
};
} // namespace

TEST_F (HostCommands, InfoReportsFactoryClassesAndPlugin)
{
    const auto r = run ({ "info", bundlePath });
    ASSERT_EQ (r.exitCode, 0) << r.errors;

    const auto module = r.json["module"];
    EXPECT_EQ (module["factory"]["vendor"].toString(), "Kelvrin");
    EXPECT_TRUE ((bool) module["exports"]["ModuleExit"]);
    // Two classes are exported; the first one's ID is checked both as text and as its sixteen
    // bytes, in the same order.
    ASSERT_EQ (module["classes"].size(), 2);
    EXPECT_EQ (module["classes"][0]["cid"].toString(), "ABCDEF01-9182-FAEB-4D61-6E7548737A78");
    EXPECT_EQ (module["classes"][0]["cidBytes"].toString(), "AB CD EF 01 91 82 FA EB 4D 61 6E 75 48 73 7A 78");

    const auto plugin = r.json["plugin"];
    EXPECT_EQ (plugin["category"].toString(), "Fx");
    // Layouts are keyed "input/output"; a stereo output with no input is refused, as in the bus
    // tests.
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
    // The listed id is the numeric VST3 ID that vst3IdForParameterId derives from the string ID,
    // not the string itself.
    EXPECT_EQ ((juce::int64) first["id"], (juce::int64) OrvelHost::HostedPlugin::vst3IdForParameterId ("vibeAmount"));
    // One text for each value passed with --values, so three here.
    ASSERT_EQ (first["texts"].size(), 3);
    EXPECT_TRUE (first["texts"][1]["text"].toString().isNotEmpty());
    int bypassSwitches = 0;
    for (int i = 0; i < r.json.size(); ++i)
        bypassSwitches += r.json[i]["name"].toString() == "Bypass" ? 1 : 0;
    EXPECT_EQ (bypassSwitches, 1) << "the host's bypass is the plug-in's own";
}

TEST_F (HostCommands, LatencyAgreesWithTheLibrary)
{
    const auto r = run ({ "latency", bundlePath, "--rate", "44100", "--block", "256" });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    // Both reported latencies must agree with each other and with the library's figure at 44.1 kHz
    // with blocks of 256.
    EXPECT_EQ ((int) r.json["latency"], (int) r.json["vst3Latency"]);
    EXPECT_EQ ((int) r.json["latency"], reportedLatency44k);
}

TEST_F (HostCommands, RenderWritesAlignedAudioAndStates)
{
    // Render with a parameter, keep the state, render again from that state.
    const auto r = run ({ "render", bundlePath, "--signal", "impulse:300:0.5", "--seconds", "0.05", "--rate", "48000",
                          "--block", "333", "--compensate", "--out", file ("a.wav"), "--param", "vibeAmount=0.25",
                          "--state-out", file ("a.bin") });
    ASSERT_EQ (r.exitCode, 0) << r.errors;
    // 0.05 s at 48 kHz is 2400 samples; 333 does not divide 2400 (7 blocks and a part), so the
    // last block is short.
    EXPECT_EQ ((int) r.json["output"]["samples"], 2400);
    EXPECT_TRUE ((bool) r.json["output"]["finite"]);
    // Compensation shifts the output back by the latency, so the impulse placed at input sample
    // 300 peaks at output sample 300.
    EXPECT_EQ ((int) r.json["output"]["peakIndex"], 300) << "--compensate removes the latency";

    double rate = 0.0;
    juce::String error;
    const auto written = OrvelHost::readAudioFile (juce::File (file ("a.wav")), 2, rate, error);
    ASSERT_TRUE (written.has_value()) << error;
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (written->getNumSamples(), 2400);

    // The state command loads a.bin, saves it again as b.bin, and lists the parameters that differ
    // from their defaults in "changed".
    const auto s = run ({ "state", bundlePath, "--load", file ("a.bin"), "--save", file ("b.bin") });
    ASSERT_EQ (s.exitCode, 0) << s.errors;
    bool found = false;
    for (const auto& entry : *s.json["changed"].getArray())
        if (entry["name"].toString() == "Orvel Brask Amount")
            found = std::abs ((double) entry["value"] - 0.25) < 1.0e-4;
    EXPECT_TRUE (found) << "the rendered state carries the parameter";

    // The third render reads the written audio with the saved state; with no --rate it takes the
    // file's 48 kHz.
    const auto again =
        run ({ "render", bundlePath, "--in", file ("a.wav"), "--state-in", file ("b.bin"), "--out", file ("c.wav") });
    EXPECT_EQ (again.exitCode, 0) << again.errors;
    EXPECT_EQ ((double) again.json["rate"], 48000.0) << "the file's rate by default";
}

// A render is offline, as a host's export is: REVERSE's impulse for a decay other than the one it
// loads when prepared is waited for, not taken whenever its thread happens to be done. So the
// wet answer to an impulse decays at the 4 s asked for from the start (about 11 dB down from its
// first half second to its fourth; the 1.2 s impulse falls some 26 dB), and two renders are the
// same bit for bit.
TEST_F (HostCommands, RenderIsOfflineSoReverseRunsTheDecayAskedForFromTheStart)
{
    // Each render sends an impulse at sample 100 through REVERSE alone, soloed, with its decay set
    // by text to 4 s.
    const auto renderTo = [this] (const char* name)
    {
        const auto r =
            run ({ "render", bundlePath, "--signal", "impulse:100:0.5", "--seconds", "2", "--out", file (name),
                   "--param", "revVerbEnabled=1", "--param", "revVerbSolo=1", "--param-text", "revVerbDecaySec=4" });
        EXPECT_EQ (r.exitCode, 0) << r.errors;
        double rate = 0.0;
        juce::String error;
        auto audio = OrvelHost::readAudioFile (juce::File (file (name)), 2, rate, error);
        EXPECT_TRUE (audio.has_value()) << error;
        return audio.value_or (juce::AudioBuffer<float>());
    };
    const auto first = renderTo ("first.wav");
    const auto second = renderTo ("second.wav");
    // 2 s of output is 96000 samples, so the render ran at 48 kHz when no rate was given.
    ASSERT_EQ (first.getNumSamples(), 96000);
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    // Bit-for-bit equality; the ASSERT stops at the first differing sample, so only one failure is
    // printed.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i)) << c << ", " << i;

    const auto levelDb = [&first] (int start, int length)
    { return juce::Decibels::gainToDecibels (first.getRMSLevel (0, start, length), -200.0f); };
    // At 48 kHz these are the first half second and the fourth one, 1.5 s to 2 s.
    const float early = levelDb (0, 24000), late = levelDb (72000, 24000);
    // -20 dB lies between the drop of about 11 dB expected for a 4 s decay and the 26 dB or so of
    // the 1.2 s one.
    EXPECT_GT (late - early, -20.0f) << "early " << early << " dB, late " << late << " dB";
}

TEST_F (HostCommands, TimedChangesLandOnTheirSample)
{
    // The AIR frames monitor gives silence with no delay while no song is locked, so the
    // sample where it starts, and where the host's bypass ends it, shows where a change
    // landed. 15000 lies inside a 512-sample block. The de-ringer is off: its random-phase noise
    // would reach a frame ahead of the noise's onset.
    const auto nonZero = [this] (const char* name)
    {
        double rate = 0.0;
        juce::String error;
        const auto audio = OrvelHost::readAudioFile (juce::File (file (name)), 1, rate, error);
        EXPECT_TRUE (audio.has_value()) << error;
        // First and last sample above 1e-4 on channel 0; {-1, -1} when none is, or when the file
        // cannot be read.
        std::pair<int, int> range{ -1, -1 };
        for (int i = 0; audio.has_value() && i < audio->getNumSamples(); ++i)
            if (std::abs (audio->getSample (0, i)) > 1.0e-4f) // the spectral stage's round trip leaves far less
                range = { range.first < 0 ? i : range.first, i };
        return range;
    };

    const auto monitor =
        run ({ "render", bundlePath, "--signal", "noise", "--seconds", "0.75", "--out", file ("monitor.wav"), "--param",
               "airEnabled=1", "--param", "airDrOn=0", "--param-at", "15000:airFrMonitor=1" });
    ASSERT_EQ (monitor.exitCode, 0) << monitor.errors;
    EXPECT_EQ ((int) monitor.json["changes"], 1);
    const int latency = monitor.json["latency"];
    // This render is not compensated, so the noise starts at the latency; it stops at 14999
    // because the monitor, switched on at 15000, silences the output with no delay.
    EXPECT_EQ (nonZero ("monitor.wav"), std::make_pair (latency, 14999)) << "delayed noise, then the monitor";

    const auto bypassed =
        run ({ "render", bundlePath, "--signal", "noise", "--seconds", "0.75", "--out", file ("bypassed.wav"),
               "--layout", "mono", "--param", "airEnabled=1", "--param", "airFrMonitor=1", "--bypass-at", "15000=1" });
    ASSERT_EQ (bypassed.exitCode, 0) << bypassed.errors;
    EXPECT_EQ (bypassed.json["layout"].toString(), "mono");
    EXPECT_EQ ((int) bypassed.json["output"]["channels"], 1);
    EXPECT_EQ (nonZero ("bypassed.wav").first, 15000 + latency) << "the monitor, then the bypassed input, delayed";
}

TEST_F (HostCommands, BadCommandLinesAreRefusedWithAMessage)
{
    // Input files at rates no host plays.
    juce::String error;
    // 100 silent samples, written once at 1 Hz and once at 4 MHz to serve as unplayable input
    // files.
    juce::AudioBuffer<float> tiny (1, 100);
    tiny.clear();
    ASSERT_TRUE (OrvelHost::writeWavFile (juce::File (file ("1Hz.wav")), tiny, 1.0, error)) << error;
    ASSERT_TRUE (OrvelHost::writeWavFile (juce::File (file ("4MHz.wav")), tiny, 4.0e6, error)) << error;

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message; // a part of the error message
    };
    // A valid render command line to which a case appends one bad option, so the refusal comes
    // from that option.
    const auto render = [this] (juce::StringArray extra)
    {
        juce::StringArray args{ "render", bundlePath, "--signal", "sine", "--seconds", "0.1", "--out", file ("x.wav") };
        args.addArray (extra);
        return args;
    };
    // Exit code 2 marks a bad command line and 1 a failure reading a file, its rate or the bundle.
    // The 3600 s at 768 kHz case asks for 2,764,800,000 samples.
    const Case cases[] = {
        { { "info" }, 2, "missing" },
        { { "frobnicate", bundlePath }, 2, "unknown command" },
        { { "latency", bundlePath, "--rate", "-5" }, 2, "--rate" },
        { { "latency", bundlePath, "--rate", "48000.0.0" }, 2, "--rate" },
        { { "latency", bundlePath, "--rate", "48k" }, 2, "--rate" },
        { { "latency", bundlePath, "--block", "0" }, 2, "--block" },
        { { "latency", bundlePath, "--block", "1.2.3" }, 2, "--block" },
        { { "latency", bundlePath, "--rate" }, 2, "needs a value" },
        { { "latency", bundlePath, "--layout", "surround" }, 2, "--layout" },
        { render ({ "--signal", "square:3" }), 2, "" },
        { render ({ "--signal", "sine:1.2.3" }), 2, "bad number" },
        { { "render", bundlePath, "--signal", "sine", "--in", "x.wav", "--out", file ("x.wav") }, 2, "exactly one" },
        { { "render", bundlePath, "--signal", "sine", "--seconds", "3600", "--rate", "768000", "--out",
            file ("x.wav") },
          2,
          "too long" },
        { { "render", bundlePath, "--in", file ("missing.wav"), "--out", file ("x.wav") }, 1, "cannot read" },
        { { "render", bundlePath, "--in", file ("1Hz.wav"), "--out", file ("x.wav") }, 1, "rate" },
        { { "render", bundlePath, "--in", file ("4MHz.wav"), "--out", file ("x.wav") }, 1, "rate" },
        { render ({ "--param", "nothing=0.5" }), 2, "no parameter \"nothing\"" },
        { render ({ "--param", "vibeAmount" }), 2, "id=value" },
        { render ({ "--param-text", "vibeAmount" }), 2, "id=text" },
        { render ({ "--param", "vibeAmount=7" }), 2, "0..1" },
        { render ({ "--param", "vibeAmount=0.2.5" }), 2, "0..1" },
        { render ({ "--param-at", "vibeAmount=0.5" }), 2, "sample:id=value" },
        { render ({ "--param-at", "x:vibeAmount=0.5" }), 2, "whole number" },
        { render ({ "--param-at", "4800:vibeAmount=0.5" }), 2, "inside the input" }, // 0.1 s is 4800 samples
        { render ({ "--param-at", "-1:vibeAmount=0.5" }), 2, "inside the input" },
        { render ({ "--param-at", "100:vibeAmount" }), 2, "id=value" },
        { render ({ "--bypass-at", "100=0.5" }), 2, "sample=0 or sample=1" },
        { render ({ "--bypass-at", "100" }), 2, "sample=0 or sample=1" },
        { render ({ "--bypass-at", "1e3=1" }), 2, "whole number" },
        { { "state", bundlePath, "--load", file ("missing.bin"), "--save", file ("y.bin") }, 1, "cannot read" },
        { { "state", bundlePath }, 2, "--save" },
        { { "params", file ("nothing.vst3") }, 1, "not a VST3 bundle" },
    };

    for (const auto& c : cases)
    {
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, c.exitCode) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.errors.isNotEmpty()) << c.args.joinIntoString (" ");
        // An empty expected message is contained in any text, so the square case checks only the
        // exit code and that some error text is written.
        EXPECT_TRUE (r.errors.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << r.errors;
    }

    // An input file at an odd rate plays at the rate the user names.
    const auto named =
        run ({ "render", bundlePath, "--in", file ("1Hz.wav"), "--rate", "48000", "--out", file ("x.wav") });
    EXPECT_EQ (named.exitCode, 0) << named.errors;
}
