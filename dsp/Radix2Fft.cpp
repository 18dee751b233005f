/*
 * Builds the reorder table read by radix2Transform before its butterflies.
 */
#include "dsp/Radix2Fft.h"

#include <algorithm>

std::vector<std::int32_t> bitReversalOrder (int n)
{
    std::vector<std::int32_t> order ((size_t) std::max (n, 0));
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        std::int32_t reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        order[(size_t) i] = reversed;
    }
    return order;
}
