#include "tools/host/ValidationPlan.h"

namespace OrvelHost::validation
{

LevelPlan planFor (int level)
{
    LevelPlan plan;
    // Blocks of 17 at every level: automation split at odd offsets lands where no power-of-two
    // block size puts it.
    const Config longBlocks{ 48000.0, 512, 1536, false }, oddBlocks{ 48000.0, 17, 17, false };
    if (level <= 1)
    {
        plan.configs = { { 48000.0, 512, 512, false }, oddBlocks, longBlocks };
        return plan;
    }

    if (level == 2)
    {
        plan.configs = { { 48000.0, 512, 512, false }, oddBlocks, { 44100.0, 64, 64, true }, { 48000.0, 1, 1, false },
                         { 44100.0, 512, 512, true },  longBlocks };
    }
    else
    {
        // Every rate and block size in stereo; mono where level 2 has it, or everywhere.
        for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (const int block : { 1, 17, 64, 512, 4096 })
            {
                plan.configs.push_back ({ rate, block, block, false });
                if (level >= 4 || (rate == 44100.0 && (block == 64 || block == 512)))
                    plan.configs.push_back ({ rate, block, block, true });
            }
            plan.configs.push_back ({ rate, 512, 1536, false });
        }
    }

    plan.automatedSignals = level >= 4 ? 2 : 1;
    plan.hostileInput = true;
    plan.silenceDecay = level >= 3;
    plan.damagedStates = level >= 3;
    plan.instances = level >= 4 ? 50 : (level == 3 ? 8 : 0);
    plan.samplesPerSignal = level >= 5 ? 32768 : (level == 4 ? 16384 : 12288);
    plan.maximumBlocks = level >= 5 ? 512 : (level == 4 ? 384 : 256);
    plan.seeds = level >= 5 ? 2 : 1;
    // More rates before more pairs: the step's cost is mostly the prepare before each play.
    plan.stageFlipPairs = level >= 5 ? 4 : (level == 4 ? 2 : 1);
    if (level >= 3)
        plan.stageFlipRates = { 44100.0, 48000.0, 96000.0 };
    if (level >= 4)
        plan.stageFlipRates.push_back (192000.0);
    return plan;
}

} // namespace OrvelHost::validation
