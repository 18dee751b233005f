/*
 * Implements the band-processor UI model on top of the plug-in processor's parameter tree. Module
 * values are previewed through the processor's pending edits: setValue stores a snapped pending
 * value, getValue prefers it, commitBand writes it to the parameter before clearing it, and
 * discardBand drops it. Q, band frequency and sidechain target write their parameters directly.
 * Applied values come from a processor snapshot cached for 30 ms, and the HAAS delay accessors act
 * on the bands in activeBandMask. bprocModelOf makes one model per processor on first use.
 */
#include "bproc_ui/OrvelBprocModel.h"

#include "bproc/BandMacroReset.h"
#include "bproc_ui/BprocWindow.h"
#include "core/PlenwickAudioProcessor.h"
#include "core/ScopeRing.h"
#include "dsp/BandGrid.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>

namespace
{
// The low numBands bits set; masks are trimmed with it so that stray high bits never select a
// band.
constexpr std::uint32_t allBands = (1u << BprocUi::Model::numBands) - 1u;

bool isModuleKind (int kind) noexcept { return kind >= 0 && kind < BprocUi::Model::numModuleKinds; }
bool isBand (int band) noexcept { return band >= 0 && band < BprocUi::Model::numBands; }

// A parameter id is the prefix followed by the band index, e.g. "directQ" and band 3 give
// "directQ3".
juce::String bandId (const juce::String& prefix, int band) { return prefix + juce::String (band); }

// Width is stored as level - 1 and shown as the level.
float levelOfStoredWidth (float stored) { return juce::jlimit (0.0f, 2.0f, stored + 1.0f); }
} // namespace

// Returns the model already held in the processor's band-window link. Otherwise it makes one and
// hands ownership to the processor, so the reference stays valid while the processor keeps that
// link.
OrvelBprocModel& bprocModelOf (PlenwickAudioProcessor& processor)
{
    if (auto* made = dynamic_cast<OrvelBprocModel*> (processor.getBandWindowLink()))
        return *made;

    auto model = std::make_unique<OrvelBprocModel> (processor);
    auto& result = *model;
    processor.setBandWindowLink (std::move (model));
    return result;
}

// Closes every band-processor window showing this model.
void OrvelBprocModel::closeWindows() { BandProcUi::closeBprocWindows (*this); }

OrvelBprocModel::OrvelBprocModel (PlenwickAudioProcessor& owner)
    : processor (owner)
{
    // A scale of 1 passes plain parameter values straight through.
    bindBprocParameterAccessors (detectQGetter, detectQSetter, "bprocScDetQ", 1.0f);
    bindBprocParameterAccessors (targetQGetter, targetQSetter, "bprocScTgtQ", 1.0f);
    bindBprocParameterAccessors (fillReleaseGetter, fillReleaseSetter, "bprocFillRelease", 1.0f);
    bindBprocParameterAccessors (reverbTimeGetter, reverbTimeSetter, "bprocRevTime", 1.0f);
    bindBprocParameterAccessors (satCrossoverGetter, satCrossoverSetter, "bprocSatXover", 1.0f);

    // The parameters hold ms and the model uses seconds. The getters read the first active band,
    // and the setters write every active band.
    haasDelayLGetter = [this] { return rawValue (bandId ("directHaasL", firstActiveBand())) / 1000.0f; };
    haasDelayRGetter = [this] { return rawValue (bandId ("directHaasR", firstActiveBand())) / 1000.0f; };
    haasDelayLSetter = [this] (float seconds) { setHaasDelayOfActiveBands ("directHaasL", seconds); };
    haasDelayRSetter = [this] (float seconds) { setHaasDelayOfActiveBands ("directHaasR", seconds); };

    // Any stored value above 0.5 reads as on.
    fillDriveGetter = [this] { return rawValue ("bprocFillDrive") > 0.5f; };
    fillDriveSetter = [this] (bool on) { setParameter ("bprocFillDrive", on ? 1.0f : 0.0f); };

    // The plug-in has no randomized delays, bypass, solo or mono-input switch of the band processor.
    randomizeDelaysGetter = [] { return false; };
    randomizeDelaysSetter = [] (bool) {};
    bypassGetter = [] { return false; };
    bypassSetter = [] (bool) {};
    soloGetter = [] { return false; };
    soloSetter = [] (bool) {};
    monoInputGetter = [] { return false; };
    monoInputSetter = [] (bool) {};
    soloMaskGetter = [] { return 0u; };
    soloMaskSetter = [] (unsigned) {};
}

// Kinds not listed here, including CompMid and CompSide, get an empty prefix. hasFeature then
// reports them unsupported, getParameterValue returns 0 for them, and commitBand and resetBand
// write no parameter for them.
juce::String OrvelBprocModel::bprocKindPrefix (int kind)
{
    switch ((BprocKind) kind)
    {
        case BprocKind::Eq: return "directEq";
        case BprocKind::EqMid: return "directEqMid";
        case BprocKind::EqSide: return "directEqSide";
        case BprocKind::Comp: return "directComp";
        case BprocKind::Wide: return "directWide";
        case BprocKind::Haas: return "directHaas";
        case BprocKind::Fill: return "directFill";
        case BprocKind::Tran: return "directTran";
        case BprocKind::Rev: return "directRev";
        case BprocKind::Sat: return "directSat";
        default: return {};
    }
}

bool OrvelBprocModel::hasFeature (int feature, int kind)
{
    switch ((BprocFeature) feature)
    {
        // A kind counts as supported exactly when it has a parameter prefix.
        case BprocFeature::KindSupported: return bprocKindPrefix (kind).isNotEmpty();
        case BprocFeature::SidechainTargetDrag:
        case BprocFeature::BandEdgeEditing:
        case BprocFeature::PerBandHaasDelays: return true;
        default: return false;
    }
}

juce::RangedAudioParameter* OrvelBprocModel::parameter (const juce::String& parameterID) const
{
    return processor.apvts.getParameter (parameterID);
}

float OrvelBprocModel::rawValue (const juce::String& parameterID) const
{
    const float value = ParameterBindings::readPlain (processor.apvts, parameterID);
    // A NaN read is reported as 0, so callers never compute with NaN.
    return std::isnan (value) ? 0.0f : value;
}

void OrvelBprocModel::setParameter (const juce::String& parameterID, float value)
{
    ParameterBindings::writePlain (processor.apvts, parameterID, value, ParameterBindings::Gesture::own);
}

float OrvelBprocModel::getValue (int kind, int band)
{
    if (!isBand (band))
        return 0.0f;

    if (isModuleKind (kind))
    {
        float pending = 0.0f;
        // A pending preview wins over the stored parameter. Width is pending in stored form (level
        // - 1), so it is turned back into a level. Example: pending 0.5 gives 1.5.
        if (processor.getPendingEdits().readPending (kind, band, pending))
            return kind == (int) BprocKind::Wide ? levelOfStoredWidth (pending) : pending;
        return getParameterValue (kind, band);
    }

    switch ((BprocKind) kind)
    {
        case BprocKind::Q: return rawValue (bandId ("directQ", band));
        case BprocKind::BandFrequency: return computeBandFrequencies (processor.apvts)[(size_t) band];
        case BprocKind::SidechainTarget:
        {
            const float target = rawValue (bandId ("directScTgt", band));
            // A stored target below 1 means the target follows the band, so the band's own
            // frequency is returned.
            return target < 1.0f ? computeBandFrequencies (processor.apvts)[(size_t) band] : target;
        }
        default: return 0.0f;
    }
}

float OrvelBprocModel::getParameterValue (int kind, int band)
{
    // Non-module kinds have no pending form, so getValue answers them; getValue does not call back
    // here for those kinds.
    if (!isModuleKind (kind))
        return getValue (kind, band);

    const auto prefix = bprocKindPrefix (kind);
    if (prefix.isEmpty() || !isBand (band))
        return 0.0f;

    const float raw = rawValue (bandId (prefix, band));
    return kind == (int) BprocKind::Wide ? levelOfStoredWidth (raw) : raw;
}

void OrvelBprocModel::setValue (int kind, int band, float value)
{
    // A value that is not a number would reach the audio as a preview, or a NaN logarithm below.
    if (!isBand (band) || !std::isfinite (value))
        return;

    if (isModuleKind (kind))
    {
        auto* p = parameter (bandId (bprocKindPrefix (kind), band));
        if (p == nullptr)
            return;

        // Width arrives as a level and is stored as level - 1. The pending value is snapped to the
        // parameter's legal range, so a preview never holds a value the parameter cannot take.
        const float v = kind == (int) BprocKind::Wide ? value - 1.0f : value;
        processor.getPendingEdits().setPending (kind, band, p->getNormalisableRange().snapToLegalValue (v));
        return;
    }

    // Frequencies are logarithms from here on: only a positive value means anything.
    if (value <= 0.0f)
        return;

    switch ((BprocKind) kind)
    {
        case BprocKind::Q: setParameter (bandId ("directQ", band), value); break;

        case BprocKind::BandFrequency:
        {
            // The frequency becomes a shift of the band's grid point: the log distance to the
            // target divided by half the log gap to the neighbour on that side, clamped to ±1.
            // Example: grid point 1000, upper neighbour 2000, target 1414 gives ln 1.414 / (0.5 ln
            // 2) = 1.
            const auto g = warpedBandGrid (rawValue ("bandShiftLow"), rawValue ("bandShiftHigh"));
            const double d = g[(size_t) band];
            const double e = std::log ((double) value / d);
            double shift = 0.0;
            // When the log distance is below 0.0001 (about 0.01 %), the shift stays 0.
            if (std::abs (e) >= 0.0001)
            {
                if ((double) value > d)
                {
                    // With no band above, the upper neighbour is d*d/g[19], the mirror image of
                    // that grid point around d on a log scale.
                    const double upper = band < numBands - 1 ? (double) g[(size_t) band + 1] : d * d / g[19];
                    shift = e / (0.5 * std::log (upper / d));
                }
                else
                {
                    const double lower = band > 0 ? (double) g[(size_t) band - 1] : d * d / g[1];
                    // Here lower < d, so the log in the divisor is negative; the leading minus
                    // keeps the shift negative for a target below d. The first band uses g[1]
                    // mirrored around d as its lower neighbour.
                    shift = -(e / (0.5 * std::log (lower / d)));
                }
            }
            setParameter (bandId ("directFreqShift", band), (float) juce::jlimit (-1.0, 1.0, shift));
            break;
        }

        case BprocKind::SidechainTarget:
        {
            const float own = computeBandFrequencies (processor.apvts)[(size_t) band];
            // Within about 1 % of the band's own frequency, the target is stored as 0, which
            // getValue reads as following the band.
            const bool atOwnFrequency = std::abs (std::log (value / own)) < 0.01f;
            setParameter (bandId ("directScTgt", band), atOwnFrequency ? 0.0f : value);
            break;
        }

        default: break;
    }
}

void OrvelBprocModel::commitBand (int band)
{
    if (!isBand (band))
        return;

    auto& pending = processor.getPendingEdits();
    for (int kind = 0; kind < numModuleKinds; ++kind)
    {
        if (!pending.isPending (kind, band))
            continue;

        // The parameter takes the value before the bit goes, so the audio never plays the old one.
        const auto prefix = bprocKindPrefix (kind);
        // Kinds without a prefix only lose their pending bit.
        if (prefix.isNotEmpty())
            setParameter (bandId (prefix, band), pending.getValue (kind, band));
        pending.clear (kind, band);
    }
}

void OrvelBprocModel::discardBand (int band) { processor.getPendingEdits().clearBand (band); }

void OrvelBprocModel::resetBand (int band, bool includeMidSide)
{
    if (!isBand (band))
        return;

    auto& pending = processor.getPendingEdits();
    for (int kind = 0; kind < numModuleKinds; ++kind)
    {
        // Mid and side kinds are left as they are unless includeMidSide is set.
        const bool midOrSide = kind == (int) BprocKind::EqMid || kind == (int) BprocKind::EqSide
                               || kind == (int) BprocKind::CompMid || kind == (int) BprocKind::CompSide;
        if (midOrSide && !includeMidSide)
            continue;

        const auto prefix = bprocKindPrefix (kind);
        if (prefix.isNotEmpty())
            setParameter (bandId (prefix, band), 0.0f);
        // Any pending preview is dropped as well, so the reset value shows at once.
        pending.clear (kind, band);
    }

    // The pump is switched off and its release set to 150 ms, even when mid and side kinds were
    // skipped.
    setParameter (bandId ("directHaasPump", band), 0.0f);
    setParameter (bandId ("directHaasPumpRel", band), 150.0f);
}

void OrvelBprocModel::resetAll()
{
    // Pending previews are cleared first, so none outlives the flatten.
    processor.getPendingEdits().clearAll();
    processor.flattenBproc();

    // A target of 0 makes each band's sidechain follow its own frequency again.
    for (int band = 0; band < numBands; ++band)
        setParameter (bandId ("directScTgt", band), 0.0f);

    // The fill release is a taste setting the user keeps across resets.
    setParameter ("bprocScDetQ", 4.0f);
    setParameter ("bprocScTgtQ", 2.0f);
    setParameter ("bprocFillDrive", 0.0f);
    setParameter ("bprocRevTime", 1.0f);
    setParameter ("bprocSatXover", 700.0f);
}

const UiBandSnapshot& OrvelBprocModel::getCachedSnapshot()
{
    // The views ask for every band at every repaint: one copy under the processor's lock per 30 ms.
    const std::uint32_t now = millisecondCounter();
    // lastSnapshotMs 0 marks a snapshot never taken. Unsigned subtraction keeps the age right
    // across a wrap of the counter. Example: taken at 1000, a call at 1025 gets the cache, while
    // one at 1031 takes a fresh copy.
    if (lastSnapshotMs != 0 && now - lastSnapshotMs <= 30u)
        return cachedSnapshot;

    cachedSnapshot = processor.getUiBandSnapshot();
    lastSnapshotMs = now;
    return cachedSnapshot;
}

bool OrvelBprocModel::getAppliedValue (int kind, int band, float& out)
{
    if (!isBand (band))
        return false;

    const UiBandSnapshot::Bands* row = nullptr;
    float offset = 0.0f;
    switch ((BprocKind) kind)
    {
        // Only these kinds have an applied row; any other kind returns false and leaves out
        // unchanged.
        case BprocKind::Eq: row = &getCachedSnapshot().eqDb; break;
        case BprocKind::Comp: row = &getCachedSnapshot().compTargetDb; break;
        case BprocKind::Wide:
            row = &getCachedSnapshot().wideDelta;
            // Width's delta is shifted by 1 to the level shown, like levelOfStoredWidth but
            // without its clamp.
            offset = 1.0f;
            break;
        case BprocKind::Haas: row = &getCachedSnapshot().haas; break;
        case BprocKind::Fill: row = &getCachedSnapshot().fill; break;
        case BprocKind::Tran: row = &getCachedSnapshot().tran; break;
        case BprocKind::Rev: row = &getCachedSnapshot().rev; break;
        case BprocKind::Sat: row = &getCachedSnapshot().sat; break;
        default: return false;
    }

    out = (*row)[(size_t) band] + offset;
    return true;
}

bool OrvelBprocModel::getAppliedHaasDelays (int band, float& leftMs, float& rightMs)
{
    if (!isBand (band))
        return false;

    const auto& snapshot = getCachedSnapshot();
    // Below a HAAS amount of 0.02 the band counts as applying no delay, and no delays are
    // reported.
    if (std::abs (snapshot.haas[(size_t) band]) < 0.02f)
        return false;

    leftMs = snapshot.haasDelayLMs[(size_t) band];
    rightMs = snapshot.haasDelayRMs[(size_t) band];
    return true;
}

bool OrvelBprocModel::getHaasPump (int band) { return rawValue (bandId ("directHaasPump", band)) > 0.5f; }

void OrvelBprocModel::setHaasPump (int band, bool on)
{
    setParameter (bandId ("directHaasPump", band), on ? 1.0f : 0.0f);
}

float OrvelBprocModel::getHaasPumpRelease (int band) { return rawValue (bandId ("directHaasPumpRel", band)); }

void OrvelBprocModel::setHaasPumpRelease (int band, float ms) { setParameter (bandId ("directHaasPumpRel", band), ms); }

float OrvelBprocModel::getHaasPumpLevel (int band) { return processor.getBandHaasPump().getLivePumpLevel (band); }

float OrvelBprocModel::getHaasDelayL (int band) { return rawValue (bandId ("directHaasL", band)) / 1000.0f; }

float OrvelBprocModel::getHaasDelayR (int band) { return rawValue (bandId ("directHaasR", band)) / 1000.0f; }

int OrvelBprocModel::firstActiveBand() const noexcept
{
    // Returns the band of the lowest set bit, or band 0 for an empty mask. Example: 0b0110 gives
    // 1.
    const std::uint32_t active = activeBandMask & allBands;
    for (int band = 0; band < numBands; ++band)
        if ((active >> band) & 1u)
            return band;
    return 0;
}

void OrvelBprocModel::setHaasDelayOfActiveBands (const juce::String& prefix, float seconds)
{
    // An empty mask after trimming means every band, as in the key row, where clearing the
    // selection edits all bands.
    const std::uint32_t active = activeBandMask & allBands;
    for (int band = 0; band < numBands; ++band)
        if (active == 0 || ((active >> band) & 1u) != 0)
            setParameter (bandId (prefix, band), seconds * 1000.0f);
}

void OrvelBprocModel::bindBprocParameterAccessors (std::function<float()>& getter, std::function<void (float)>& setter,
                                                   const juce::String& parameterID, float scale)
{
    // parameterID and scale are captured by value, so the lambdas keep working after this call
    // returns. The getter divides by scale and the setter multiplies by it.
    getter = [this, parameterID, scale] { return rawValue (parameterID) / scale; };
    setter = [this, parameterID, scale] (float value) { setParameter (parameterID, value * scale); };
}

void OrvelBprocModel::copyScopeSamples (float* dest, int count)
{
    // More than the ring holds would repeat it; a negative count asks for nothing.
    processor.getScopeRing().copyLatest (dest, juce::jlimit (0, ScopeRing::size, count));
}

int OrvelBprocModel::getScopeWritePosition()
{
    // The counter wraps at 32 bits; the views compare it only for inequality.
    return static_cast<int> (processor.getScopeRing().getWriteCount());
}

double OrvelBprocModel::getSampleRate()
{
    const double rate = processor.getSampleRate();
    // A rate that is not positive is replaced by 44100, so frequency maths based on it stays
    // finite.
    return rate > 0.0 ? rate : 44100.0;
}

// The restore count kept with the pending edits; a view can compare it with the last count it saw
// to notice that state was restored.
int OrvelBprocModel::getStateRestoreCount() { return processor.getPendingEdits().getStateRestoreCount(); }
