#pragma once

#include "modules/match/LogFreqCurve.h"
#include "modules/match/MatchProfile.h"

#include <functional>
#include <juce_core/juce_core.h>
#include <vector>

// Song files on disk turned into MATCH curves: each file's long-term spectrum (8192-point Hann
// frames, hop 4096, silent frames skipped) on the 480-point grid, and the average of the usable
// files as one profile. Both functions keep all their state in locals (their own reader, FFT and
// buffers) and stream the file in 8192-sample chunks, so they run on any thread, several at once,
// on songs of any length in constant memory.

// Answers true once the caller wants the work to stop.
using SongCancelQuery = std::function<bool()>;

// Called after each file with (files done, files total).
using SongProgress = std::function<void (int done, int total)>;

// One file: mid trend, side trend (empty for a side that cannot be analysed), top frequency and
// fine curve, normalised so the mid trend averages 0 dB over 100 Hz..10 kHz. On failure false
// with the error text, which names the file. The cancel query is asked before every chunk;
// a cancelled analysis returns false with an empty error text.
bool analyseSongFile (const juce::String& path, LogFreqCurve& midTrendDb, LogFreqCurve& sideTrendDb, float& topHz,
                      juce::String& error, LogFreqCurve& fineDb, const SongCancelQuery& cancel = {});

// The files in order, averaged into one profile named `name`; each unusable file appends its
// error text and the build goes on. False (profile untouched) when no file was usable or when
// the cancel query said so (asked before each file and during each). fileUsed, when given,
// receives one flag per path: true for each file that went into the profile.
bool buildMatchProfile (const juce::StringArray& paths, const juce::String& name, MatchProfile& profile,
                        juce::StringArray& errors, const SongProgress& progress = {},
                        const SongCancelQuery& cancel = {}, std::vector<bool>* fileUsed = nullptr);
