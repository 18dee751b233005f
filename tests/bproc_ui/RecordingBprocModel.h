#pragma once

#include "support/InMemoryBprocModel.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

// The in-memory model that also writes down every call that edits a band, in order, as text:
// "set <kind> <band> <value with 2 decimals>", "commit <band>", "discard <band>",
// "reset <band> <0|1>". Features and applied values are what the test gives it.
class RecordingBprocModel : public InMemoryBprocModel
{
public:
    RecordingBprocModel()
    {
        for (int b = 0; b < numBands; ++b)
        {
            stored[(size_t) BprocKind::BandFrequency][(size_t) b] = 20.0f * std::pow (1000.0f, (float) b / 20.0f);
            stored[(size_t) BprocKind::Wide][(size_t) b] = 1.0f;
            stored[(size_t) BprocKind::Q][(size_t) b] = 1.0f;
        }
    }

    using BprocUi::Model::hasFeature;
    bool hasFeature (int feature, int) override { return features.count ((BprocFeature) feature) != 0; }

    void setValue (int kind, int band, float value) override
    {
        calls.add ("set " + juce::String (kind) + " " + juce::String (band) + " " + juce::String (value, 2));
        InMemoryBprocModel::setValue (kind, band, value);
    }
    void commitBand (int band) override
    {
        calls.add ("commit " + juce::String (band));
        const auto before = calls.size();
        InMemoryBprocModel::commitBand (band);
        calls.removeRange (before, calls.size() - before); // its own discard is part of the commit
    }
    void discardBand (int band) override
    {
        calls.add ("discard " + juce::String (band));
        InMemoryBprocModel::discardBand (band);
    }
    void resetBand (int band, bool includeMidSide) override
    {
        calls.add ("reset " + juce::String (band) + " " + juce::String (includeMidSide ? 1 : 0));
        InMemoryBprocModel::resetBand (band, includeMidSide);
    }

    bool getAppliedValue (int kind, int band, float& out) override
    {
        const auto found = applied.find ({ kind, band });
        if (found == applied.end())
            return false;
        out = found->second;
        return true;
    }

    bool getHaasPump (int band) override { return pumps.count (band) != 0; }
    float getHaasPumpLevel (int) override { return pumpLevel; }

    // The calls since the last take, and a fresh start.
    juce::StringArray take()
    {
        auto made = calls;
        calls.clear();
        return made;
    }

    std::set<BprocFeature> features;
    std::map<std::pair<int, int>, float> applied; // (kind, band) -> value
    std::set<int> pumps;
    float pumpLevel = 0.0f;
    juce::StringArray calls;
};
