// The processors page's table: one row per page, in the order of the strip's pages. A new page is
// a row here with its build, layout and tick in a file named after it; a new control is one
// addControl (or addSwitch, addKnob, addLabel) call in its page's build, and a place in its layout.

#include "panels/processors/ResonancePanel.h"

template <auto panel>
void ResonancePanel::buildModulePage()
{
    addControl (this->*panel);
}

template <auto panel, int bottomGap>
void ResonancePanel::layoutModulePage (const Geometry& g, int)
{
    (this->*panel).setBounds (8, g.panelY, g.innerWidth, juce::jmax (0, g.panelHeight - bottomGap));
}

const std::array<ResonancePanel::Page, ResonancePanel::tabCount>& ResonancePanel::pages()
{
    using P = ResonancePanel;
    using F = GraphFrame;
    // clang-format off
    static const std::array<Page, tabCount> table{ {
        // tab  strip tile, title, learns, build, layout, strip height, graph frame, picture, picture hashed, tick
        { RES,      1, nullptr, true,  &P::buildResPage,    &P::layoutResPage,     0,  F::eqDbGrid,      &Graph::drawResGraph,   true,  &P::tickResPage },
        { MATCH,    0, nullptr, true,  &P::buildMatchPage,  &P::layoutMatchPage,   0,  F::eqDbGrid,      &Graph::drawMatchGraph, true,  &P::tickMatchPage },
        { GLUE,     6, nullptr, true,  &P::buildGluePage,   &P::layoutGluePage,    0,  F::none,          &Graph::drawGlueGraph,  false, &P::tickGluePage },
        { CRUSH,    7, nullptr, false, &P::buildCrushPage,  &P::layoutCrushPage,   0,  F::none,          &Graph::drawCrushGraph, false, nullptr },
        { MULTI,    2, nullptr, true,  &P::buildMultiPage,  &P::layoutMultiPage,   42, F::frequencyGrid, &Graph::drawMultiGraph, false, nullptr },
        { TRANS,    3, nullptr, false, &P::buildTransPage,  &P::layoutTransPage,   0,  F::backdrop,      &Graph::drawTransGraph, false, &P::tickTransPage },
        { VERB,     4, nullptr, false, &P::buildVerbPage,   &P::layoutVerbPage,    68, F::backdrop,      &Graph::drawVerbGraph,  false, nullptr },
        { MS,       8, nullptr, true,  &P::buildMsPage,     &P::layoutMsPage,      46, F::frequencyGrid, &Graph::drawMsGraph,    false, nullptr },
        { NY,       5, nullptr, true,  &P::buildNyPage,     &P::layoutNyPage,      0,  F::backdrop,      &Graph::drawNyGraph,    false, &P::tickNyPage },
        { COMP,     9, "COMP  -  feedback compressor: THRESH / ATTACK / RELEASE / RATIO",
                           false, &P::buildModulePage<&P::compPanel>,    &P::layoutModulePage<&P::compPanel, 0>,    0, F::none, nullptr, false, nullptr },
        { REVERSE, 10, "REVERSE VERB  -  tempo-synced swell triggered by transients",
                           false, &P::buildModulePage<&P::reversePanel>, &P::layoutModulePage<&P::reversePanel, 0>, 0, F::none, nullptr, false, nullptr },
        { AIR,     11, "AIR  -  cleans Suno artefacts: ring notch, refill, high repair",
                           false, &P::buildModulePage<&P::airPanel>,     &P::layoutModulePage<&P::airPanel, 4>,     0, F::none, nullptr, false, nullptr },
        { SWEEP,   12, "SWEEP  -  flanger > phaser, tempo-synced",
                           false, &P::buildModulePage<&P::sweepPanel>,   &P::layoutModulePage<&P::sweepPanel, 0>,   0, F::none, nullptr, false, nullptr },
        { MAX,     maximizerModule, "MAX  -  level maximizer, always the last stage: 5-band peak trim + PUNCH / CLEAN limiter",
                           false, &P::buildModulePage<&P::maxPanel>,     &P::layoutModulePage<&P::maxPanel, 4>,     0, F::none, nullptr, false, nullptr },
    } };
    // clang-format on
    return table;
}
