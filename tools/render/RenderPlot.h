#pragma once

#include "tools/render/SignalOverview.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

// Pictures of renders, drawn with JUCE's Graphics so they need no display.
namespace RenderPlot
{
// Input waveform, output waveform, and the output's peak level in dB over time, one above the
// other, on a shared time axis.
juce::Image drawRender(const SignalOverview& input, const SignalOverview& output, double sampleRate,
                       const juce::String& title);

// One waveform lane per labelled signal, one under the other, on a shared time axis.
juce::Image drawLanes(const std::vector<std::pair<juce::String, const SignalOverview*>>& lanes,
                      double sampleRate, const juce::String& title);

// Writes the image as PNG through a temporary file beside the target, so a failure leaves nothing.
bool writePng(const juce::Image& image, const juce::File& file);
} // namespace RenderPlot
