#pragma once

#include <cstdint>
#include <vector>

class PlenwickAudioProcessor;

// What the processors page's graph draws from the parameters and the learned RESO curve, as one
// number: the page repaints the graph when it changes.
std::uint64_t computePageGraphHash (PlenwickAudioProcessor&, const std::vector<float>& resSpectrumDb);
