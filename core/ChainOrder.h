#pragma once

#include <array>
#include <atomic>
#include <cstdint>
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

// The user's module order: slot i holds the module that runs i-th. The audio thread reads the
// order once per block while the editor may replace it, so the 13 slots travel together as
// 4-bit fields of one atomic 64-bit word: a reader always sees one whole order, never a mix of
// an old and a new one (which could run a module twice in a block).
class ChainOrder
{
public:
    // Stores the order when it is a permutation of 0..12; otherwise changes nothing.
    bool set (const ChainOrderList& order) noexcept;

    // The whole order, read with one atomic load.
    ChainOrderList get() const noexcept;

    // Publishes an order the caller has already repaired into a permutation (the state restore).
    void store (const ChainOrderList& order) noexcept;

    static bool isPermutation (const ChainOrderList& order) noexcept;

private:
    static std::uint64_t pack (const ChainOrderList& order) noexcept;
    static ChainOrderList unpack (std::uint64_t word) noexcept;

    std::atomic<std::uint64_t> packed{ 0 };
};

ChainOrderList defaultChainOrder() noexcept;

// Enable parameter ID and on-screen label of a module; empty outside 0..12.
juce::String chainModuleEnableParamId (int module);
juce::String chainModuleLabel (int module);
