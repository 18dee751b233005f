#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace OrvelHost
{

/** A decimal number written whole, the way a person types it on a command line: an
    optional sign, digits with at most one decimal point, an optional exponent, and
    surrounding spaces. Anything else ("1.2.3", "5x", ".", "1e") gives nothing, so a
    typing error never runs as a different value. The decimal mark is "." in every locale. */
std::optional<double> parseDecimal (const juce::String& text);

/** A whole number in the same form (an optional sign and digits only). */
std::optional<juce::int64> parseWholeNumber (const juce::String& text);

} // namespace OrvelHost
