// Loads, clears, new rates and destruction racing the audio block and the sync thread. Run under
// ThreadSanitizer and AddressSanitizer to see the song lifetime and the shared ring hold.
#include "air/AirFrames.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

TEST (AirFramesStress, LoadsClearsRatesAndDestructionWhileAudioAndSyncRun)
{
    juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();
    constexpr int rate = 48000, seconds = 20;
    // A generated song with a frame grid, so that loads run the whole analysis and publish.
    const std::vector<float> song = gridtest::makeCombSong (rate, 46.875, seconds, 1).song.channels[0];
    {
        juce::AudioBuffer<float> buffer (1, (int) song.size());
        std::copy (song.begin(), song.end(), buffer.getWritePointer (0));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    std::mt19937 rng (7);
    for (int round = 0; round < 4; ++round)
    {
        auto frames = std::make_unique<AirFrames>();
        frames->prepare (rate);
        std::atomic<bool> playing{ true };
        std::atomic<std::int64_t> blocks{ 0 };

        // The audio thread plays the song from host position 96000 with the correction on.
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> block (2, 512);
                std::int64_t position = 0;
                while (playing.load())
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 512; ++i)
                            block.setSample (c, i, song[(size_t) ((position + i) % (std::int64_t) song.size())]);
                    frames->processBlock (block, 96000 + position, true, true, 1.0f, 1.0f, (position / 512) % 7 == 0,
                                          10.0f, true);
                    position += 512;
                    ++blocks;
                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
            });

        for (int op = 0; op < 6; ++op)
        {
            switch (rng() % 3)
            {
                case 0: frames->startLoad (file.getFullPathName()); break;
                case 1: frames->clearSong(); break;
                default: frames->prepare ((rng() & 1) != 0 ? 44100.0 : 48000.0); break;
            }
            juce::Thread::sleep ((int) (rng() % 400));
        }

        playing = false;
        audio.join();
        EXPECT_GT (blocks.load(), 0);
        const int state = frames->getLoadState();
        EXPECT_TRUE (state >= AirFrames::loadNone && state <= AirFrames::loadUnreadable);
        frames.reset(); // may land in the middle of a load or a sync round
    }
}

// ctest-labels: threaded
