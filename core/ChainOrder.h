#pragma once

#include <array>
#include <atomic>
#include <juce_core/juce_core.h>

// The 13 mastering modules of the chain, by their fixed numbers.
enum ChainModule
{
    chainMatch = 0,
    chainReso,
    chainMulti,
    chainTrans,
    chainVerb,
    chainNy,
    chainGlue,
    chainCrush,
    chainMs,
    chainComp,
    chainReverse,
    chainAir,
    chainSweep,
    numChainModules
};

using ChainOrderList = std::array<int, numChainModules>;

// The user's module order: slot i holds the module that runs i-th. The audio thread reads
// the slots while the editor may replace the order, so each slot is atomic and the order is
// only ever replaced by a whole valid permutation.
class ChainOrder
{
public:
    // Stores the order when it is a permutation of 0..12; otherwise changes nothing.
    bool set (const ChainOrderList& order) noexcept;

    ChainOrderList get() const noexcept;

    int slot (int index) const noexcept { return slots[(size_t) index].load (std::memory_order_relaxed); }

    // Writes the slots without validation; the state restore repairs its list first.
    void store (const ChainOrderList& order) noexcept;

    static bool isPermutation (const ChainOrderList& order) noexcept;

private:
    std::array<std::atomic<int>, numChainModules> slots{};
};

ChainOrderList defaultChainOrder() noexcept;

// Enable parameter ID and on-screen label of a module; empty outside 0..12.
juce::String chainModuleEnableParamId (int module);
juce::String chainModuleLabel (int module);
