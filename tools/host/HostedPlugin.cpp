/*
 * Wraps one VST3 plug-in instance created by JUCE's VST3 format and adds the few answers it needs
 * from the raw VST3 component, reached through the extensions visitor. load creates the instance
 * and runs the message loop briefly; layout and no-input queries must come before prepare. prepare
 * then runs the message loop until the host's latency matches the plug-in's. process cuts a buffer
 * into blocks on a blockSize grid, splitting them at parameter changes, optionally pacing them to
 * the wall clock or running them on a separate thread. State passes through the framework's binary
 * XML wrapper, whose IComponent child holds the component bytes in base64. The prepared flag gates
 * release, the layout queries and processing.
 */
#include "tools/host/HostedPlugin.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace OrvelHost
{

namespace
{
// Returns nullptr when the instance does not present itself as a VST3 client, so callers fall back
// or answer false.
Steinberg::Vst::IComponent* getComponent (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

// Queries an interface of the hosted component and releases it when done.
template <typename Interface>
class ComponentInterface
{
public:
    // A successful queryInterface adds a reference that the destructor releases. On failure ptr is
    // reset to null, so nothing is released and operator bool is false; the same holds when there
    // is no component.
    ComponentInterface (juce::AudioPluginInstance& instance, const Steinberg::TUID iid)
    {
        if (auto* component = getComponent (instance))
            if (component->queryInterface (iid, reinterpret_cast<void**> (&ptr)) != Steinberg::kResultOk)
                ptr = nullptr;
    }

    ~ComponentInterface()
    {
        if (ptr != nullptr)
            ptr->release();
    }

    Interface* operator->() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

private:
    Interface* ptr = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ComponentInterface)
};

// Only mono and stereo map to an arrangement. Any other set, such as 5.1, gives nullopt, and
// acceptsNoInput then answers false.
std::optional<Steinberg::Vst::SpeakerArrangement> toArrangement (const juce::AudioChannelSet& set)
{
    if (set == juce::AudioChannelSet::mono())
        return Steinberg::Vst::SpeakerArr::kMono;
    if (set == juce::AudioChannelSet::stereo())
        return Steinberg::Vst::SpeakerArr::kStereo;
    return std::nullopt;
}
} // namespace

// After a failed load the object is destroyed with no instance, so release is skipped.
HostedPlugin::~HostedPlugin()
{
    if (instance != nullptr)
        release();
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& bundle, juce::String& error, double sampleRate,
                                                  int blockSize)
{
    // The object is built first because its format member does the scan. On any early return the
    // unique_ptr destroys it.
    std::unique_ptr<HostedPlugin> plugin (new HostedPlugin());

    if (!bundle.isDirectory())
    {
        error = "not a VST3 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    plugin->format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 audio class found in " + bundle.getFullPathName();
        return nullptr;
    }

    // When the bundle has several classes, only the first description found is used.
    plugin->description = *types.getFirst();
    plugin->instance = plugin->format.createInstanceFromDescription (plugin->description, sampleRate,
                                                                     juce::jmax (1, blockSize), error);

    if (plugin->instance == nullptr)
    {
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";
        return nullptr;
    }

    // Reports the plug-in posted during creation (parameter titles, latency) land now.
    pumpMessages (20);
    return plugin;
}

//==============================================================================
bool HostedPlugin::acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    jassert (!prepared);

    // Only bus 0 on each side is replaced, and the other buses keep their current layouts. A
    // plug-in with no input bus or no output bus always answers false. The query leaves the
    // plug-in's layout as it was.
    auto layout = instance->getBusesLayout();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
        return false;

    layout.inputBuses.getReference (0) = input;
    layout.outputBuses.getReference (0) = output;
    return instance->checkBusesLayoutSupported (layout);
}

bool HostedPlugin::acceptsNoInput (const juce::AudioChannelSet& output)
{
    jassert (!prepared);

    const auto outArrangement = toArrangement (output);
    ComponentInterface<Steinberg::Vst::IAudioProcessor> processor (*instance, Steinberg::Vst::IAudioProcessor_iid);

    if (!processor || !outArrangement.has_value())
        return false;

    // The current arrangements are read before the query so they can be set again afterwards. If a
    // read fails, that value stays 0.
    Steinberg::Vst::SpeakerArrangement previousIn = 0, previousOut = 0;
    processor->getBusArrangement (Steinberg::Vst::kInput, 0, previousIn);
    processor->getBusArrangement (Steinberg::Vst::kOutput, 0, previousOut);

    Steinberg::Vst::SpeakerArrangement in = Steinberg::Vst::SpeakerArr::kEmpty;
    Steinberg::Vst::SpeakerArrangement out = *outArrangement;
    // Only kResultTrue counts as acceptance.
    const bool accepted = processor->setBusArrangements (&in, 1, &out, 1) == Steinberg::kResultTrue;

    // A refusal may leave the plug-in on its own nearest layout: put back what the host set.
    processor->setBusArrangements (&previousIn, 1, &previousOut, 1);
    return accepted;
}

int HostedPlugin::getVst3ProgramCount()
{
    // Without IUnitInfo, the answer is the framework's count. Otherwise each list that answers
    // kResultOk adds its count, and a negative count adds 0. For example, lists of 8 and 1
    // programs give 9.
    ComponentInterface<Steinberg::Vst::IUnitInfo> units (*instance, Steinberg::Vst::IUnitInfo_iid);
    if (!units)
        return instance->getNumPrograms();

    int total = 0;
    for (Steinberg::int32 i = 0; i < units->getProgramListCount(); ++i)
    {
        Steinberg::Vst::ProgramListInfo info{};
        if (units->getProgramListInfo (i, info) == Steinberg::kResultOk)
            total += juce::jmax (0, (int) info.programCount);
    }
    return total;
}

bool HostedPlugin::setMainLayout (const juce::AudioChannelSet& layout)
{
    // The plug-in is released first, so it is not prepared after this call and must be prepared
    // again before processing.
    release();

    auto buses = instance->getBusesLayout();
    if (buses.inputBuses.isEmpty() || buses.outputBuses.isEmpty())
        return false;

    buses.inputBuses.getReference (0) = layout;
    buses.outputBuses.getReference (0) = layout;
    return instance->setBusesLayout (buses);
}

int HostedPlugin::getNumChannels() const
{
    // Returns the larger of the total input and output channels, and never less than 1. A plug-in
    // with mono input and stereo output gives 2, and one with no channels gives 1.
    return juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
}

//==============================================================================
void HostedPlugin::prepare (double sampleRate, int blockSize, int minSettleMs, int maxSettleMs)
{
    // Releasing first pairs each prepareToPlay with one releaseResources.
    if (prepared)
        release();

    instance->prepareToPlay (sampleRate, juce::jmax (1, blockSize));
    prepared = true;

    // The plug-in announces its latency through restartComponent from its own message
    // thread; the framework's host adopts it on this thread's message loop.
    const auto start = juce::Time::getMillisecondCounter();
    for (;;)
    {
        // The loop always exits once maxSettleMs has passed, and a maxSettleMs of 0 or less stops
        // it after one pump. Before minSettleMs it keeps waiting even when the latencies agree.
        // With min 100 and max 2000, agreement at 30 ms still returns at about 100 ms, and no
        // agreement returns at about 2000 ms. With minSettleMs 0 each pump only handles pending
        // messages.
        pumpMessages (minSettleMs > 0 ? 10 : 0);
        // The unsigned difference is taken before the cast, so a wrap of the millisecond counter
        // still gives the elapsed time.
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        if (elapsed >= maxSettleMs)
            break;
        if (elapsed >= minSettleMs && getLatencySamples() == getVst3LatencySamples())
            break;
    }
}

void HostedPlugin::release()
{
    // prepared is cleared even when nothing was prepared, so a second call does nothing.
    if (prepared)
        instance->releaseResources();
    prepared = false;
}

int HostedPlugin::getLatencySamples() const { return instance->getLatencySamples(); }

int HostedPlugin::getVst3LatencySamples()
{
    ComponentInterface<Steinberg::Vst::IAudioProcessor> processor (*instance, Steinberg::Vst::IAudioProcessor_iid);
    return processor ? (int) processor->getLatencySamples() : 0;
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    // Off the message thread, or with no MessageManager, this returns at once without waiting at
    // all.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        if (mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
int HostedPlugin::getNumParameters() const { return instance->getParameters().size(); }

juce::AudioPluginInstance::HostedParameter* HostedPlugin::getParameter (int index) const
{
    // An index out of range gives nullptr instead of reaching the instance.
    return juce::isPositiveAndBelow (index, getNumParameters()) ? instance->getHostedParameter (index) : nullptr;
}

std::uint32_t HostedPlugin::getVst3Id (const juce::AudioPluginInstance::HostedParameter& parameter)
{
    // The framework's hosted VST3 parameter gives its ParamID as a decimal string.
    return (std::uint32_t) parameter.getParameterID().getLargeIntValue();
}

std::uint32_t HostedPlugin::vst3IdForParameterId (const juce::String& parameterId)
{
    // The framework's VST3 client hashes the ID and clears the top bit for hosts that
    // mishandle negative ids.
    return ((std::uint32_t) parameterId.hashCode()) & 0x7fffffffu;
}

juce::AudioPluginInstance::HostedParameter* HostedPlugin::findParameter (const juce::String& key) const
{
    // Lookups run in this order: decimal id, hashed ID string, exact name. A key "42" first
    // matches ParamID 42, then the hash of "42", then a parameter named "42". Digit strings longer
    // than 10 characters, the length of the largest 32-bit value, skip the first step. An empty or
    // all-blank key finds nothing.
    const auto trimmed = key.trim();
    if (trimmed.isEmpty())
        return nullptr;

    const auto findById = [this] (std::uint32_t id) -> juce::AudioPluginInstance::HostedParameter*
    {
        for (int i = 0; i < getNumParameters(); ++i)
            if (auto* p = getParameter (i); p != nullptr && getVst3Id (*p) == id)
                return p;
        return nullptr;
    };

    if (trimmed.containsOnly ("0123456789") && trimmed.length() <= 10)
        if (auto* p = findById ((std::uint32_t) trimmed.getLargeIntValue()))
            return p;

    if (auto* p = findById (vst3IdForParameterId (trimmed)))
        return p;

    for (int i = 0; i < getNumParameters(); ++i)
        if (auto* p = getParameter (i); p != nullptr && p->getName (1024) == trimmed)
            return p;

    return nullptr;
}

void HostedPlugin::setNormalisedValue (juce::AudioPluginInstance::HostedParameter& parameter, float value)
{
    // A non-finite value sets the parameter's default; other values are clamped, so 1.5 becomes
    // 1.0 and -0.2 becomes 0.0.
    parameter.setValue (std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : parameter.getDefaultValue());
}

juce::AudioPluginInstance::HostedParameter* HostedPlugin::getHostBypass() const
{
    // Gives nullptr both when the instance has no bypass parameter and when its bypass parameter
    // is not a HostedParameter.
    return dynamic_cast<HostedParameter*> (instance->getBypassParameter());
}

//==============================================================================
juce::MemoryBlock HostedPlugin::getComponentState()
{
    // The framework wraps the state in binary XML with an IComponent child holding base64 text. If
    // the wrapper does not parse or has no such child, an empty block is returned.
    juce::MemoryBlock wrapped;
    instance->getStateInformation (wrapped);

    juce::MemoryBlock state;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());
    return state;
}

void HostedPlugin::setComponentState (const juce::MemoryBlock& state)
{
    // The framework's hosted instance restores from its own wrapper format; an
    // IComponent entry alone makes it restore the component and then the controller
    // from the same bytes.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (wrapper, wrapped);
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    // Runs the message loop for 10 ms, so that reports the plug-in posts while restoring are
    // handled before the caller continues.
    pumpMessages (10);
}

bool HostedPlugin::setStateAttribute (const juce::String& name, const juce::String& value, juce::String& error)
{
    // Decodes the component state as binary XML, sets or overwrites one attribute on the root,
    // encodes it again and restores it through setComponentState.
    const auto state = getComponentState();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
    {
        error = "the plug-in's state is not the framework's binary XML, so " + name + " cannot be set in it";
        return false;
    }

    xml->setAttribute (name, value);
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    setComponentState (edited);
    return true;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> HostedPlugin::PlayingTransport::getPosition() const
{
    // Seconds come from the sample position. For example, position 96000 at 48000 Hz gives 2.0 s.
    PositionInfo info;
    info.setTimeInSamples (position);
    info.setTimeInSeconds ((double) position / sampleRate);
    info.setIsPlaying (true);
    return info;
}

void HostedPlugin::setTransport (std::optional<juce::int64> playFromSample)
{
    // Without a start, the play head is removed and the position resets to 0.
    playing = playFromSample.has_value();
    transport.position = playFromSample.value_or (0);
    instance->setPlayHead (playing ? &transport : nullptr);
}

// A speed that is non-finite, zero or negative becomes 0, which turns pacing off.
void HostedPlugin::setPacing (double speed) { pacingSpeed = std::isfinite (speed) && speed > 0.0 ? speed : 0.0; }

void HostedPlugin::waitUntilDue (juce::int64 samplesSinceStart, double startMs) const
{
    const double rate = instance->getSampleRate();
    if (!(pacingSpeed > 0.0) || !(rate > 0.0))
        return;

    // Waiting runs the message loop, as a host's message thread does while its audio thread
    // waits for the device; off the message thread there is nothing to run.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm != nullptr && mm->isThisTheMessageThread();
    // A block is due at startMs plus its sample offset converted to time at rate times speed. For
    // example, 48000 samples at 48000 Hz and speed 2 are due 500 ms after the start. The loop
    // repeats because the dispatch loop may return early, and it stops once less than 1 ms is
    // left.
    const double dueMs = startMs + 1000.0 * (double) samplesSinceStart / (rate * pacingSpeed);
    for (;;)
    {
        const double left = dueMs - juce::Time::getMillisecondCounterHiRes();
        if (left < 1.0)
            return;
        if (onMessageThread)
            mm->runDispatchLoopUntil ((int) left);
        else
            juce::Thread::sleep ((int) left);
    }
}

void HostedPlugin::processBlock (juce::AudioBuffer<float>& block)
{
    if (playing)
        transport.sampleRate = instance->getSampleRate() > 0.0 ? instance->getSampleRate() : 48000.0;

    // The MIDI buffer is cleared before every block, so events left in it by the plug-in never
    // reach the next block.
    midi.clear();
    instance->processBlock (block, midi);
    if (playing)
        transport.position += block.getNumSamples();
}

//==============================================================================
void HostedPlugin::process (juce::AudioBuffer<float>& buffer, int blockSize,
                            const std::vector<ParameterChange>& changes)
{
    // Calling this while not prepared asserts in debug builds and otherwise processes nothing.
    jassert (prepared);
    if (!prepared)
        return;

    if (!processOnAudioThread)
    {
        processBlocks (buffer, blockSize, changes);
        return;
    }

    // The thread is joined at once, so the caller blocks until every block is done. The captured
    // references stay valid because the join finishes before process returns.
    std::thread audio ([&] { processBlocks (buffer, blockSize, changes); });
    audio.join();
}

void HostedPlugin::processBlocks (juce::AudioBuffer<float>& buffer, int blockSize,
                                  const std::vector<ParameterChange>& changes)
{
    const int step = juce::jmax (1, blockSize);
    const int total = buffer.getNumSamples();

    // Sorting a copy with a stable sort keeps changes at the same sample in their given order.
    auto pending = changes;
    std::stable_sort (pending.begin(), pending.end(),
                      [] (const ParameterChange& a, const ParameterChange& b) { return a.sample < b.sample; });
    auto next = pending.begin();

    // An empty buffer is passed as one 0-sample block, and the loop below then does not run.
    if (total == 0)
        processBlock (buffer);

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    for (int start = 0; start < total;)
    {
        // Every change at or before the block start is applied before the block, so a negative
        // sample applies at the first block. A change with a null parameter is dropped.
        for (; next != pending.end() && next->sample <= start; ++next)
            if (next->parameter != nullptr)
                setNormalisedValue (*next->parameter, next->value);

        // end is the next grid line, then pulled back to the next pending change. With a step of
        // 512 and a start of 300, end is 512. A change at 400 cuts the block at 400, and the next
        // pass applies that change and runs 400 to 512. Changes at or past total are never
        // reached.
        int end = juce::jmin (total, (start / step + 1) * step);
        if (next != pending.end())
            end = juce::jmin (end, next->sample);

        // Each block waits until it is due relative to the time the loop started, not the time of
        // the previous block.
        waitUntilDue (start, startMs);
        // The block refers to the buffer's own channel memory from offset start, so processing
        // writes into the buffer in place.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, end - start);
        processBlock (block);
        start = end;
    }
}

} // namespace OrvelHost
