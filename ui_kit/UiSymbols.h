#pragma once

#include <juce_core/juce_core.h>

// The few non-ASCII symbols the editor shows. juce::String reads a plain char literal as ASCII, so
// each is built from its UTF-8 bytes; the embedded DejaVu Sans has a glyph for every one.
namespace UiSymbols
{
inline juce::String leftTriangle() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80")); }   // U+25C0
inline juce::String rightTriangle() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")); }  // U+25B6
inline juce::String minusSign() { return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")); }      // U+2212
inline juce::String multiplicationSign() { return juce::String (juce::CharPointer_UTF8 ("\xc3\x97")); } // U+00D7
inline juce::String sigma() { return juce::String (juce::CharPointer_UTF8 ("\xce\xa3")); }              // U+03A3
} // namespace UiSymbols
