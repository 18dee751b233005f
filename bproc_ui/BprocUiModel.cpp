/*
 * Supplies the default answers of Model's optional members. A model that does not override them
 * meters nothing, has no per-band delays, and reports every Haas pump off with a fixed 150 ms
 * release in a 10..2000 ms range, while pump setters do nothing.
 */
#include "bproc_ui/BprocUiModel.h"

namespace BprocUi
{
// A model without its own answer offers everything but per-band Haas delays.
bool Model::hasFeature (int feature, int) { return feature != (int) BprocFeature::PerBandHaasDelays; }

bool Model::getAppliedValue (int, int, float&) { return false; }
bool Model::getAppliedHaasDelays (int, float&, float&) { return false; }
bool Model::hasPerBandHaasDelays() { return false; }

bool Model::getHaasPump (int) { return false; }
void Model::setHaasPump (int, bool) {}
float Model::getHaasPumpRelease (int) { return 150.0f; }
void Model::setHaasPumpRelease (int, float) {}
float Model::getHaasPumpLevel (int) { return 0.0f; }
float Model::getHaasPumpReleaseMin() { return 10.0f; }
float Model::getHaasPumpReleaseMax() { return 2000.0f; }
float Model::getHaasPumpReleaseDefault() { return 150.0f; }

juce::String Model::moduleKey (int kind)
{
    static const char* const keys[numModuleKinds] = { "EQ",   "EQ_MID", "EQ_SIDE", "COMP", "COMP_MID", "COMP_SIDE",
                                                      "WIDE", "HAAS",   "FILL",    "TRAN", "REV",      "SAT" };
    // Kinds index the table directly: 7 gives "HAAS", and -1 or 12 gives an empty string.
    return kind >= 0 && kind < numModuleKinds ? juce::String (keys[kind]) : juce::String();
}
} // namespace BprocUi
