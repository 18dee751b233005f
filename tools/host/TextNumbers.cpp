/*
 * Checks number text character by character before converting it, so the framework's lenient
 * converters only ever see text that is complete. isWholeDecimal accepts a sign, digits, one
 * optional point and an optional signed exponent, and requires the text to end there; both public
 * parsers trim it first.
 */
#include "tools/host/TextNumbers.h"

#include <cmath>

namespace OrvelHost
{

namespace
{
// Moves past a run of digits and tells how many there were.
int skipDigits (juce::String::CharPointerType& p)
{
    int count = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        ++p;
        ++count;
    }
    return count;
}

void skipSign (juce::String::CharPointerType& p)
{
    if (*p == '+' || *p == '-')
        ++p;
}

bool isWholeDecimal (const juce::String& t)
{
    auto p = t.getCharPointer();
    skipSign (p);
    int digits = skipDigits (p);
    if (*p == '.')
    {
        ++p;
        digits += skipDigits (p);
    }
    // At least one digit on either side of the point: "5." and ".5" pass, "." fails.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        skipSign (p);
        if (skipDigits (p) == 0)
            return false;
    }
    return p.isEmpty();
}
} // namespace

std::optional<double> parseDecimal (const juce::String& text)
{
    const auto t = text.trim();
    if (!isWholeDecimal (t))
        return std::nullopt;

    // The framework's reader ignores the locale, unlike strtod.
    const double value = t.getDoubleValue();
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<juce::int64> parseWholeNumber (const juce::String& text)
{
    const auto t = text.trim();
    auto p = t.getCharPointer();
    skipSign (p);
    const int digits = skipDigits (p);
    // At most 18 digits keeps every accepted value inside int64, whose limit has 19 digits.
    if (digits == 0 || digits > 18 || !p.isEmpty())
        return std::nullopt;
    return t.getLargeIntValue();
}

} // namespace OrvelHost
