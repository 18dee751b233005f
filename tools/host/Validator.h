#pragma once

#include "tools/host/ValidationStages.h"
#include "tools/host/ValidationSubject.h"

#include <functional>
#include <map>

namespace OrvelHost
{

/** How hard the validation runs. Each level does everything the one below does, and more:
      1  one rate in blocks of 512 and 17, every signal, both bypasses, a state round trip,
         unusable prepares, blocks longer than announced, every parameter automated at random
         block offsets while noise, a sine, silence and impulses play in turn and states saved
         and restored now and then; the automated run's peak is held to that of its final
         settings, or of settings in force along its peak's way through the plug-in, held
         still, times a margin; a restore over switches and choices left between their steps
         puts every parameter exactly on its saved value;
      2  two rates, blocks of 1, 64 and 512, mono and stereo, hostile input;
      3  every rate (22050 to 192000 Hz) and block size (1, 17, 64, 512, 4096), silence
         decaying to silence at every rate, damaged and hostile state blobs, 8 instances;
      4  every parameter automated twice per preparation, both layouts at every rate and
         block size, 50 instances at once;
      5  longer runs and a second automation seed.
    At every level each stage alone, its settings flipped every 17 samples between two random
    neighbours while noise, a sine, silence and impulses play, may peak at most twice as high
    as the louder of the two held still (a few pairs a stage at 48 kHz, more pairs and rates
    from level 3; see planFor).
    Every signal plays a bounded number of host blocks at each preparation, not a duration:
    see planFor in ValidationPlan.cpp. */
struct ValidationSettings
{
    static constexpr int minimumLevel = 1, maximumLevel = 5;

    int level = 1;
    juce::int64 seed = 0x0a1d5eed;

    /** Parameters held at these normalised values while silence must give silence: the
        stages that make sound of their own. The AIR exciter's shaping table maps 0 to about
        -0.00088, so with AIR and its fill on it leaves a constant near -109 dBFS on silence. */
    std::map<juce::String, float> quietParameters{ { "airExciter", 0.0f } };

    /** Parameters held at these normalised values while silence must decay to silence: the
        slowest releases, which would outlast the check's limit. At its longest release the
        band fill's level falls by about 3 dB a second, so from its loudest it needs some
        40 s to fall below -120 dBFS (longer behind a compressor); at its shortest, about
        1.5 s. */
    std::map<juce::String, float> shortTailParameters{ { "bprocFillRelease", 0.0f } };

    /** The stages the flip check isolates through parameters, and its exceptions
        (ValidationStages.cpp). */
    StageIsolation stageIsolation = pluginStageIsolation();
};

/** What the validation found. */
struct ValidationResult
{
    juce::StringArray failures; // each names where it happened
    juce::StringArray steps;    // what ran, in order
    double audioSeconds = 0.0;  // processed, over all instances
    juce::int64 blocks = 0;

    bool passed() const noexcept { return failures.isEmpty(); }
};

/** Runs the validation at the given level over instances from the factory. Progress lines go
    to log (may be empty). Never throws for the plug-in's faults: they become failures. */
ValidationResult validate (const SubjectFactory& makeSubject, const ValidationSettings& settings,
                           const std::function<void (const juce::String&)>& log = {});

} // namespace OrvelHost
