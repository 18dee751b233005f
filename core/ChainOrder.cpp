/*
 * Keeps the chain's module order in one atomic word. set first checks that a candidate is a
 * permutation of the 13 module numbers, then store packs it. get unpacks a single atomic load, so
 * a reader never sees a half-written order. A fixed table maps each module number to its label and
 * enable parameter ID.
 */
#include "core/ChainOrder.h"

bool ChainOrder::isPermutation (const ChainOrderList& order) noexcept
{
    std::array<bool, numChainModules> seen{};

    for (int m : order)
    {
        // The unsigned cast turns negative numbers into huge ones, so one comparison rejects both
        // negatives and numbers of 13 or more. seen rejects duplicates, and 13 distinct in-range
        // entries must cover every module.
        if ((unsigned) m >= (unsigned) numChainModules || seen[(size_t) m])
            return false;

        seen[(size_t) m] = true;
    }

    return true;
}

bool ChainOrder::set (const ChainOrderList& order) noexcept
{
    if (!isPermutation (order))
        return false;

    store (order);
    return true;
}

std::uint64_t ChainOrder::pack (const ChainOrderList& order) noexcept
{
    std::uint64_t word = 0;
    for (size_t i = 0; i < order.size(); ++i)
        word |= (std::uint64_t) (order[i] & 0xf) << (4 * i);
    return word;
}

ChainOrderList ChainOrder::unpack (std::uint64_t word) noexcept
{
    ChainOrderList order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) ((word >> (4 * i)) & 0xf);
    return order;
}

void ChainOrder::store (const ChainOrderList& order) noexcept { packed.exchange (pack (order)); }

// Before the first store the word is 0, so every slot reads module 0.
ChainOrderList ChainOrder::get() const noexcept { return unpack (packed.load()); }

ChainOrderList defaultChainOrder() noexcept { return { 0, 1, 2, 8, 3, 4, 7, 9, 5, 6, 10, 11, 12 }; }

namespace
{
struct ChainModuleInfo
{
    const char* label;
    const char* enableParamId;
};

// Rows are indexed by ChainModule number, so their order must match the enum.
constexpr ChainModuleInfo chainModules[numChainModules] = {
    { "MATCH", "matchEnabled" },    { "RESO", "resEnabled" },        { "MULTI", "mbEnabled" },
    { "TRANS", "tgEnabled" },       { "VERB", "gvEnabled" },         { "NY", "nyEnabled" },
    { "GLUE", "glueEnabled" },      { "CRUSH", "crushEnabled" },     { "M/S", "msEnabled" },
    { "COMP", "punchCompEnabled" }, { "REVERSE", "revVerbEnabled" }, { "AIR", "airEnabled" },
    { "SWEEP", "sweepEnabled" }
};
} // namespace

juce::String chainModuleEnableParamId (int module)
{
    if ((unsigned) module >= (unsigned) numChainModules)
        return {};
    return chainModules[module].enableParamId;
}

juce::String chainModuleLabel (int module)
{
    if ((unsigned) module >= (unsigned) numChainModules)
        return {};
    return chainModules[module].label;
}
