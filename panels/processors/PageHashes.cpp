#include "panels/processors/PageHashes.h"

#include "core/PlenwickAudioProcessor.h"
#include "shared/ParameterIds.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>

namespace
{
// Far beyond any value the graph can draw, and well inside what a 64-bit integer and a double's
// exact integers hold, so rounding a clamped value is always defined.
constexpr double hashedMagnitudeLimit = 1.0e15;

// A MATCH band gain this large is the processor's "not known yet" marker, not a gain.
constexpr float unknownMatchGainDb = 1.0e6f;

constexpr const char* settingIds[PageGraphValues::numSettings] = {
    "resDynamic",   "resEnabled",  "matchFine",    "matchSmooth",  "matchMs",      "matchAmount",
    "matchEnabled", "matchTarget", "matchLowHz",   "matchHighHz",  "matchProfile", "crushEnabled",
    "crushHmOn",    "crushHiOn",   "crushHmDrive", "crushHmLevel", "crushHiDrive", "crushHiLevel",
    "gvEnabled",    "gvSize",      "gvDecay",      "msXover0",     "msXover1",     "msXover2",
    "msXover3",     "mbXover0",    "mbXover1",     "mbXover2",     "mbXover3",
};

// value × scale rounded to the nearest integer; NaN counts as 0 and anything huge as the limit.
std::uint64_t rounded (double value, double scale)
{
    const double scaled = value * scale;
    if (std::isnan (scaled))
        return 0;
    // A negative number wraps into the unsigned hash, as the arithmetic does anyway.
    return (std::uint64_t) std::llround (juce::jlimit (-hashedMagnitudeLimit, hashedMagnitudeLimit, scaled));
}

class GraphHash
{
public:
    void add (std::uint64_t v) noexcept { h = h * 31u + v; } // wraps by design
    std::uint64_t value() const noexcept { return h; }

private:
    std::uint64_t h = 17;
};
} // namespace

PageGraphValues readPageGraphValues (PlenwickAudioProcessor& processor)
{
    const auto raw = [&processor] (const juce::String& id) -> float
    {
        const float value = ParameterBindings::readPlain (processor.apvts, id);
        return std::isnan (value) ? 0.0f : value;
    };

    PageGraphValues values;
    for (int j = 0; j < PageGraphValues::numPoints; ++j)
    {
        auto& point = values.points[(size_t) j];
        point.on = raw (numbered ("resOn", j)) > 0.5f;
        point.freqHz = raw (numbered ("resFreq", j));
        point.gainDb = raw (numbered ("resGain", j));
        point.q = raw (numbered ("resQ", j));
    }
    values.resDepth = raw ("resDepth");

    const auto gains = processor.getMatchBandGains().mainDb;
    static_assert (std::tuple_size<decltype (gains)>::value == PageGraphValues::numMatchBands);
    std::copy (gains.begin(), gains.end(), values.matchGainsDb.begin());

    for (size_t i = 0; i < values.settings.size(); ++i)
        values.settings[i] = raw (settingIds[i]);
    return values;
}

std::uint64_t hashPageGraph (const PageGraphValues& values, const std::vector<float>& resSpectrumDb)
{
    GraphHash h;
    for (const auto& point : values.points)
    {
        h.add (point.on ? 1u : 0u);
        h.add (rounded (point.freqHz, 10.0));
        h.add (rounded (point.gainDb, 100.0));
        h.add (rounded (point.q, 100.0));
    }
    h.add (rounded (values.resDepth, 10.0));

    for (float gain : values.matchGainsDb)
        h.add (gain >= unknownMatchGainDb ? 0u : rounded (gain, 100.0));

    for (float setting : values.settings)
        h.add (rounded (setting, 100.0));

    if (resSpectrumDb.empty())
        h.add (0);
    else
        h.add ((std::uint64_t) resSpectrumDb.size() + rounded (resSpectrumDb[resSpectrumDb.size() / 2], 100.0));

    return h.value();
}

std::uint64_t computePageGraphHash (PlenwickAudioProcessor& processor, const std::vector<float>& resSpectrumDb)
{
    return hashPageGraph (readPageGraphValues (processor), resSpectrumDb);
}
