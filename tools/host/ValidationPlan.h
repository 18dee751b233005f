#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <vector>

namespace OrvelHost::validation
{

inline int blocksCovering (int samples, int blockSize) { return juce::jmax (1, (samples + blockSize - 1) / blockSize); }

// One preparation: a rate, the announced maximum block and the block size actually sent.
struct Config
{
    double rate = 48000.0;
    int announced = 512;
    int sent = 512;
    bool mono = false;

    juce::String describe() const
    {
        auto text = juce::String (rate, 0) + " Hz, block " + juce::String (sent);
        if (sent != announced)
            text << " (announced " << announced << ")";
        return text + (mono ? ", mono" : ", stereo");
    }
};

// What happens while a signal plays.
struct Events
{
    bool automateEverything = false;  // each parameter once, at a random block and offset
    bool keepLoudestSettings = false; // for the comparison held still
    int settleBlocks = 0;             // the last blocks, where nothing changes: what the latency holds comes out
    bool stateMoments = false;        // now and then the state saved at a random block, restored at a later one
    bool bypassMoments = false;       // both bypasses switched at random blocks
    float enoughPeak = std::numeric_limits<float>::infinity(); // stop once the output's peak has passed it
};

// How much each level plays, counted in host blocks rather than seconds: what a run proves
// (automation crossing block offsets, state and bypass moments, hostile samples reaching the
// output) grows with the number of blocks, and at block size 1 every sample costs the
// plug-in's whole per-block work. So every signal plays at most samplesPerSignal samples, but
// at least minimumBlocks and at most maximumBlocks host blocks.
struct LevelPlan
{
    std::vector<Config> configs;
    int samplesPerSignal = 12288;
    int minimumBlocks = 4;
    int maximumBlocks = 256;
    int automatedSignals = 1; // noise, then sine: each automates every parameter once
    bool hostileInput = false;
    bool silenceDecay = false; // checked once per rate and layout, where the host sends 512-sample blocks
    bool damagedStates = false;
    int instances = 0;
    int seeds = 1;
    // The stage flip check: neighbouring pairs drawn for each stage at each of these rates.
    int stageFlipPairs = 1;
    std::vector<double> stageFlipRates{ 48000.0 };
};

// What the given level (1 to 5) plays.
LevelPlan planFor (int level);

} // namespace OrvelHost::validation
