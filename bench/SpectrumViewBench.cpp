#include "bproc_ui/SpectrumView.h"
#include "tests/support/InMemoryBprocModel.h"

#include <benchmark/benchmark.h>

#include <cmath>

// One frame of the band-processor window's spectrum at its size in the window (1244 x 320): a
// timer tick that analyses a fresh scope block, then a full paint into a software image, as the
// view does every 16 ms. Bars of a few modules are shown so that paintBands draws too.
static void BM_SpectrumViewTickAndPaint (benchmark::State& state)
{
    InMemoryBprocModel model;
    juce::Random random (3);
    model.scope.resize (BandProcUi::SpectrumView::fftSize);
    for (int b = 0; b < BprocUi::Model::numBands; ++b)
    {
        model.stored[(size_t) BprocKind::BandFrequency][(size_t) b] = 20.0f * std::pow (1000.0f, (float) b / 20.0f);
        model.stored[(size_t) BprocKind::Eq][(size_t) b] = 5.0f * std::sin (0.6f * (float) b);
    }

    BandProcUi::SpectrumView view (&model);
    view.stopTimer();
    view.setSize (1244, 320);
    view.hoveredBand = 9;
    juce::Image image (juce::Image::ARGB, 1244, 320, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        for (auto& sample : model.scope)
            sample = random.nextFloat() * 0.5f - 0.25f;
        ++model.scopePosition;
        view.timerCallback();
        juce::Graphics g (image);
        view.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (600, 200));
    }
}
BENCHMARK (BM_SpectrumViewTickAndPaint)->Unit (benchmark::kMillisecond);
