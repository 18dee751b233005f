#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The song formats the reference choosers offer, as file patterns.
extern const char* const songFilePatterns;

// The chooser the editor's genre-profile builder opens for several reference songs.
extern const char* const genreProfileChooserTitle;

// The chooser of the MATCH page's LOAD button (one or more songs, no start folder).
extern const char* const matchReferenceChooserTitle;

// The genre-profile builder's chooser, starting in startFolder (not opened yet).
std::unique_ptr<juce::FileChooser> createMatchReferenceChooser (const juce::File& startFolder);
