/*
 * Turns what the host learns about a plug-in into juce::var trees built with
 * CommandLine::makeObject, ready to be written out as JSON. describeModule reports the raw VST3
 * module scan held in a ModuleInfo, with one object per factory class. describePlugin,
 * describeParameters and describePlugin's layout table read a loaded HostedPlugin instead, and
 * describeStats copies a BufferStats. The helpers in the anonymous namespace format class IDs,
 * channel sets and buses. describePlugin calls acceptsLayout and acceptsNoInput, which assert that
 * the plug-in is not prepared.
 */
#include "tools/host/HostReports.h"

#include "tools/host/CommandOptions.h"
#include "tools/host/HostedPlugin.h"

namespace OrvelHost
{

namespace
{
// Each word from classIdWords becomes "0x" plus at least eight upper-case hex digits, so a word of
// 0x1A2B reads "0x00001A2B". The array keeps the order of classIdWords.
juce::var wordsToVar (const ClassId& cid)
{
    juce::Array<juce::var> words;
    for (auto w : classIdWords (cid))
        words.add ("0x" + juce::String::toHexString ((juce::int64) w).paddedLeft ('0', 8).toUpperCase());
    return words;
}

// The "unicode" entry is a void var, written as null, when the class has no Unicode strings.
// Otherwise it repeats the text fields from their Unicode counterparts.
juce::var describeClass (const ClassInfo& c)
{
    return CommandLine::makeObject ({
        { "cid", classIdGuidText (c.cid) },
        { "cidBytes", classIdHexBytes (c.cid) },
        { "cidWords", wordsToVar (c.cid) },
        { "cardinality", c.cardinality },
        { "category", c.category },
        { "name", c.name },
        { "classFlags", (juce::int64) c.classFlags },
        { "subCategories", c.subCategories },
        { "vendor", c.vendor },
        { "version", c.version },
        { "sdkVersion", c.sdkVersion },
        { "zeroPadded", c.zeroPadded },
        { "unicode", c.hasUnicode ? CommandLine::makeObject ({ { "name", c.unicodeName },
                                                               { "subCategories", c.unicodeSubCategories },
                                                               { "vendor", c.unicodeVendor },
                                                               { "version", c.unicodeVersion },
                                                               { "sdkVersion", c.unicodeSdkVersion },
                                                               { "zeroPadded", c.unicodeZeroPadded } })
                                  : juce::var() },
    });
}

// A disabled set reads "disabled". Any other set reads its description followed by its channel
// count in brackets, so a two-channel set ends in "(2)".
juce::String describeSet (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "disabled";
    return set.getDescription() + " (" + juce::String (set.size()) + ")";
}

juce::var describeBuses (juce::AudioPluginInstance& instance, bool isInput)
{
    juce::Array<juce::var> buses;
    // Buses for which getBus returns null are skipped, so a position in the returned array need
    // not equal the bus index.
    for (int i = 0; i < instance.getBusCount (isInput); ++i)
        if (auto* bus = instance.getBus (isInput, i))
            buses.add (CommandLine::makeObject ({ { "name", bus->getName() },
                                                  { "layout", describeSet (bus->getCurrentLayout()) },
                                                  { "channels", bus->getNumberOfChannels() },
                                                  { "enabled", bus->isEnabled() } }));
    return buses;
}
} // namespace

// Classes keep the order of info.classes. The error text and the export flags are reported even
// when the scan failed part way.
juce::var describeModule (const ModuleInfo& info)
{
    juce::Array<juce::var> classes;
    for (const auto& c : info.classes)
        classes.add (describeClass (c));

    return CommandLine::makeObject ({
        { "binary", info.binary.getFullPathName() },
        { "error", info.error },
        { "exports", CommandLine::makeObject ({ { "GetPluginFactory", info.hasGetPluginFactory },
                                                { "ModuleEntry", info.hasModuleEntry },
                                                { "ModuleExit", info.hasModuleExit } }) },
        { "moduleEntryOk", info.moduleEntryOk },
        { "moduleExitOk", info.moduleExitOk },
        { "factory", CommandLine::makeObject ({ { "vendor", info.factory.vendor },
                                                { "url", info.factory.url },
                                                { "email", info.factory.email },
                                                { "flags", info.factory.flags },
                                                { "zeroPadded", info.factory.zeroPadded },
                                                { "hasFactory2", info.hasFactory2 },
                                                { "hasFactory3", info.hasFactory3 } }) },
        { "classes", classes },
    });
}

juce::var describePlugin (HostedPlugin& plugin)
{
    auto& instance = plugin.getInstance();
    const auto& d = plugin.getDescription();

    using Set = juce::AudioChannelSet;
    // The raw DynamicObject is handed to the var in the result at the "layouts" key, and that var
    // holds its reference count from then on.
    auto* layouts = new juce::DynamicObject();
    const std::pair<const char*, std::pair<Set, Set>> queries[] = {
        { "mono/mono", { Set::mono(), Set::mono() } },
        { "stereo/stereo", { Set::stereo(), Set::stereo() } },
        { "mono/stereo", { Set::mono(), Set::stereo() } },
        { "stereo/mono", { Set::stereo(), Set::mono() } },
        { "5.1/5.1", { Set::create5point1(), Set::create5point1() } },
        { "stereo/5.1", { Set::stereo(), Set::create5point1() } },
    };
    // Each pair replaces only the first input and output bus through acceptsLayout. The two
    // "none/" keys use the raw VST3 empty-arrangement query, and that query answers false for any
    // output other than mono or stereo.
    for (const auto& [name, sets] : queries)
        layouts->setProperty (name, plugin.acceptsLayout (sets.first, sets.second));
    layouts->setProperty ("none/mono", plugin.acceptsNoInput (Set::mono()));
    layouts->setProperty ("none/stereo", plugin.acceptsNoInput (Set::stereo()));

    // "programs" sums the VST3 program lists, while "hostProgramCount" is the framework's own
    // count; the two can differ for the same plug-in.
    return CommandLine::makeObject ({
        { "name", instance.getName() },
        { "descriptiveName", d.descriptiveName },
        { "vendor", d.manufacturerName },
        { "version", d.version },
        { "category", d.category },
        { "isInstrument", d.isInstrument },
        { "inputs", describeBuses (instance, true) },
        { "outputs", describeBuses (instance, false) },
        { "layouts", juce::var (layouts) },
        { "programs", plugin.getVst3ProgramCount() },
        { "hostProgramCount", instance.getNumPrograms() },
        { "tailSeconds", instance.getTailLengthSeconds() },
        { "acceptsMidi", instance.acceptsMidi() },
        { "producesMidi", instance.producesMidi() },
        { "parameters", plugin.getNumParameters() },
    });
}

// Parameters for which getParameter returns null are skipped, so "index" is always the instance's
// own index. Every parameter gets one text entry per entry of normalisedValues, in that order, and
// an empty vector gives empty "texts" arrays.
juce::var describeParameters (HostedPlugin& plugin, const std::vector<float>& normalisedValues)
{
    juce::Array<juce::var> list;
    for (int i = 0; i < plugin.getNumParameters(); ++i)
    {
        auto* p = plugin.getParameter (i);
        if (p == nullptr)
            continue;

        juce::Array<juce::var> texts;
        for (auto v : normalisedValues)
            texts.add (CommandLine::makeObject ({ { "value", v }, { "text", p->getText (v, 1024) } }));

        list.add (CommandLine::makeObject ({
            { "index", i },
            { "id", (juce::int64) HostedPlugin::getVst3Id (*p) },
            { "name", p->getName (1024) },
            { "label", p->getLabel() },
            { "default", p->getDefaultValue() },
            { "value", p->getValue() },
            { "steps", p->getNumSteps() },
            { "discrete", p->isDiscrete() },
            { "automatable", p->isAutomatable() },
            { "texts", texts },
        }));
    }
    return list;
}

// Copies each BufferStats field under its own key, with no derived values.
juce::var describeStats (const BufferStats& stats)
{
    return CommandLine::makeObject ({
        { "channels", stats.numChannels },
        { "samples", stats.numSamples },
        { "finite", stats.allFinite },
        { "peak", stats.peak },
        { "peakIndex", stats.peakIndex },
        { "peakChannel", stats.peakChannel },
        { "rms", stats.rms },
    });
}

} // namespace OrvelHost
