#include "panels/GrMeter.h"

void GrMeter::setValue (float gainReductionDb) { value = gainReductionDb; }
