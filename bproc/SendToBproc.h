#pragma once

#include "bproc/BandSetPlacement.h"
#include "bproc/UiBandSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The "TO BPROC" hand-over's last step: the bands of the last block, as the snapshot and the band
// Qs hold them, written into the band processor's own per-band parameters (EQ, compression,
// width, Haas with its delays, reverb, Q, transient, saturation, fill), each clamped and snapped
// to its parameter's range, with host notification and no change gesture. A negative Haas amount
// stores its delays swapped, so the direct parameters mirror them back. A band no block has
// written (its delays read 0 ms, which no resolution gives) is handed over flat: 10 / 20 ms.
// Message thread.
void writeResolvedBandsToParameters (juce::AudioProcessorValueTreeState& apvts, const UiBandSnapshot& snapshot,
                                     const BandMap& bandQ);
