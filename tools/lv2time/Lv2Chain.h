#pragma once

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One or more LV2 plug-ins in series on a stereo signal, loaded by URI through lilv, with
// every port connected: audio ports to separate per-channel buffers, control inputs at their
// defaults unless set by symbol, atom ports to empty sequences, the rest to scratch buffers.
class Lv2Chain
{
public:
    struct Stage
    {
        std::string uri;
        std::vector<std::pair<std::string, float>> controls; // symbol, value
    };

    Lv2Chain();
    ~Lv2Chain();
    Lv2Chain (const Lv2Chain&) = delete;
    Lv2Chain& operator= (const Lv2Chain&) = delete;

    // Instantiates and activates every stage at the rate with blocks of at most blockSize.
    // Returns false and sets error when a plug-in, a symbol or a value is unknown, or a
    // plug-in needs a feature this host does not give.
    bool load (const std::vector<Stage>& stages, double sampleRate, int blockSize, std::string& error);

    // The chain's input buffers, one per channel (left, right), each blockSize long.
    float* input (int channel) noexcept { return inputs[(size_t) channel].data(); }

    // The last stage's output for a channel after run().
    const float* output (int channel) const noexcept { return outputs[(size_t) channel]; }

    // Prepares the atom buffers for a call of numSamples: host work, kept out of run().
    void beginBlock() noexcept;

    // Runs every stage over numSamples (at most the loaded block size).
    void run (int numSamples) noexcept;

    // The sum of the latencies the stages report on their latency ports (0 for those without).
    int latencySamples() const noexcept;

private:
    struct Instance;

    LilvWorld* world = nullptr;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::vector<float>> inputs;
    const float* outputs[2]{};
    std::vector<float> silence; // for side-chain inputs
    std::map<std::string, std::uint32_t> urids;
    std::unique_ptr<LV2_URID_Map> uridMap;
    std::array<std::int32_t, 4> optionValues{}; // min, max and nominal block, sequence size
    float rateOption = 0.0f;
    std::vector<LV2_Options_Option> options;

    static std::uint32_t mapUri (void* handle, const char* uri);
};
