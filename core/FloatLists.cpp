#include "core/FloatLists.h"

#include <charconv>

juce::String joinFloatList (const std::vector<float>& values)
{
    juce::String text;
    text.preallocateBytes (values.size() * 10);

    for (size_t i = 0; i < values.size(); ++i)
    {
        // to_chars ignores the C locale, which a host may have set to a decimal comma. The
        // widest float in fixed notation needs 39 digits, a sign, a point and six decimals.
        char buffer[64];
        const auto written =
            std::to_chars (buffer, buffer + sizeof (buffer), (double) values[i], std::chars_format::fixed, 6);
        if (i > 0)
            text << ",";
        text << juce::String (buffer, (size_t) (written.ptr - buffer));
    }
    return text;
}

void parseFloatList (const juce::String& text, std::vector<float>& values)
{
    if (text.isEmpty())
        return;

    auto piece = text.getCharPointer();
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The framework's reader: white space, sign, digits, point, exponent, inf and nan in
        // any case, independent of the locale; anything else reads as 0.
        auto cursor = piece;
        values[i] = (float) juce::CharacterFunctions::readDoubleValue (cursor);

        while (!piece.isEmpty() && *piece != ',')
            ++piece;
        if (piece.isEmpty())
            return;
        ++piece; // past the comma: an empty piece after it still counts
    }
}
