// The processors page's graph: its frame (background, grids, the learned-spectrum backdrop), the
// RES and MATCH pictures, the LEARN overlay and the change gestures its drags hold open.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "modules/match/LogFreqCurve.h"
#include "modules/match/MatchEq.h"
#include "panels/LabelledKnob.h"
#include "panels/processors/GraphDrawing.h"
#include "ui_kit/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
using GraphDrawing::colour;
using GraphDrawing::white;

// A point of a level curve: i of n spread evenly across the width.
juce::Path curvePath (const std::vector<float>& values, float w, const std::function<float (float)>& yOf)
{
    // With one value the point sits at x = 0, and with none the path stays empty. For five values
    // on a 400 px width, x runs 0, 100, 200, 300, 400.
    juce::Path path;
    const auto n = values.size();
    for (size_t i = 0; i < n; ++i)
    {
        const float x = n > 1 ? (float) i / (float) (n - 1) * w : 0.0f;
        const float y = yOf (values[i]);
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

// The frequency of column x of a graph w wide; the caller makes sure w > 0.
double columnFrequency (float x, float w)
{
    // This is the same mapping as xToFreq, in double precision.
    return 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, (double) (x / w)));
}

double peakLevelDb (const juce::dsp::IIR::Coefficients<double>& filter, double frequency)
{
    // The magnitude is taken at a 48 kHz sample rate and floored at -60 dB, which also covers a
    // zero magnitude.
    const double magnitude = filter.getMagnitudeForFrequency (frequency, 48000.0);
    return magnitude > 0.0 ? std::max (-60.0, 20.0 * std::log10 (magnitude)) : -60.0;
}

// The cut curve of the points that are on, with each point's gain from gainOf, every 2 px.
template <typename GainOf>
juce::Path cutCurve (const std::array<ResonancePanel::PointInfo, ResonancePanel::pointCount>& points, GainOf gainOf,
                     float w, const std::function<float (float)>& eqY)
{
    // One peak filter is made per point that is on and has a finite gain beyond ±0.01 dB; the rest
    // add nothing to the sum.
    std::vector<juce::dsp::IIR::Coefficients<double>::Ptr> filters;
    for (int i = 0; i < ResonancePanel::pointCount; ++i)
    {
        const auto& point = points[(size_t) i];
        const float gain = gainOf (i);
        if (!point.on || !std::isfinite (gain) || std::abs (gain) <= 0.01f)
            continue;
        // A gain of -100 dB or lower becomes a factor of 0; otherwise, for example, -6 dB gives
        // about 0.501.
        const double factor = gain <= -100.0f ? 0.0 : std::pow (10.0, gain / 20.0);
        // The centre frequency is kept between 20 Hz and 21 kHz, below the 24 kHz Nyquist limit,
        // and Q is kept at least 0.001.
        filters.push_back (juce::dsp::IIR::Coefficients<double>::makePeakFilter (
            48000.0, juce::jlimit (20.0, 21000.0, (double) point.freq), std::max (1.0e-3, (double) point.q), factor));
    }

    juce::Path path;
    // The dB responses of all filters are added at each column. With no filters, the curve is a
    // flat line at 0 dB.
    for (float x = 0.0f; x <= w; x += 2.0f)
    {
        const double f = columnFrequency (x, w);
        double sum = 0.0;
        for (const auto& filter : filters)
            sum += peakLevelDb (*filter, f);
        const float y = eqY ((float) sum);
        if (x == 0.0f) // a path of a start alone still counts as empty
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}
} // namespace

//==============================================================================
ResonancePanel::Graph::Graph (ResonancePanel& owner)
    : panel (&owner)
{
}

// Gestures still open when the graph goes away are ended here.
ResonancePanel::Graph::~Graph() { endOpenGestures(); }

// Only MULTI and M/S count as band pages. bandPrefix gives "ms" on every page other than MULTI, so
// it is only meaningful on the two band pages.
bool ResonancePanel::Graph::onBandPage() const { return panel->currentTab == MULTI || panel->currentTab == MS; }

juce::String ResonancePanel::Graph::bandPrefix() const { return panel->currentTab == MULTI ? "mb" : "ms"; }

std::array<float, 4> ResonancePanel::Graph::crossovers() const
{
    return panel->currentTab == MULTI ? panel->processor.getMultiCrossovers() : panel->processor.getMsCrossovers();
}

void ResonancePanel::Graph::beginGesture (const juce::String& parameterID)
{
    // An unknown parameter starts no gesture and is not recorded. A repeated ID is recorded again,
    // once per begin.
    auto* parameter = panel->processor.apvts.getParameter (parameterID);
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    openGestures.push_back (parameterID);
}

// The ID is taken by value because endOpenGestures passes openGestures.back(), which the erase
// below destroys.
void ResonancePanel::Graph::endGesture (juce::String parameterID)
{
    // Only a gesture this graph opened is ended, and of duplicates only the first one.
    const auto open = std::find (openGestures.begin(), openGestures.end(), parameterID);
    if (open == openGestures.end())
        return;
    openGestures.erase (open);
    if (auto* parameter = panel->processor.apvts.getParameter (parameterID))
        parameter->endChangeGesture();
}

void ResonancePanel::Graph::endOpenGestures()
{
    // Each call erases one entry, so the loop always ends.
    while (!openGestures.empty())
        endGesture (openGestures.back());
}

//==============================================================================
void ResonancePanel::Graph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const int tab = panel->currentTab;
    const auto& page = pages()[(size_t) tab];
    // Every mapping divides by the size: an empty graph draws nothing.
    if (w <= 0.0f || h <= 0.0f || page.picture == nullptr)
        return;

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    // The frame kinds are ordered: frequencyGrid draws the frequency grid, eqDbGrid draws it and
    // adds the dB grid, and every frame except none gets the backdrop.
    if (page.frame != GraphFrame::none)
    {
        g.setFont (EmbeddedFonts::sans (8.0f));
        if (page.frame >= GraphFrame::frequencyGrid)
            drawFrequencyGrid (g, w, h);
        if (page.frame >= GraphFrame::eqDbGrid)
            drawEqDbGrid (g, w, h);
        drawBackdrop (g, w, h, tab);
    }
    (this->*page.picture) (g, w, h);
}

void ResonancePanel::Graph::drawFrequencyGrid (juce::Graphics& g, float w, float h)
{
    for (const int f : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
    {
        // Each frequency gets a faint line and a label 2 px to its right, near the bottom edge.
        const int x = (int) freqToX ((float) f, w);
        g.setColour (white (0.06));
        g.drawVerticalLine (x, 0.0f, h);
        g.setColour (white (0.3));
        g.drawText (GraphDrawing::frequencyLabel (f), x + 2, (int) h - 12, 30, 10, juce::Justification::centredLeft);
    }
}

void ResonancePanel::Graph::drawEqDbGrid (juce::Graphics& g, float w, float h)
{
    for (const int dB : { -12, -6, 0, 6, 12 })
    {
        const int y = (int) GraphDrawing::eqDbToY ((float) dB, h);
        // The 0 dB line is drawn brighter than the others.
        g.setColour (white (dB == 0 ? 0.18 : 0.06));
        g.drawHorizontalLine (y, 0.0f, w);
        g.setColour (white (0.3));
        g.drawText ((dB > 0 ? "+" : "") + juce::String (dB), (int) w - 24, y - 10, 22, 10,
                    juce::Justification::centredRight);
    }
}

void ResonancePanel::Graph::drawBackdrop (juce::Graphics& g, float w, float h, int tab)
{
    auto& processor = panel->processor;
    std::vector<float> spectrum, trend;
    processor.getResonanceSpectra (spectrum, trend);
    // The backdrop is drawn only when the spectrum has exactly LogFreqGrid::points values and the
    // trend the same count.
    if (spectrum.size() != (size_t) LogFreqGrid::points || trend.size() != spectrum.size())
        return;

    // MATCH shows the processor's learned curve derived from the trend; the other pages show the
    // trend itself.
    const auto learned = tab == MATCH ? processor.getMatchLearnedCurve (trend) : trend;
    // The scale spans 60 dB down from 3 dB above the spectrum's peak, clamped to the graph. For a
    // peak of -10 dB, the top is -7 dB and -37 dB lands at half height.
    const float top = *std::max_element (spectrum.begin(), spectrum.end()) + 3.0f;
    const auto spectrumY = [top, h] (float dB) { return juce::jlimit (0.0f, h, (top - dB) / 60.0f * h); };

    auto area = curvePath (spectrum, w, spectrumY);
    juce::Path filled;
    // The filled area runs from the bottom-left corner, along the spectrum's points, to the
    // bottom-right corner, and is then closed.
    filled.startNewSubPath (0.0f, h);
    for (juce::Path::Iterator it (area); it.next();)
        filled.lineTo (it.x1, it.y1);
    filled.lineTo (w, h);
    filled.closeSubPath();
    g.setColour (white (0.1));
    g.fillPath (filled);

    g.setColour (white (0.35));
    g.strokePath (curvePath (learned, w, spectrumY), juce::PathStrokeType (1.0f));

    const auto target = processor.getMatchTargetCurve (learned);
    // The target is drawn dashed, brighter on MATCH than on the other pages.
    g.setColour (colour (0.35, 0.9, 0.5, tab == MATCH ? 0.7 : 0.3));
    g.fillPath (GraphDrawing::dashed (curvePath (target, w, spectrumY), 4.0f));

    if (tab != MATCH)
        return;

    std::vector<float> sideTrend;
    // The spectra are read again, this time with the side trend.
    processor.getResonanceSpectra (spectrum, trend, sideTrend);
    // The side curves are drawn only when the matchMs and matchProfile switches are both on and
    // the side trend has the trend's length.
    if (panel->plainValue ("matchMs") > 0.5f && panel->plainValue ("matchProfile") > 0.5f
        && sideTrend.size() == trend.size())
    {
        g.setColour (colour (0.35, 0.75, 1.0, 0.5));
        g.strokePath (curvePath (sideTrend, w, spectrumY), juce::PathStrokeType (1.0f));
        g.setColour (colour (0.35, 0.75, 1.0, 0.8));
        g.fillPath (GraphDrawing::dashed (
            curvePath (processor.getMatchSideTargetCurve (trend, sideTrend), w, spectrumY), 4.0f));
    }

    const float topHz = processor.getMatchTopHz();
    // The cliff marker is drawn only for a positive, finite top frequency. Its label gives kHz to
    // one decimal, right-aligned 4 px left of the line.
    if (topHz > 0.0f && std::isfinite (topHz))
    {
        const float x = freqToX (topHz, w);
        juce::Path line;
        line.startNewSubPath (x, 0.0f);
        line.lineTo (x, h);
        g.setColour (colour (1.0, 0.8, 0.2, 0.5));
        g.fillPath (GraphDrawing::dashed (line, 3.0f));
        g.setFont (EmbeddedFonts::sans (8.0f));
        g.drawText ("codec cliff " + juce::String (topHz / 1000.0f, 1) + "k", (int) x - 90, 18, 86, 10,
                    juce::Justification::centredRight);
    }
}

void ResonancePanel::Graph::drawResAndMatch (juce::Graphics& g, float w, float h, int tab)
{
    auto& processor = panel->processor;
    const auto eqY = [h] (float dB) { return GraphDrawing::eqDbToY (dB, h); };
    // resDepth is a percentage, so 50 becomes 0.5.
    const float depth = panel->plainValue ("resDepth") * 0.01f;

    std::array<PointInfo, pointCount> points;
    for (int i = 0; i < pointCount; ++i)
        points[(size_t) i] = panel->getPointInfo (i);

    if (tab == RES)
    {
        // The static curve scales each point's gain by the depth, so -12 dB at 50 % draws as -6
        // dB.
        const auto staticCurve = cutCurve (
            points, [&] (int i) { return points[(size_t) i].gain * depth; }, w, eqY);
        // With dynamic cutting active, the static curve is dimmed and the live cut from the
        // cutter's meters is drawn over it.
        if (panel->isDynamicResonanceActive())
        {
            g.setColour (colour (1.0, 0.55, 0.15, 0.3));
            g.strokePath (staticCurve, juce::PathStrokeType (1.2f));
            const auto dynamicCurve = cutCurve (
                points, [&] (int i) { return processor.getResonanceCutter().getCutMeterDb (i); }, w, eqY);
            g.setColour (colour (0.75, 0.55, 1.0, 0.95));
            g.strokePath (dynamicCurve, juce::PathStrokeType (1.8f));
        }
        else
        {
            g.setColour (colour (1.0, 0.55, 0.15, 0.9));
            g.strokePath (staticCurve, juce::PathStrokeType (1.8f));
        }
    }

    // MATCH EQ curve; a gain the processor does not know yet (1e9) counts as none.
    const auto bandGains = processor.getMatchBandGains();
    const float amount = panel->plainValue ("matchAmount") * 0.01f;
    std::array<float, MatchEq::maxBands> gains{};
    bool anyGain = false;
    for (size_t b = 0; b < gains.size(); ++b)
    {
        const float gain = bandGains.mainDb[b];
        // Non-finite gains and gains of 1e6 or more count as 0, and the rest are scaled by
        // matchAmount as a fraction.
        gains[b] = std::isfinite (gain) && std::abs (gain) < 1.0e6f ? gain * amount : 0.0f;
        anyGain = anyGain || std::abs (gains[b]) > 0.01f;
    }
    // No curve is drawn when every scaled gain is within ±0.01 dB.
    if (anyGain)
    {
        juce::Path curve;
        // The response is sampled every 3 px, and a non-finite response is drawn at 0 dB.
        for (int x = 0; x <= (int) w; x += 3)
        {
            const float dB = matchEqResponseDb (gains, columnFrequency ((float) x, w), 48000.0, bandGains.thirdOctave);
            const float y = eqY (std::isfinite (dB) ? dB : 0.0f);
            if (x == 0)
                curve.startNewSubPath ((float) x, y);
            else
                curve.lineTo ((float) x, y);
        }
        // While MATCH is off, its curve is drawn dim and thin.
        const bool on = panel->plainValue ("matchEnabled") > 0.5f;
        g.setColour (colour (0.35, 0.9, 0.5, on ? 0.95 : 0.35));
        g.strokePath (curve, juce::PathStrokeType (on ? 1.8f : 1.0f));
    }

    // Only RES draws the point dots.
    if (tab != RES)
        return;

    g.setFont (EmbeddedFonts::sans (9.0f, true));
    for (int i = 0; i < pointCount; ++i)
    {
        const auto& point = points[(size_t) i];
        // Each dot is a 16 px circle centred on the point; a point whose position is not finite is
        // skipped.
        const juce::Rectangle<float> dot (freqToX (point.freq, w) - 8.0f, eqY (point.gain) - 8.0f, 16.0f, 16.0f);
        if (!std::isfinite (dot.getX()) || !std::isfinite (dot.getY()))
            continue;
        if (point.on)
        {
            g.setColour (colour (1.0, 0.55, 0.15, 1.0));
            g.fillEllipse (dot);
            g.setColour (juce::Colours::black);
        }
        else
        {
            // A point that is off is drawn as an outline, with its number dimmer.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
            g.drawEllipse (dot, 1.2f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        }
        // The dots are numbered from 1.
        g.drawText (juce::String (i + 1), dot, juce::Justification::centred);
        // The selected point gets a ring 3 px outside its dot.
        if (i == panel->selectedPoint)
        {
            g.setColour (juce::Colours::white);
            g.drawEllipse (dot.expanded (3.0f), 1.5f);
        }
    }
}

void ResonancePanel::Graph::drawResGraph (juce::Graphics& g, float w, float h) { drawResAndMatch (g, w, h, RES); }

void ResonancePanel::Graph::drawMatchGraph (juce::Graphics& g, float w, float h) { drawResAndMatch (g, w, h, MATCH); }

//==============================================================================
void ResonancePanel::Graph::paintOverChildren (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The overlay shows only on pages that learn, and below it only while the spectrum is still
    // empty, that is before anything has been learned.
    if (w <= 0.0f || h <= 0.0f || !tabHasLearn (panel->currentTab))
        return;

    std::vector<float> spectrum, trend;
    panel->processor.getResonanceSpectra (spectrum, trend);
    if (!spectrum.empty())
        return;

    const bool learning = panel->processor.getLearnState() == LearnState::learning;
    // The box is at most 430 px wide, with 20 px margins on each side; on a graph under 40 px wide
    // the box is skipped.
    const float bw = std::min (430.0f, w - 40.0f);
    const float x = (w - bw) / 2.0f, y = 0.18f * h;
    const double pulse = panel->res.learnPulse;
    // A pulse of 0 gives an alpha of 0.625, and a pulse of 1 gives 0.85.
    const double alpha = (pulse * 0.45 + 0.55) * 0.5 + 0.35;

    if (bw > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xCC));
        g.fillRoundedRectangle (x, y, bw, 54.0f, 6.0f);
        // The border is red while learning and orange otherwise.
        g.setColour (learning ? colour (1.0, 0.3, 0.25, alpha) : colour (1.0, 0.62, 0.15, alpha));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (bw - 1.0f, 0.0f), 53.0f, 6.0f, 1.5f);
    }

    const juce::Rectangle<float> title (x, y + 6.0f, bw, 22.0f), hint (x, y + 28.0f, bw, 18.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xF2));
    g.setFont (EmbeddedFonts::sans (13.0f, true));
    g.drawText (learning ? "LEARNING..." : "LEARN NEEDED", title, juce::Justification::centred);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    g.setFont (EmbeddedFonts::sans (10.0f));
    g.drawText (learning ? "keep the music playing, press STOP after 15-30 s (stops by itself at 30 s)"
                         : "play the densest part of the song and press LEARN (top right), then STOP after 15-30 s",
                hint, juce::Justification::centred);
}
