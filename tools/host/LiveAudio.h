#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

namespace OrvelHost
{

/** A host's audio thread for a prepared instance: the input played in a loop, block by block at
    the wall-clock pace of the rate, as an audio device asks for it, while the message thread
    stays free for the plug-in's window. The output can be recorded to a WAV file; the recording
    is handed to a writer thread through a FIFO, so the audio thread never touches the file. */
class LiveAudio
{
public:
    /** The input must have the instance's channel count and at least one sample. */
    LiveAudio (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, double sampleRate,
               int blockSize);
    ~LiveAudio();

    /** Opens the recording file (replacing it as the run ends). Before start only. */
    bool recordTo (const juce::File& file, juce::String& error);

    void start();

    /** Stops the thread after its current block and finishes the recording. */
    void stop();

    /** Samples processed since start: the index in the recording of the next block's first sample. */
    juce::int64 getProcessedSamples() const noexcept { return processed.load(); }

    /** Whether every output sample so far was finite. */
    bool allFinite() const noexcept { return !nonFinite.load(); }

    /** From the next block on, the audio thread writes this normalised value to the parameter
        before each block, as a host replaying automation does; nullptr stops it. */
    void writeEachBlock (juce::AudioPluginInstance::HostedParameter* parameter, float value) noexcept;

    /** Stops those writes and returns once the block that may have read the last one has been
        processed, so no value written before this call reaches the plug-in after it. */
    void stopWritingEachBlock();

    /** The audio thread's kernel thread id once it runs (0 before). */
    int getThreadId() const noexcept { return threadId.load(); }

private:
    void run();

    juce::AudioPluginInstance& instance;
    const juce::AudioBuffer<float>& input;
    const double sampleRate;
    const int blockSize;

    juce::TimeSliceThread writerThread{ "recording" };
    std::unique_ptr<juce::TemporaryFile> recordingFile;
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> recorder;

    std::thread thread;
    std::atomic<bool> stopRequested{ false }, nonFinite{ false };
    std::atomic<juce::int64> processed{ 0 };
    std::atomic<juce::AudioPluginInstance::HostedParameter*> eachBlockParameter{ nullptr };
    std::atomic<float> eachBlockValue{ 0.0f };
    std::atomic<int> threadId{ 0 };
};

} // namespace OrvelHost
