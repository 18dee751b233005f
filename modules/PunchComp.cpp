#include "modules/PunchComp.h"

void PunchComp::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void PunchComp::reset() noexcept
{
    envelopeL = envelopeR = 0.0;
    previousL = previousR = 0.0;
    gainReductionDb = 0.0f;
}

void PunchComp::process (juce::AudioBuffer<float>& buffer)
{
    if (!settings.enabled)
    {
        gainReductionDb = 0.0f;
        return;
    }

    if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return;

    // The feedback detector joins here with COMP's signal path; until then the block passes.
}
