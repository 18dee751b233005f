/*
 * Tests that the plug-in's saved state comes back and that bad state is refused. Most tests save
 * edits from one loaded instance and restore them into new instances in this process, comparing
 * the texts the parameters show. Damaged blobs must leave the values of a control instance that
 * never saw a state, and the instance must still render finite audio. The hostile-trailer test and
 * the save-restore-save test go through the host program as a child process via runHostState; a
 * parsed JSON object there shows the host got through.
 */
#include "E2eSupport.h"

#include "tools/host/HostCommands.h"

namespace
{
using Param = OrvelHost::HostedPlugin::HostedParameter;

// A normalised value well away from the default, so that a restore is visible.
float valueAwayFromDefault (const Param& p, float preferred)
{
    // Discrete parameters take the end opposite their default: a default of 0.0 gives 1.0, and 0.5
    // gives 0.0.
    if (p.isDiscrete())
        return p.getDefaultValue() < 0.5f ? 1.0f : 0.0f;
    // A preferred value within 0.2 of the default is mirrored: preferred 0.37 with default 0.5
    // differs by 0.13, so 0.63 is returned.
    return std::abs (preferred - p.getDefaultValue()) > 0.2f ? preferred : 1.0f - preferred;
}

// Parameters spread over the list (never the host's bypass) with the values to set.
std::vector<std::pair<int, float>> chooseEdits (OrvelHost::HostedPlugin& plugin)
{
    // When the bypass is the only parameter, count is 0 and no edits are chosen.
    const int count = plugin.getNumParameters() - 1; // the last is the host's bypass
    std::vector<std::pair<int, float>> edits;
    const float preferred[] = { 0.37f, 0.81f, 0.12f, 0.66f };
    for (int k = 0; k < 4 && count > 0; ++k)
    {
        // Spreads k = 0..3 over indices 0..count-1: count 10 gives 0, 3, 6, 9. Indices never
        // decrease, so checking only the last one drops every repeat; count 2 gives 0, 0, 0, 1 and
        // keeps 0 and 1.
        const int index = (count - 1) * k / 3;
        if (edits.empty() || edits.back().first != index)
            edits.emplace_back (index, valueAwayFromDefault (*plugin.getParameter (index), preferred[k]));
    }
    return edits;
}

// One normalised value per parameter, the host's bypass included, in index order.
std::vector<float> valuesOf (OrvelHost::HostedPlugin& plugin)
{
    std::vector<float> values;
    for (int i = 0; i < plugin.getNumParameters(); ++i)
        values.push_back (plugin.getParameter (i)->getValue());
    return values;
}

// The values of an instance that never saw a state: what a refused blob must leave.
// (The processor may move some values off their declared defaults while it starts.)
void expectUntouched (OrvelHost::HostedPlugin& plugin, const std::vector<float>& fresh, const char* label)
{
    const auto values = valuesOf (plugin);
    ASSERT_EQ (values.size(), fresh.size()) << label;

    int changed = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Every difference beyond 1e-6 is counted, but only the first five are reported, because
        // the increment runs only when a value differs.
        if (std::abs (values[i] - fresh[i]) > 1.0e-6f && ++changed <= 5)
            ADD_FAILURE() << label << ": " << plugin.getParameter ((int) i)->getName (1024) << " is " << values[i]
                          << ", fresh " << fresh[i];
    }
    EXPECT_EQ (changed, 0) << label;
}

// Runs the host's "state" command on the bundle with --save and any extra arguments, and returns
// its stdout parsed as JSON. A void var comes back when the process cannot start, and also when
// the output is not JSON; output keeps the raw text for failure messages.
juce::var runHostState (const juce::StringArray& extraArgs, const juce::File& saveTo, juce::String& output)
{
    juce::StringArray args{ E2e::hostProgram().getFullPathName(), "state", E2e::bundle().getFullPathName(), "--save",
                            saveTo.getFullPathName() };
    args.addArray (extraArgs);

    juce::ChildProcess host;
    if (!host.start (args, juce::ChildProcess::wantStdOut))
        return {};
    output = host.readAllProcessOutput();
    // Waits at most 60000 ms for the host to exit.
    host.waitForProcessToFinish (60000);
    return juce::JSON::parse (output);
}

void expectStillProcesses (OrvelHost::HostedPlugin& plugin, const char* label)
{
    juce::String error;
    auto input = OrvelHost::makeSignal ("noise:-12", 48000.0, 4096, 2, error);
    ASSERT_TRUE (input.has_value()) << error;
    // The plug-in is prepared at the signal's rate and block size before rendering the 4096
    // samples, eight blocks of 512.
    plugin.prepare (48000.0, 512);
    const auto output = OrvelHost::render (plugin, *input, 512);
    EXPECT_TRUE (OrvelHost::analyse (output).allFinite) << label;
}
} // namespace

TEST (State, SavedParametersComeBackInAFreshInstance)
{
    auto source = E2e::loadPlugin();
    ASSERT_NE (source, nullptr);

    const auto edits = chooseEdits (*source);
    ASSERT_FALSE (edits.empty());
    for (const auto& [index, value] : edits)
        OrvelHost::HostedPlugin::setNormalisedValue (*source->getParameter (index), value);

    // An empty state would make the restore check meaningless, so its size must be non-zero.
    const auto state = source->getComponentState();
    ASSERT_GT (state.getSize(), 0u);

    auto restored = E2e::loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setComponentState (state);

    for (const auto& [index, value] : edits)
    {
        auto& before = *source->getParameter (index);
        auto& after = *restored->getParameter (index);
        SCOPED_TRACE (before.getName (1024).toStdString());

        // Steps snap on the plug-in's side, so the texts are what must agree.
        EXPECT_EQ (after.getCurrentValueAsText(), before.getCurrentValueAsText());
        // Because valueAwayFromDefault put every source value well away from its default, a value
        // this close to the default means the restore did not take.
        EXPECT_GT (std::abs (after.getValue() - after.getDefaultValue()), 1.0e-3f) << "restored, not default";
        if (!after.isDiscrete())
        {
            // Only continuous values are compared numerically; discrete ones may snap to a step,
            // so their text alone is checked.
            EXPECT_NEAR (after.getValue(), value, 1.0e-4f);
        }
    }

    // Saving the restored instance gives a state that restores the same way again.
    auto third = E2e::loadPlugin();
    ASSERT_NE (third, nullptr);
    // The third instance restores the state the restored one saves, not the original blob.
    third->setComponentState (restored->getComponentState());
    for (const auto& [index, value] : edits)
        EXPECT_EQ (third->getParameter (index)->getCurrentValueAsText(),
                   source->getParameter (index)->getCurrentValueAsText());
}

TEST (State, BadBlobsLeaveDefaultsAndTheInstanceWorking)
{
    // A valid state to damage.
    juce::MemoryBlock valid;
    {
        auto source = E2e::loadPlugin();
        ASSERT_NE (source, nullptr);
        for (const auto& [index, value] : chooseEdits (*source))
            OrvelHost::HostedPlugin::setNormalisedValue (*source->getParameter (index), value);
        valid = source->getComponentState();
        // More than 16 bytes, so that the half-length and byte-flipped copies still hold data past
        // their first bytes.
        ASSERT_GT (valid.getSize(), 16u);
    }

    std::vector<float> fresh;
    {
        auto control = E2e::loadPlugin();
        ASSERT_NE (control, nullptr);
        // The control is a separate, untouched instance, because the processor may move values off
        // their declared defaults while it starts.
        fresh = valuesOf (*control);
    }

    juce::MemoryBlock garbage (4096);
    // A fixed seed gives the same garbage on every run.
    juce::Random random (1234);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // Keeps only the first half of the valid state.
    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);

    juce::MemoryBlock wrongRoot;
    // A well-formed binary XML state whose root element is not the plug-in's.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), wrongRoot);

    juce::MemoryBlock flipped (valid);
    // XORs bytes 8, 15, 22 and onward in steps of seven; the first eight bytes stay as saved.
    for (size_t i = 8; i < flipped.getSize(); i += 7)
        flipped[i] = (char) (flipped[i] ^ 0x5a);

    const std::pair<const char*, juce::MemoryBlock> blobs[] = {
        { "empty", {} },
        { "garbage", garbage },
        { "truncated", truncated },
        { "wrong root element", wrongRoot },
        { "flipped bytes", flipped },
        { "text", juce::MemoryBlock ("<PARAMETERS/>", 13) },
    };

    for (const auto& [label, blob] : blobs)
    {
        // Each blob gets a new instance, so one refused blob cannot affect the next.
        auto plugin = E2e::loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->setComponentState (blob);
        expectUntouched (*plugin, fresh, label);
        expectStillProcesses (*plugin, label);
    }
}

TEST (State, HostileTrailerDoesNotCrash)
{
    // A blob that ends in the framework's private-data marker with an absurd length in
    // front of it. Run in a child host process: a crash must not take the suite down.
    juce::MemoryOutputStream hostile;
    for (int i = 0; i < 64; ++i)
        hostile.writeByte (0);
    // The 64-bit length is written just before the 15 marker bytes, which end the blob without a
    // terminator.
    hostile.writeInt64 (0x7fff0000);
    hostile.write ("JUCEPrivateData", 15);

    juce::TemporaryFile blob (".bin"), saved (".bin");
    ASSERT_TRUE (blob.getFile().replaceWithData (hostile.getData(), hostile.getDataSize()));

    juce::String controlOutput, output;
    // A run without --load gives the "changed" figures of a fresh instance to compare against.
    const auto control = runHostState ({}, saved.getFile(), controlOutput);
    ASSERT_TRUE (control.isObject()) << controlOutput.toStdString();

    // The host prints its JSON only when it got through; a crash leaves nothing.
    const auto result = runHostState ({ "--load", blob.getFile().getFullPathName() }, saved.getFile(), output);
    ASSERT_TRUE (result.isObject()) << "the host did not finish: " << output.toStdString();
    // Comparing the JSON texts requires both the values and their form to match.
    EXPECT_EQ (juce::JSON::toString (result["changed"]), juce::JSON::toString (control["changed"]))
        << "the values of a fresh instance are kept";
}

namespace
{
juce::String matchReferenceJson()
{
    // The var takes ownership of the object when it is wrapped at the return.
    auto* object = new juce::DynamicObject();
    object->setProperty ("matchProfile", 1);
    object->setProperty ("name", "Reference");
    juce::Array<juce::var> curve;
    for (int i = 0; i < 480; ++i)
        curve.add (-0.02 * i);
    object->setProperty ("curveDb", curve);
    // Written all on one line.
    return juce::JSON::toString (juce::var (object), true);
}
} // namespace

TEST (State, SaveRestoreSaveThroughTheHostGivesTheSameBlob)
{
    juce::TemporaryFile song (".wav"), first (".bin"), second (".bin");
    // Only the path is stored in airFramesFile; the content is deliberately not audio.
    ASSERT_TRUE (song.getFile().replaceWithText ("not audio"));

    auto source = E2e::loadPlugin();
    ASSERT_NE (source, nullptr);
    // The fresh state is kept so it can be restored at the end to check that attributes are
    // cleared.
    const auto freshState = source->getComponentState();
    auto xml = E2e::pluginXml (freshState);
    ASSERT_NE (xml, nullptr);

    // Every attribute a used instance writes, with values no fresh instance has.
    const std::pair<const char*, juce::String> attributes[] = {
        { "vibePresetKnobValues", "0.25,0.5" },
        { "learnSnap_mb", "mbRatio=2;mbAttack=10" },
        { "learnSnap_glue", "glueRatio=4" },
        { "chainOrder", "12,0,1" },
        { "airFramesFile", song.getFile().getFullPathName() },
        { "autoGainLearnedDb", "-3.5" },
        { "maxLearned", "-14,-9,-9.5,3,0,1" },
        { "matchRefJson", matchReferenceJson() },
        { "resSpectrumDb", "-30,-31,-32" },
        { "resTrendDb", "-40,-41" },
        { "resSideTrendDb", "-50" },
        { "aeqPresetKnobValues", "0.5,-1,1" },
        { "surpriseModeOn", "1" },
        { "aeqKnobSweeping", "0,0,0,0,0,1" },
        { "aeqKnobHalfPeriodSeconds", "2,2,2,2,2,2" },
        { "aeqKnobAmplitude", "1,1,1,1,1,1" },
        { "aeqKnobPhaseSeconds", "0,0,0,0,0,0.5" },
    };
    for (const auto& [name, value] : attributes)
        xml->setAttribute (name, value);
    juce::MemoryBlock crafted;
    // Packs the edited XML back into the binary state form the plug-in reads.
    juce::AudioProcessor::copyXmlToBinary (*xml, crafted);

    source->setComponentState (crafted);
    const auto saved = source->getComponentState();
    const auto savedXml = E2e::pluginXml (saved);
    ASSERT_NE (savedXml, nullptr);
    // Every crafted attribute must survive one restore and save.
    for (const auto& [name, value] : attributes)
        EXPECT_TRUE (savedXml->hasAttribute (name)) << name;
    ASSERT_TRUE (first.getFile().replaceWithData (saved.getData(), saved.getSize()));

    // A new instance in the host program restores it and saves again.
    juce::String output;
    const auto result = runHostState ({ "--load", first.getFile().getFullPathName() }, second.getFile(), output);
    ASSERT_TRUE (result.isObject()) << output.toStdString();
    juce::MemoryBlock again;
    ASSERT_TRUE (second.getFile().loadFileAsData (again));
    // The new instance in the host must save a blob byte for byte equal to the one it loaded.
    EXPECT_EQ (again, saved) << "the blob changed on its way through a new instance";

    // Restoring a state without them clears the reference and the snapshots for good.
    source->setComponentState (freshState);
    const auto cleared = E2e::pluginXml (source->getComponentState());
    ASSERT_NE (cleared, nullptr);
    for (auto* name : { "matchRefJson", "learnSnap_mb", "learnSnap_glue" })
        EXPECT_FALSE (cleared->hasAttribute (name)) << name;
    // The chain order returns to this list rather than keeping the crafted "12,0,1".
    EXPECT_EQ (cleared->getStringAttribute ("chainOrder"), "0,1,2,8,3,4,7,9,5,6,10,11,12");
}
