#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/AlphaCompPanel.h"
#include "panels/ChainStrip.h"
#include "panels/DeEsserPanel.h"
#include "panels/GrMeter.h"
#include "panels/LabelledKnob.h"
#include "panels/MaxPanel.h"
#include "panels/ReverseVerbPanel.h"
#include "panels/SweepPanel.h"
#include "panels/air/AirPanel.h"
#include "ui_kit/UiDialogs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PlenwickAudioProcessor;

// The processors page: the right-hand column of the editor, one page per chain module and the
// maximizer. A header with LEARN, the chain strip that navigates, then either the graph with a
// button row and a knob block (pages 0 to 8) or a module panel (pages 9 to 13). Every page is one
// row of the page table (processors/ProcessorsPageTable.cpp); its 33 ms timer drives LEARN, the
// meters and the repaints. Message thread only.
class ResonancePanel
    : public juce::Component
    , public juce::Timer
{
public:
    // The page index.
    enum Tab
    {
        RES = 0,
        MATCH,
        GLUE,
        CRUSH,
        MULTI,
        TRANS,
        VERB,
        MS,
        NY,
        COMP,
        REVERSE,
        AIR,
        SWEEP,
        MAX
    };
    static constexpr int tabCount = MAX + 1;
    static constexpr int maximizerModule = 13; // the maximizer's number in the strip, outside the chain
    static constexpr int pointCount = 7;
    static constexpr int historyLength = 90; // ticks of 33 ms, about 3 s

    using GrMeter = ::GrMeter;

    // The drawing and editing surface of pages 0 to 8: each page's picture, drawn afresh from the
    // processor at every paint, and the drags that edit the RES points and the MULTI and M/S
    // bands. Sizes too small for a mapping draw nothing and write nothing.
    class Graph : public juce::Component
    {
    public:
        explicit Graph (ResonancePanel& owner);
        // Ends the change gestures a drag still holds open.
        ~Graph() override;

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

        // Hit tests and the band pages' level axis, in the graph's coordinates; -1 for none.
        int pointAt (juce::Point<float> position) const;
        int crossoverAtX (float x) const;
        int bandAtX (float x) const;
        float targetDbToY (float dB) const;
        float yToTargetDb (float y) const; // NaN when the graph is too short to map
        int verbBandAt (juce::Point<float> position) const;
        // "mb" on the MULTI page, "ms" otherwise.
        juce::String bandPrefix() const;

        int getHoveredCrossover() const noexcept { return hoveredCrossover; }
        int getHoveredTarget() const noexcept { return hoveredTarget; }
        int getHoveredVerb() const noexcept { return hoveredVerb; }
        int getDraggedPoint() const noexcept { return draggedPoint; }

    private:
        friend class ResonancePanel; // the page table names the pictures

        // The pictures (ProcessorsPageGraph.cpp, GraphBandPictures.cpp, GraphModulePictures.cpp,
        // CrushGraph.cpp).
        void drawFrequencyGrid (juce::Graphics&, float w, float h);
        void drawEqDbGrid (juce::Graphics&, float w, float h);
        void drawBackdrop (juce::Graphics&, float w, float h, int tab);
        void drawResAndMatch (juce::Graphics&, float w, float h, int tab);
        void drawResGraph (juce::Graphics&, float w, float h);
        void drawMatchGraph (juce::Graphics&, float w, float h);
        void drawMultiGraph (juce::Graphics&, float w, float h);
        void drawMsGraph (juce::Graphics&, float w, float h);
        void drawTransGraph (juce::Graphics&, float w, float h);
        void drawVerbGraph (juce::Graphics&, float w, float h);
        void drawNyGraph (juce::Graphics&, float w, float h);
        void drawGlueGraph (juce::Graphics&, float w, float h);
        void drawCrushGraph (juce::Graphics&, float w, float h);

        std::array<float, 4> crossovers() const;
        bool onBandPage() const;

        // Change gestures, noted so that none is left open; a missing parameter is skipped.
        void beginGesture (const juce::String& parameterID);
        void endGesture (juce::String parameterID); // by value: it erases the list entry a caller may pass
        void endOpenGestures();

        int hoveredCrossover = -1, hoveredTarget = -1, hoveredVerb = -1;
        ResonancePanel* panel; // not owned; the panel outlives the graph
        int draggedPoint = -1;
        std::vector<juce::String> openGestures;

        JUCE_DECLARE_NON_COPYABLE (Graph)
    };

    struct PointInfo
    {
        bool on = false;
        float freq = 0.0f, gain = 0.0f, q = 0.0f;
    };

    explicit ResonancePanel (PlenwickAudioProcessor&);
    ~ResonancePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Shows that page; out-of-range indices are clamped to the first or last page.
    void setTab (int index);
    int getTab() const noexcept { return currentTab; }

    // The page of a strip module (anything unknown opens RES), its inverse (0 for none), and
    // the pages that LEARN serves.
    static int chainModuleToTab (int module);
    static int tabToChainModule (int tab);
    static bool tabHasLearn (int tab);
    // The title row of pages 9 to 13; empty for the pages with a graph.
    static juce::String pageTitle (int tab);
    // Every control a page shows and no other page does, as its build made them (empty for an
    // index outside the pages).
    const std::vector<juce::Component*>& pageControls (int tab) const;

    // RES: binds ON, FREQ, GAIN and Q to point j (clamped to 0..6).
    void selectPoint (int point);
    int getSelectedPoint() const noexcept { return selectedPoint; }

    // MATCH: the read-out's text and counter (the arrows step the profile through their binding).
    void refreshMatchProfileLabel();
    void onLoadReferenceClicked();
    void onMatchReferenceChosen (const juce::StringArray& paths);

    // MULTI and M/S RESET: the learn snapshot, or the defaults on a second press within 450 ms.
    void resetModule (const juce::String& prefix);

    // LEARN: stops a running capture, else clears and starts one.
    void onLearnClicked();

    // Services for the graph.
    static float freqToX (float frequency, float width);
    static float xToFreq (float x, float width);
    PointInfo getPointInfo (int point) const;
    bool isDynamicResonanceActive() const;

    // The read-out while a reference job runs: the file being analysed, never past the count.
    static juce::String analysingText (int filesDone, int filesTotal);

private:
    friend struct ResonancePanelAccess; // the page's tests reach its controls

    // A block of knobs with their captions and bindings, in parallel arrays; the bindings are
    // declared last so that they go first.
    template <size_t N>
    struct KnobRow
    {
        static constexpr int size = (int) N;
        std::array<juce::Slider, N> sliders;
        std::array<juce::Label, N> captions;
        std::array<ParameterBinding, N> attachments;
    };

    // The page's vertical plan for the current size (integer arithmetic, nothing negative).
    struct Geometry
    {
        int innerWidth = 0;      // Wi
        int titleY = 0;          // Yt
        int knobY = 0;           // Yk
        int knobHeight = 0;      // Kb
        int rowY = 0;            // Yr
        int rowHeight = 0;       // Rb
        int buttonY = 0;         // buttons of the row
        int buttonHeight = 0;    //
        int graphAreaHeight = 0; // Hg, before a page's strip takes its part
        int panelY = 0;          // a module page's panel, under the title row
        int panelHeight = 0;     //
    };

    // How much of the graph's frame a page's picture stands on, each level adding to the one before.
    enum class GraphFrame
    {
        none,
        backdrop,      // the learned spectrum behind the picture
        frequencyGrid, // and the frequency lines
        eqDbGrid       // and the EQ's dB lines
    };

    // One page: everything the frame needs to make, show, place, draw and tick it.
    struct Page
    {
        Tab tab;           // its row's index in the table
        int chainModule;   // its tile's number in the chain strip
        const char* title; // a module page's title row; nullptr for a page with a graph
        bool learns;       // LEARN serves it: the status line, the nag and the overlay
        // Makes the page's controls, each through addControl.
        void (ResonancePanel::*build)();
        // Places them; stripHeight is the part of the graph area the page's strip takes while the
        // page is shown, -1 while it is hidden.
        void (ResonancePanel::*layout) (const Geometry&, int stripHeight);
        int stripHeight;  // the most its strip takes; 0 for none
        GraphFrame frame; // under its picture
        // Its picture on the graph; nullptr for a page without the graph.
        void (Graph::*picture) (juce::Graphics&, float w, float h);
        bool pictureHashed; // all it draws is in the graph hash: not repainted every tick
        // Its part of the 33 ms tick, or nullptr.
        void (ResonancePanel::*tick)();
    };

    // The page table, one row per Tab, in order (ProcessorsPageTable.cpp).
    static const std::array<Page, tabCount>& pages();

    struct ResSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton learnButton;
        float learnPulsePhase = 0.0f;
        float learnPulse = 0.5f;
        juce::TextButton dynamicButton;
        ParameterBinding dynamicAttachment;
        juce::Label learnStatusLabel;
        juce::String learnMessage;
        juce::Label pointLabel;
        std::array<juce::TextButton, pointCount> pointButtons;
        juce::TextButton onButton;
        ParameterBinding onAttachment; // rebound by selectPoint
        KnobRow<4> knobs;              // FREQ, GAIN, Q (rebound), DEPTH
    };

    // The title of the chooser that the MATCH page's LOAD opens (one or more songs, no start folder).
    static constexpr const char* matchReferenceChooserTitle = "MATCH reference: one or more songs";

    struct MatchSection
    {
        juce::TextButton enableButton, msButton;
        ParameterBinding enableAttachment, msAttachment;
        juce::Label targetLabel;
        juce::TextButton previousButton, nextButton;
        juce::Label profileLabel;
        ParameterBinding profileStepper;
        juce::TextButton loadButton;
        std::unique_ptr<UiDialogs::FileChoice> referenceChooser;
        int lastReferenceMessageCount = 0;
        KnobRow<6> knobs; // TARGET, AMOUNT, MAX, LOW, HIGH, SMOOTH
        juce::TextButton fineButton;
        ParameterBinding fineAttachment;
    };

    struct GlueSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton autoReleaseButton;
        ParameterBinding autoReleaseAttachment;
        GrMeter meter;
        KnobRow<8> knobs;
    };

    struct CrushSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton himidButton;
        ParameterBinding himidAttachment;
        juce::TextButton highButton;
        ParameterBinding highAttachment;
        juce::TextButton soloButton;
        ParameterBinding soloAttachment;
        KnobRow<4> knobs;
    };

    struct TransSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton limitButton;
        ParameterBinding limitAttachment;
        juce::Label captionLine;
        KnobRow<3> knobs; // COMP UP, TRANSIENT, CEILING
        std::vector<float> limitHistory = std::vector<float> (historyLength, 0.0f);
        std::vector<float> liftHistory = std::vector<float> (historyLength, 0.0f);
        std::vector<float> boostHistory = std::vector<float> (historyLength, 0.0f);
    };

    struct VerbSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::Label captionLine;
        KnobRow<6> knobs;
        std::array<juce::Slider, 2> modulationKnobs; // FLANGER, PHASER
        std::array<juce::Label, 2> amountLabels;
        std::array<juce::Label, 2> nameLabels;
        std::array<ParameterBinding, 2> modulationAttachments;
    };

    static constexpr int bandCount = 5;

    struct MultiSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton resetButton;
        juce::Label captionLine;
        std::array<juce::Label, bandCount> bandNames, rangeLabels, upLabels;
        std::array<juce::Slider, bandCount> rangeKnobs, upKnobs;
        std::array<juce::TextButton, bandCount> soloButtons;
        std::array<ParameterBinding, bandCount> rangeAttachments, upAttachments;
        std::array<ParameterBinding, bandCount> soloAttachments;
        KnobRow<4> globals; // MARGIN, RATIO, ATTACK, RELEASE
        juce::Label dynamicsHeader;
    };

    struct MsSection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        juce::TextButton resetButton;
        juce::Label captionLine;
        std::array<juce::Label, bandCount> bandNames, pumpLabels, releaseLabels;
        std::array<juce::Slider, bandCount> pumpKnobs, releaseKnobs;
        std::array<juce::TextButton, bandCount> soloButtons;
        std::array<ParameterBinding, bandCount> pumpAttachments, releaseAttachments;
        std::array<ParameterBinding, bandCount> soloAttachments;
        // ATTACK, TIME, SPREAD, AMOUNT, MAX, LIMIT, FLANGER, PHASER
        static constexpr int globalCount = 8;
        std::array<juce::Slider, globalCount> globalKnobs;
        std::array<juce::Label, globalCount> globalCaptions;
        juce::Label pumpHeader, widthHeader, bandReverbHeader;
        std::array<ParameterBinding, globalCount> globalAttachments;
    };

    struct NySection
    {
        juce::TextButton enableButton;
        ParameterBinding enableAttachment;
        GrMeter meter;
        KnobRow<8> knobs;
        std::vector<float> nyGrHistory = std::vector<float> (historyLength, 0.0f);
        std::vector<float> glueGrHistory = std::vector<float> (historyLength, 0.0f);
    };

    // Each page's build, layout and tick, in the file named after the page.
    void buildResPage();
    void buildMatchPage();
    void buildGluePage();
    void buildCrushPage();
    void buildMultiPage();
    void buildTransPage();
    void buildVerbPage();
    void buildMsPage();
    void buildNyPage();
    void layoutResPage (const Geometry&, int stripHeight);
    void layoutMatchPage (const Geometry&, int stripHeight);
    void layoutGluePage (const Geometry&, int stripHeight);
    void layoutCrushPage (const Geometry&, int stripHeight);
    void layoutMultiPage (const Geometry&, int stripHeight);
    void layoutTransPage (const Geometry&, int stripHeight);
    void layoutVerbPage (const Geometry&, int stripHeight);
    void layoutMsPage (const Geometry&, int stripHeight);
    void layoutNyPage (const Geometry&, int stripHeight);
    void tickResPage();
    void tickMatchPage();
    void tickGluePage();
    void tickTransPage();
    void tickNyPage();
    // A module page is its panel, as a member of the page.
    template <auto panel>
    void buildModulePage();
    template <auto panel, int bottomGap>
    void layoutModulePage (const Geometry&, int stripHeight);

    Geometry computeGeometry() const;

    // The one way a control joins the page being built: a hidden child, recorded as that page's,
    // so that setTab shows it exactly while its page is shown.
    void addControl (juce::Component&);
    // A switch bound to a boolean parameter, or a knob with its caption bound to a float one.
    void addSwitch (juce::TextButton&, ParameterBinding&, const juce::String& text, const juce::String& parameterID,
                    juce::Colour onColour, const juce::String& tooltip);
    void addKnob (juce::Slider&, ParameterBinding&, const juce::String& parameterID, int textBoxWidth,
                  int textBoxHeight, const juce::String& tooltip);
    void addLabel (juce::Label&, const juce::String& text, float fontHeight, juce::Colour colour,
                   juce::Justification justification, bool bold);
    // A row of knobs with their usual captions, from a table of {caption, parameterID, tooltip}.
    template <size_t N, typename Text>
    void addKnobRow (KnobRow<N>&, const Text (&texts)[N], int textBoxWidth, int textBoxHeight);

    // Places in the button row: x and width in page coordinates, the width cut to the inner edge.
    juce::Rectangle<int> rowPlace (const Geometry&, int x, int width) const;
    juce::Rectangle<int> rowRest (const Geometry&, int x) const;
    juce::Rectangle<int> meterPlace (const Geometry&, int x) const;
    // A knob block of n equal columns (the caption over each knob).
    template <size_t N>
    void layoutKnobColumns (const Geometry&, KnobRow<N>&, int firstX, int columnWidth, int inset);

    float plainValue (const juce::String& parameterID) const;

    // The timer's pieces (ProcessorsPageTimer.cpp).
    void updateLearnButton (bool learning, bool nothingLearned);
    void showReferenceMessage();
    void updateLearnStatus (bool learning);

    juce::String lastResetPrefix; // RESET's double press, shared by MULTI and M/S
    double lastResetTime = -1.0;  // none kept

    PlenwickAudioProcessor& processor;
    Graph graph;
    ResSection res;
    ChainStrip chainStrip;
    AlphaCompPanel compPanel;
    ReverseVerbPanel reversePanel;
    DeEsserPanel deEsserPanel;
    AirPanel airPanel;
    SweepPanel sweepPanel;
    MaxPanel maxPanel;
    juce::Rectangle<int> pageTitleArea;
    int currentTab = MATCH;
    MatchSection match;
    GlueSection glue;
    CrushSection crush;
    MultiSection multi;
    TransSection trans;
    VerbSection verb;
    MsSection ms;
    NySection ny;
    int draggedCrossover = -1, draggedTarget = -1, draggedVerb = -1; // written by the graph
    int selectedPoint = 0;
    std::uint64_t graphHash = 0;
    int pageBeingBuilt = RES;                                     // whose controls addControl records
    std::array<std::vector<juce::Component*>, tabCount> controls; // by page

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResonancePanel)
};

template <size_t N>
void ResonancePanel::layoutKnobColumns (const Geometry& g, KnobRow<N>& row, int firstX, int columnWidth, int inset)
{
    const int captionHeight = juce::jmin (g.knobHeight, 14);
    const int knobHeight = juce::jlimit (0, 92, g.knobHeight - captionHeight);
    for (size_t k = 0; k < N; ++k)
    {
        const int x = firstX + (int) k * columnWidth;
        const int width = juce::jmin (columnWidth, juce::jmax (0, 8 + g.innerWidth - x));
        row.captions[k].setBounds (x, g.knobY, width, captionHeight);
        row.sliders[k].setBounds (x + inset, g.knobY + captionHeight, juce::jmax (0, width - 2 * inset), knobHeight);
    }
}

template <size_t N, typename Text>
void ResonancePanel::addKnobRow (KnobRow<N>& row, const Text (&texts)[N], int textBoxWidth, int textBoxHeight)
{
    for (size_t k = 0; k < N; ++k)
    {
        addKnob (row.sliders[k], row.attachments[k], texts[k].parameterID != nullptr ? texts[k].parameterID : "",
                 textBoxWidth, textBoxHeight, texts[k].tooltip);
        addLabel (row.captions[k], texts[k].caption, 9.0f, PanelControls::white (0.7), juce::Justification::centred,
                  false);
    }
}
