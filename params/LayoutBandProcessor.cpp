/*
 * Appends two blocks to a ParameterListBuilder: the analog EQ's per-knob gain, shift and Q, then a
 * fixed set of direct controls for every frequency in the band grid, followed by six
 * band-processor settings shared by all bands. IDs are a prefix plus a zero-based index, so the
 * knob count and the grid size alone decide how many parameters exist. The call order decides
 * where each parameter lands in the host's list.
 */
#include "params/LayoutBlocks.h"

#include "bproc/BandSet.h"
#include "dsp/BandGrid.h"
#include "params/ParameterNames.h"

using namespace ValueFormatters;

void addAnalogEqParameters (ParameterListBuilder& b)
{
    // All gains come first (aeqKnob0, aeqKnob1, ...), each -1..1 with 0 as default; the shift and
    // Q pairs follow in a second pass.
    for (int k = 0; k < aeqKnobCount; ++k)
        b.addFloat ("aeqKnob" + juce::String (k), "EQ " + analogEqKnobLabel (k) + "Hz", -1.0f, 1.0f, 0.0f, 0.0f,
                    unitPercentText);

    // Shift and Q travel together, knob by knob.
    for (int k = 0; k < aeqKnobCount; ++k)
    {
        const auto name = "EQ " + analogEqKnobLabel (k) + "Hz";
        b.addFloat ("aeqShift" + juce::String (k), name + " Shift", -1.0f, 1.0f, 0.0f, 0.0f, signedOct2Text);
        b.addFloat ("aeqQ" + juce::String (k), name + " Q", -1.0f, 1.0f, 0.0f, 0.0f, aeqQText);
    }
}

void addBandProcessorParameters (ParameterListBuilder& b)
{
    const auto& grid = bandGridFrequencies();

    for (size_t band = 0; band < grid.size(); ++band)
    {
        // Names follow the unshifted grid, so they stay put when the bands are moved.
        const auto label = bandFrequencyLabel (grid[band]) + "Hz";
        // For band 3, id ("directEq") gives "directEq3", while name appends the grid's frequency
        // label, so IDs follow position and names follow frequency.
        const auto id = [band] (const char* prefix) { return juce::String (prefix) + juce::String (band); };
        const auto name = [&label] (const char* prefix) { return juce::String (prefix) + label; };

        // Each band gets 17 parameters in this fixed order; inserting one shifts every later
        // parameter in the host's list.
        b.addFloat (id ("directEq"), name ("Direct EQ "), -18.0f, 18.0f, 0.0f, 0.0f, db1Text);
        b.addFloat (id ("directEqMid"), name ("Direct EQ Mid "), -18.0f, 18.0f, 0.0f, 0.0f, db1Text);
        b.addFloat (id ("directEqSide"), name ("Direct EQ Side "), -18.0f, 18.0f, 0.0f, 0.0f, db1Text);
        b.addFloat (id ("directComp"), name ("Direct Comp "), -18.0f, 18.0f, 0.0f, 0.0f, db1Text);
        b.addFloat (id ("directWide"), name ("Direct Wide "), -1.0f, 2.0f, 0.0f, 0.0f, number2Text);
        b.addFloat (id ("directHaas"), name ("Direct Haas "), -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        // The left and right Haas delays share the 1..30 ms range but start at 10 and 20 ms, so
        // the two sides differ by default.
        b.addFloat (id ("directHaasL"), name ("Direct Haas Delay L "), 1.0f, 30.0f, 0.1f, 10.0f, ms1Text);
        b.addFloat (id ("directHaasR"), name ("Direct Haas Delay R "), 1.0f, 30.0f, 0.1f, 20.0f, ms1Text);
        b.addBool (id ("directHaasPump"), name ("Direct Haas Pump "), false);
        b.addFloat (id ("directHaasPumpRel"), name ("Direct Haas Pump Release "), 10.0f, 2000.0f, 1.0f, 150.0f,
                    msWholeText, 200.0f);
        b.addFloat (id ("directRev"), name ("Direct Rev "), 0.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        b.addFloat (id ("directTran"), name ("Direct Tran "), -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        b.addFloat (id ("directSat"), name ("Direct Sat "), 0.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        b.addFloat (id ("directFill"), name ("Direct Fill "), -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        b.addFloat (id ("directQ"), name ("Direct Q "), 0.3f, 8.0f, 0.0f, 1.2f, number2Text);
        b.addFloat (id ("directFreqShift"), name ("Direct Freq Shift "), -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
        b.addFloat (id ("directScTgt"), name ("Direct SC Target "), 0.0f, 20000.0f, 0.0f, 0.0f, sidechainTargetText);
    }

    // These six are added once, after the loop; addPlainFloat takes only a range and a default,
    // here 0.5..12 with 4.
    b.addPlainFloat ("bprocScDetQ", "BPROC Comp Detect Q", 0.5f, 12.0f, 4.0f);
    b.addPlainFloat ("bprocScTgtQ", "BPROC Comp Target Q", 0.5f, 8.0f, 2.0f);
    b.addPlainFloat ("bprocFillRelease", "BPROC Fill Release", 0.1f, 2.8f, 0.5f);
    b.addBool ("bprocFillDrive", "BPROC Fill Drive", false);
    b.addPlainFloat ("bprocRevTime", "BPROC Rev Time", 0.02f, 2.0f, 1.0f);
    b.addPlainFloat ("bprocSatXover", "BPROC Sat Crossover", 100.0f, 5000.0f, 700.0f);
}
