/*
 * Gives the reference-song file patterns, the chooser titles, and a factory for the genre-profile
 * builder's chooser.
 */
#include "modules/match/MatchReferenceChooser.h"

const char* const songFilePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3";
const char* const genreProfileChooserTitle = "Reference songs for a MATCH genre profile (select several)";
const char* const matchReferenceChooserTitle = "MATCH reference: one or more songs";

std::unique_ptr<juce::FileChooser> createMatchReferenceChooser (const juce::File& startFolder)
{
    // The caller launches the chooser; this only builds it.
    return std::make_unique<juce::FileChooser> (genreProfileChooserTitle, startFolder, songFilePatterns);
}
