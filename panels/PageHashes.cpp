/*
 * Computes the processors page's graph hash; it returns 0 here.
 */
#include "panels/PageHashes.h"

std::uint64_t computePageGraphHash (PlenwickAudioProcessor&, const std::vector<float>&) { return 0; }
