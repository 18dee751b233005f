/*
 * Converts the saved state's non-list attributes to and from text. Each reader accepts damaged
 * input: chainOrderFromText rebuilds a full set of modules, and learn snapshots and parameter
 * values drop or zero what is not a finite number. readInteger and finiteOrZero are the shared
 * guards the readers lean on.
 */
#include "core/StateAttributes.h"

#include "core/FloatLists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace
{
// Leading white space, an optional sign, decimal digits; no digits read as 0. Large values
// saturate instead of overflowing.
long long readInteger (const juce::String& piece)
{
    auto p = piece.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
        value = std::min (value * 10 + (long long) (*p - '0'), (long long) 1 << 40);
    return negative ? -value : value;
}

float finiteOrZero (double value) noexcept
{
    // The narrowing cast comes before the check, so a double too large for float becomes infinity
    // and reads as 0.
    const auto f = (float) value;
    return std::isfinite (f) ? f : 0.0f;
}
} // namespace

juce::String chainOrderToText (const ChainOrderList& order)
{
    juce::StringArray pieces;
    for (int module : order)
        pieces.add (juce::String (module));
    return pieces.joinIntoString (",");
}

ChainOrderList chainOrderFromText (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");
    // With at most 13 pieces, count cannot pass the array end: each piece adds at most one module,
    // and the fill below adds only the untaken rest.
    if (pieces.size() > numChainModules)
        return defaultChainOrder();

    // taken marks the modules already placed, so duplicates are dropped; for example "3,3,-1,0"
    // gives 3, 0, then 1, 2, 4 up to 12 in order.
    std::array<bool, numChainModules> taken{};
    ChainOrderList order{};
    size_t count = 0;

    for (const auto& piece : pieces)
    {
        const auto module = readInteger (piece);
        if (module >= 0 && module < numChainModules && !taken[(size_t) module])
        {
            taken[(size_t) module] = true;
            order[count++] = (int) module;
        }
    }

    for (int module = 0; module < numChainModules; ++module)
        if (!taken[(size_t) module])
            order[count++] = module;

    return order;
}

juce::String learnSnapshotToText (const LearnSnapshot& snapshot)
{
    juce::StringArray pairs;
    for (const auto& [id, value] : snapshot)
        pairs.add (id + "=" + joinFloatList ({ value }));
    return pairs.joinIntoString (";");
}

LearnSnapshot learnSnapshotFromText (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ";", "");

    LearnSnapshot snapshot;
    for (const auto& piece : pieces)
    {
        if (!piece.containsChar ('='))
            continue;

        // The text must outlive the pointer that reads it.
        const auto valueText = piece.fromFirstOccurrenceOf ("=", false, false);
        auto value = valueText.getCharPointer();
        snapshot[piece.upToFirstOccurrenceOf ("=", false, false)] =
            finiteOrZero (juce::CharacterFunctions::readDoubleValue (value));
    }
    return snapshot;
}

bool stateBooleanFromText (const juce::String& text)
{
    // An empty or all-space text stops at its terminating null, which matches none of the accepted
    // characters, so it reads false.
    const auto first = *text.getCharPointer().findEndOfWhitespace();
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

std::optional<double> parameterValueFromText (const juce::String& text)
{
    // from_chars ignores the C locale, which a host may have set to a decimal comma.
    const auto utf8 = text.trim().toStdString();
    const char* begin = utf8.data();
    const char* end = begin + utf8.size();
    // from_chars takes no leading plus, so a plus is skipped here by hand; a minus right after it,
    // as in "+-5", must not then parse as a negative number.
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-')
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<std::array<float, 6>> maximizerLearnedFromText (const juce::String& text)
{
    if (!text.containsChar (','))
        return std::nullopt;

    std::vector<float> values (6, 0.0f);
    parseFloatList (text, values);

    // A value made 0 here would look learned: an unreadable loudness of 0 LUFS shuts the gate.
    std::array<float, 6> learned{};
    std::copy (values.begin(), values.end(), learned.begin());
    return learned;
}
