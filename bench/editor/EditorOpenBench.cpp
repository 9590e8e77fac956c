// How long the editor takes to open: the processor's createEditor and the first paint of the whole
// window into an image of its device pixels, at 1x and 2x, as a host's window paints it. "cold"
// decodes the artwork afresh, as the first opening in a session does; "warm" finds it in the image
// cache, as reopening does while the images are still held (another editor open, or within a few
// seconds of closing one). Destroying the editor is not timed.
#include "editor/TemplateEffectAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// Opens the editor and paints it once; the editor is handed back so that closing it is not timed.
std::unique_ptr<juce::AudioProcessorEditor> openAndPaint(TemplateEffectAudioProcessor& processor, float scale)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    juce::Image window(juce::Image::RGB, juce::roundToInt((float)editor->getWidth() * scale),
                       juce::roundToInt((float)editor->getHeight() * scale), true);
    {
        juce::Graphics g(window);
        g.addTransform(juce::AffineTransform::scale(scale));
        editor->paintEntireComponent(g, true);
    }
    benchmark::DoNotOptimize(window.getPixelData());
    benchmark::ClobberMemory();
    return editor;
}

void editorOpening(benchmark::State& state, float scale, bool decodeAfresh)
{
    TemplateEffectAudioProcessor processor;
    openAndPaint(processor, scale); // fonts and the framework's singletons, once per session
    for (auto _ : state)
    {
        state.PauseTiming();
        if (decodeAfresh)
            juce::ImageCache::releaseUnusedImages();
        state.ResumeTiming();

        auto editor = openAndPaint(processor, scale);

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK_CAPTURE(editorOpening, 1x_cold, 1.0f, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(editorOpening, 2x_cold, 2.0f, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(editorOpening, 1x_warm, 1.0f, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(editorOpening, 2x_warm, 2.0f, false)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
