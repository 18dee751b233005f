/*
 * Copies every band of the last block's snapshot, together with the band Qs, into the band
 * processor's numbered direct parameters, one write per parameter per band.
 */
#include "bproc/SendToBproc.h"

#include "bproc/BandMacroReset.h"
#include "shared/ParameterIds.h"

void writeResolvedBandsToParameters (juce::AudioProcessorValueTreeState& apvts, const UiBandSnapshot& snapshot,
                                     const BandMap& bandQ)
{
    for (int band = 0; band < numGridBands; ++band)
    {
        const auto b = (size_t) band;
        const float h = snapshot.haas[b];

        float delayL = snapshot.haasDelayLMs[b];
        float delayR = snapshot.haasDelayRMs[b];
        if (delayL == 0.0f && delayR == 0.0f)
        {
            delayL = 10.0f;
            delayR = 20.0f;
        }

        const auto write = [&] (const char* prefix, float value)
        { setParameterNotifyingHost (apvts, numbered (prefix, band), value); };

        write ("directEq", snapshot.eqDb[b]);
        write ("directComp", snapshot.compTargetDb[b]);
        write ("directWide", snapshot.wideDelta[b]);
        write ("directHaas", h);
        // A negative h writes the pair swapped; for example, h = -0.5 with L 10 and R 20 stores
        // directHaasL 20 and directHaasR 10.
        write ("directHaasL", h < 0.0f ? delayR : delayL);
        write ("directHaasR", h < 0.0f ? delayL : delayR);
        write ("directRev", snapshot.rev[b]);
        write ("directQ", bandQ[b]);
        write ("directTran", snapshot.tran[b]);
        write ("directSat", snapshot.sat[b]);
        write ("directFill", snapshot.fill[b]);
    }
}
