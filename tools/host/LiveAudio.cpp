#include "tools/host/LiveAudio.h"

#include <chrono>
#include <cmath>

#include <sys/syscall.h>
#include <unistd.h>

namespace OrvelHost
{

LiveAudio::LiveAudio (juce::AudioPluginInstance& instanceToRun, const juce::AudioBuffer<float>& inputToLoop,
                      double rate, int block)
    : instance (instanceToRun)
    , input (inputToLoop)
    , sampleRate (rate)
    , blockSize (juce::jmax (1, block))
{
    jassert (input.getNumSamples() > 0);
}

LiveAudio::~LiveAudio() { stop(); }

bool LiveAudio::recordTo (const juce::File& file, juce::String& error)
{
    jassert (!thread.joinable());
    recordingFile = std::make_unique<juce::TemporaryFile> (file);
    auto stream = std::make_unique<juce::FileOutputStream> (recordingFile->getFile());
    if (!stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) input.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot record " + juce::String (input.getNumChannels()) + " channels at this rate";
        return false;
    }
    stream.release(); // the writer owns it now

    // Four seconds of audio in flight: far more than the writer thread ever falls behind.
    recorder = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), writerThread,
                                                                          (int) (4.0 * sampleRate));
    writerThread.startThread();
    return true;
}

void LiveAudio::start()
{
    jassert (!thread.joinable());
    stopRequested = false;
    thread = std::thread ([this] { run(); });
}

void LiveAudio::stop()
{
    stopRequested = true;
    if (thread.joinable())
        thread.join();

    if (recorder != nullptr)
    {
        recorder.reset(); // flushes what is left in the FIFO and closes the file
        writerThread.stopThread (10000);
        recordingFile->overwriteTargetFileWithTemporary();
        recordingFile.reset();
    }
}

void LiveAudio::writeEachBlock (juce::AudioPluginInstance::HostedParameter* parameter, float value) noexcept
{
    // The value first: the audio thread reads the parameter, then its value.
    eachBlockValue = value;
    eachBlockParameter = parameter;
}

void LiveAudio::stopWritingEachBlock()
{
    writeEachBlock (nullptr, 0.0f);
    // A block that read the parameter before the store above ends by counting itself; the block
    // after it is waited for as well, in case the value was queued just too late for its own.
    const auto target = processed.load() + 2 * blockSize;
    while (thread.joinable() && !stopRequested.load() && processed.load() < target)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void LiveAudio::run()
{
    threadId = (int) ::syscall (SYS_gettid);
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int readPosition = 0;

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    juce::int64 done = 0;
    while (!stopRequested)
    {
        // The next block is due when the previous one would have finished playing.
        std::this_thread::sleep_until (
            started
            + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> ((double) done / sampleRate)));

        for (int filled = 0; filled < blockSize;)
        {
            const int take = juce::jmin (blockSize - filled, input.getNumSamples() - readPosition);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, filled, input, ch, readPosition, take);
            filled += take;
            readPosition = (readPosition + take) % input.getNumSamples();
        }

        // The framework's hosted parameter queues the value for the next process call, lock-free.
        if (auto* parameter = eachBlockParameter.load())
            parameter->setValue (eachBlockValue.load());

        midi.clear();
        instance.processBlock (block, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (block.getSample (ch, i)))
                    nonFinite = true;

        if (recorder != nullptr)
            recorder->write (block.getArrayOfReadPointers(), blockSize);

        done += blockSize;
        processed = done;
    }
}

} // namespace OrvelHost
