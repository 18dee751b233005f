#pragma once

#include "dsp/BandGrid.h"

#include <array>
#include <atomic>

// One per-band parameter family as the processor caches it: a raw-value pointer per grid band,
// so the audio thread never looks an ID up.
using BandParamPointers = std::array<std::atomic<float>*, numGridBands>;
