#pragma once

#include <juce_core/juce_core.h>
#include <vector>

// A MATCH profile: the tonal fingerprint MATCH steers towards, as curves on the 480-point
// log-frequency grid. A value type; copies copy every field.
struct MatchProfile
{
    static constexpr int curvePoints = 480;

    juce::String name;
    std::vector<float> curveDb;     // mid (or mono) trend, dB
    std::vector<float> curveSideDb; // side trend, dB; 480 values or empty
    float topHz = 0.0f;             // codec-cliff frequency; 0 = none found
    std::vector<float> fineDb;      // lightly smoothed mid curve; 480 values or empty

    // Only valid profiles are listed, selected or adopted as a reference.
    bool isValid() const noexcept { return name.isNotEmpty() && (int) curveDb.size() == curvePoints; }
};

// True when the text parses to a JSON object holding the key "matchProfile", whatever its value.
bool isMatchProfileJson (const juce::String& text);

// The fields the text holds; anything unreadable leaves its field empty (no name, empty
// curves, topHz 0). Never fails.
MatchProfile readMatchProfile (const juce::String& text);

// The profile as a MatchProfileFile document: "matchProfile" 1, "name", "files" (the song file
// names given to the build), "curveDb", "curveSideDb" and "fineDb" only when they hold 480
// values, and "topHz"; curve values rounded to hundredths. Multi-line, CRLF line ends.
juce::String writeMatchProfileJson (const MatchProfile& profile, const juce::StringArray& fileNames);

// User profile files larger than this are skipped unread.
constexpr juce::int64 maxMatchProfileFileBytes = 4 << 20;

// "MatchProfiles" in the user's data folder, created when missing; an invalid File when the
// system names no data folder.
juce::File getMatchProfileFolder();

// The built-in genre profiles, then the user's "*.json" profiles of the folder, each list
// sorted by name ignoring case; only valid profiles are kept. Files that are too large, do not
// parse or hold no valid profile are skipped. Never fails. The first form
// reads the user's own folder.
std::vector<MatchProfile> loadMatchProfiles();
std::vector<MatchProfile> loadMatchProfiles (const juce::File& userFolder);
