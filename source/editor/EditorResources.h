#pragma once

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Images come from the image cache so that every control showing the same strip, in every open
// editor, shares one decoded copy.
namespace EditorResources
{
inline juce::Image image(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

inline juce::Typeface::Ptr typeface(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, (size_t)size);
}

// The property under which every parameter-bound control keeps its parameter identifier, so the
// editor can tell a host which parameter a control stands for.
inline const juce::Identifier componentParamId{"COMPONENT_PARAM_ID"};
} // namespace EditorResources
