#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <utility>

namespace BandProcUi
{
// The colours of one analyzer look: a lit segment at relative height t takes c0 below t1, c1 below
// t2, c2 below t3, else c3.
struct AnalyzerColourScheme
{
    const char* name;
    juce::uint32 c0;
    float t1;
    juce::uint32 c1;
    float t2;
    juce::uint32 c2;
    float t3;
    juce::uint32 c3;
    juce::uint32 unlit;
    juce::uint32 peak;

    juce::Colour litColour (float t) const;
};

// The six looks the colour pill steps through, clamped to a valid row.
const AnalyzerColourScheme& analyzerColourScheme (int index);

// The 21-band display of the band-processor window: band labels, a live LED analyzer of the
// processor's output, the current module's value of each band as a bar, and band editing by
// pointer (hover previews, a click commits, leaving discards). Its analyzer storage and FFT engine
// are made once, so a tick allocates nothing. Message thread only; the model outlives the view.
class SpectrumView
    : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int numBands = BprocUi::Model::numBands;
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr int segmentCount = 36;
    static constexpr float valueAreaTop = 18.0f;

    explicit SpectrumView (BprocUi::Model* bandModel);
    ~SpectrumView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Previews the value under position in the band there (what a move does); anchor places the
    // value bubble.
    void trackPointer (juce::Point<float> position, juce::Point<int> anchor);

    // The idle display's step: falling bars after audio has been seen, a slow synthetic wave before.
    void animateIdle();

    // Geometry of the band columns and the value area.
    float pitch() const noexcept { return ((float) getWidth() - 120.0f) / (float) numBands; }
    float columnX (int band) const noexcept { return (float) band * (pitch() + 6.0f); }
    int bandAt (float x) const noexcept;
    float valueAreaHeight() const noexcept { return (float) getHeight() - valueAreaTop; }
    float centreLineY() const noexcept { return valueAreaTop + valueAreaHeight() / 2.0f; }
    float qFromHeight (float y) const noexcept;
    int moduleKind() const;

    // The first and last FFT bin a band's analyzer level averages: from the geometric middle to
    // the band below (20 Hz for the lowest) to the one to the band above (20 kHz for the highest).
    std::pair<int, int> bandBins (int band, double sampleRate) const noexcept;

    // False for a view too small to place a value: the pointer is ignored and no bars are drawn.
    bool hasValueArea() const noexcept { return pitch() >= 1.0f && valueAreaHeight() >= 2.0f; }

    // Texts of the readouts and the bubble.
    static juce::String percentText (float x);
    static juce::String percentOrOff (float x, bool useMagnitude);
    juce::String delayText (float ms) const;
    juce::String haasDelaysText (int band, float haasValue) const;
    juce::String reverbTimeText() const;

    juce::String moduleKey{ "EQ" };
    float adjustRangeDb = 6.0f;
    bool flatView = false;
    bool lockFrequencies = false;
    int analyzerColour = 0;
    int overlayTicks = 0; // countdown of the colour-name overlay

    std::function<void (const juce::String&, juce::Colour, juce::Point<int>)> onValueBubble;
    std::function<void()> onHoverEnd;
    std::function<void()> onBandMoved;

    BprocUi::Model* model;
    std::array<float, numBands> baseFrequencies{};
    std::array<float, numBands> flatOffsets{};
    std::array<float, numBands> levels{};
    std::array<float, numBands> peaks{};
    std::array<int, numBands> peakHold{};
    int animTick = 0;
    int idleTicks = 0;
    bool audioSeen = false;
    int lastScopePosition = 0;
    int hoveredBand = -1;
    bool scDragActive = false;
    bool qDragActive = false;
    int scDragBand = -1;
    int qDragBand = -1;
    float scDragX = -1.0f;

private:
    // Copies the newest fftSize scope samples into fftData, a non-finite one as silence; true when
    // any is louder than the silence floor.
    bool pullScope();
    void analyse();
    // A peak rises with its level at once, then holds for holdTicks before it falls.
    void holdPeak (int band, int holdTicks, float fallPerTick, float lowest);
    void showValueBubble (int band, int kind, juce::Point<int> anchor);
    void paintSegments (juce::Graphics&, float w, float h, float pitch);
    void paintOverlay (juce::Graphics&, float w, float h);

    // Defined with the band drawing.
    void paintBands (juce::Graphics&, float w, float h, float areaH, float pitch);
    void paintHoveredBand (juce::Graphics&, float w, float h, float areaH, float pitch);
    void paintAppliedMarker (juce::Graphics&, float x, float centreY, float pitch, float areaH, int kind, int band);

    juce::MouseCursor leftEdgeCursor, rightEdgeCursor;
    juce::dsp::FFT fft{ fftOrder };
    std::array<float, fftSize> window{};
    std::array<float, 2 * fftSize> fftData{};
    std::array<float, numBins> smoothedMagnitude{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};

// Drawing helpers of the spectrum view's bars and arrows.
namespace SpectrumDrawing
{
void drawValueBar (juce::Graphics&, float x, float centreY, float pitch, float height, bool up, juce::Colour fill,
                   juce::Colour cap);
void drawDashedLine (juce::Graphics&, float x1, float y, float x2, float thickness, float dash, float gap);
void drawDashedRect (juce::Graphics&, juce::Rectangle<float> rect, float dash, float gap);
void drawArrowHead (juce::Graphics&, float x, float y, float direction);

// A frequency as the sidechain readouts show it: whole Hz below 1000, else kHz with one decimal and "k".
juce::String targetFrequencyText (float hz);
} // namespace SpectrumDrawing
} // namespace BandProcUi
