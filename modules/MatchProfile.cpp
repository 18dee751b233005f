#include "modules/MatchProfile.h"

#include <cmath>

namespace
{
// JUCE's JSON parser recurses once per nesting level; a hostile text of deeply nested
// brackets (from a project file, say) would exhaust the stack. Profiles nest two levels.
constexpr int maxJsonNesting = 64;

bool nestingIsShallow (const juce::String& text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}

juce::var parseGuarded (const juce::String& text)
{
    if (!nestingIsShallow (text))
        return {};

    juce::var result;
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}

// Non-finite numbers (1e999 parses as infinity) are stored as 0 so later curve maths stays finite.
float finiteOrZero (double v) noexcept
{
    const auto f = (float) v;
    return std::isfinite (f) ? f : 0.0f;
}

std::vector<float> readCurve (const juce::var& value)
{
    std::vector<float> curve;
    if (const auto* array = value.getArray())
    {
        curve.reserve ((size_t) array->size());
        for (const auto& element : *array)
            curve.push_back (finiteOrZero ((double) element));
    }
    return curve;
}
} // namespace

bool isMatchProfileJson (const juce::String& text)
{
    const auto parsed = parseGuarded (text);
    const auto* object = parsed.getDynamicObject();
    return parsed.isObject() && object != nullptr && object->hasProperty ("matchProfile");
}

MatchProfile readMatchProfile (const juce::String& text)
{
    MatchProfile profile;
    const auto parsed = parseGuarded (text);
    if (!parsed.isObject() || parsed.getDynamicObject() == nullptr)
        return profile;

    profile.name = parsed.getProperty ("name", juce::var()).toString();
    profile.curveDb = readCurve (parsed.getProperty ("curveDb", juce::var()));
    profile.curveSideDb = readCurve (parsed.getProperty ("curveSideDb", juce::var()));
    profile.topHz = finiteOrZero ((double) parsed.getProperty ("topHz", juce::var()));
    profile.fineDb = readCurve (parsed.getProperty ("fineDb", juce::var()));
    return profile;
}
