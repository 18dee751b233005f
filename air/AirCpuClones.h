#pragma once

#include "dsp/CpuClones.h"

// AIR's hot loops take the project's two builds (AVX2 and the baseline).
#define ORVEL_AIR_CPU_CLONES ORVEL_CPU_CLONES
