#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace OrvelHost
{

/** One instance of a VST3 plug-in loaded by path through juce::VST3PluginFormat, with
    the few raw VST3 queries that the framework's hosted instance does not offer.
    Everything here runs on the message thread (the thread that created the JUCE
    initialiser); rendering on it is fine for an offline host. */
class HostedPlugin
{
public:
    using HostedParameter = juce::AudioPluginInstance::HostedParameter;

    ~HostedPlugin();

    /** Loads the audio-effect class of the bundle. On failure returns nullptr and sets error. */
    static std::unique_ptr<HostedPlugin> load (const juce::File& bundle, juce::String& error,
                                               double sampleRate = 48000.0, int blockSize = 512);

    juce::AudioPluginInstance& getInstance() noexcept { return *instance; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    //==============================================================================
    /** Asks the plug-in whether it takes this main-bus layout. Only while not prepared. */
    bool acceptsLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

    /** Asks the plug-in for an empty input arrangement beside the given output, the way
        VST3 hosts express "no input". JUCE's own layout query cannot say this, because it
        replaces a disabled bus by its last enabled layout. Only while not prepared. */
    bool acceptsNoInput (const juce::AudioChannelSet& output);

    /** Programs in the plug-in's VST3 program lists (IUnitInfo). The framework's hosted
        instance counts programs only through a program-change parameter, which a
        single-program plug-in does not publish. */
    int getVst3ProgramCount();

    /** Sets the same layout on the main input and output bus ("mono" or "stereo" hosts
        ask for), releasing the plug-in first if it was prepared. Returns false when the
        plug-in refuses it; the previous layout then stays. */
    bool setMainLayout (const juce::AudioChannelSet& layout);

    /** The number of channels the plug-in processes with its current layout. */
    int getNumChannels() const;

    //==============================================================================
    /** prepareToPlay, then runs the message loop until the latency the plug-in reports
        through its component handler has arrived (at least minSettleMs, at most maxSettleMs).
        With minSettleMs 0 it returns as soon as the host's latency agrees with the plug-in's,
        which makes preparing again at the same rate cheap. */
    void prepare (double sampleRate, int blockSize, int minSettleMs = 100, int maxSettleMs = 2000);
    void release();
    bool isPrepared() const noexcept { return prepared; }

    /** The latency as the framework's host sees it (after prepare). */
    int getLatencySamples() const;

    /** IAudioProcessor::getLatencySamples, asked directly. */
    int getVst3LatencySamples();

    /** Runs the message loop for a while, so that asynchronous reports from the plug-in land. */
    static void pumpMessages (int milliseconds);

    //==============================================================================
    int getNumParameters() const;
    juce::AudioPluginInstance::HostedParameter* getParameter (int index) const;

    /** The host-visible VST3 ParamID of a parameter of this instance. */
    static std::uint32_t getVst3Id (const juce::AudioPluginInstance::HostedParameter& parameter);

    /** The ParamID the framework's VST3 client gives a parameter ID string. */
    static std::uint32_t vst3IdForParameterId (const juce::String& parameterId);

    /** Finds a parameter by a decimal VST3 id, by the plug-in's parameter ID string
        (e.g. "vibeAmount"), or by its exact name, in that order. */
    juce::AudioPluginInstance::HostedParameter* findParameter (const juce::String& key) const;

    /** Sets a normalised value (clamped to 0..1); the next processed block passes it on. */
    static void setNormalisedValue (juce::AudioPluginInstance::HostedParameter& parameter, float value);

    /** The host's own bypass switch of the VST3 interface (the parameter flagged as bypass,
        "byps" for plug-ins built with the framework), or nullptr when there is none. */
    HostedParameter* getHostBypass() const;

    //==============================================================================
    /** The component state, the bytes a DAW stores in its project for this plug-in. */
    juce::MemoryBlock getComponentState();

    /** Restores a component state the way a DAW does: the component first, then the
        controller from the same bytes, then the host's parameter values. Any bytes
        are allowed; the plug-in decides what to accept. */
    void setComponentState (const juce::MemoryBlock& state);

    /** Sets one attribute on the root of the plug-in's state and restores that state, the way a
        user edits a saved project: the state must be the framework's binary XML. Returns false
        and sets error when it is not. */
    bool setStateAttribute (const juce::String& name, const juce::String& value, juce::String& error);

    //==============================================================================
    /** The transport the host reports from the next processed block on. Without a start the
        host gives the plug-in no play head, which the framework passes on as a stopped
        transport at sample 0. From a start it plays: each block's position is the start plus
        the samples processed since, counted across process calls. */
    void setTransport (std::optional<juce::int64> playFromSample);

    /** Delivers blocks at the wall-clock pace of the prepared rate times speed, as an audio
        device would ask for them, running the message loop while it waits; 0 processes as fast
        as it can. Threads of the plug-in that work on the wall clock see the audio arrive as
        in a live host, or speed times as fast. */
    void setPacing (double speed);

    /** Whether process() runs its blocks on a thread of their own, as a host's audio thread
        does, instead of the calling (message) thread. Changes passed to process() then reach
        the plug-in on that thread, inside its process call; with a playing transport they
        reach it only there. */
    void setProcessOnAudioThread (bool onAudioThread) noexcept { processOnAudioThread = onAudioThread; }

    //==============================================================================
    /** A parameter set to a normalised value from one sample of a processed buffer on. */
    struct ParameterChange
    {
        int sample = 0;
        HostedParameter* parameter = nullptr;
        float value = 0.0f;
    };

    /** Processes the buffer in place in blocks of at most blockSize, on a grid of blockSize
        from the buffer's start. A blockSize above the prepared maximum sends blocks longer
        than announced, which the VST3 rules forbid but some hosts do. A host passes a change
        at the start of a block, so a block that holds the sample of a change is split there
        and the change lands on exactly that sample; changes at one sample apply in the
        given order, changes at or past the end never. An empty buffer is passed on as one
        block of 0 samples, as hosts do. The buffer must have the instance's channel count. */
    void process (juce::AudioBuffer<float>& buffer, int blockSize, const std::vector<ParameterChange>& changes = {});

private:
    // Reports a playing transport at the position of the block about to be processed.
    class PlayingTransport : public juce::AudioPlayHead
    {
    public:
        juce::int64 position = 0;
        double sampleRate = 48000.0;

        juce::Optional<PositionInfo> getPosition() const override;
    };

    HostedPlugin() = default;
    void processBlock (juce::AudioBuffer<float>& block);
    void processBlocks (juce::AudioBuffer<float>& buffer, int blockSize, const std::vector<ParameterChange>& changes);
    void waitUntilDue (juce::int64 samplesSinceStart, double startMs) const;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    PlayingTransport transport; // outlives the instance that points to it
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer midi;
    bool prepared = false;
    bool playing = false;
    double pacingSpeed = 0.0;
    bool processOnAudioThread = false;
};

} // namespace OrvelHost
