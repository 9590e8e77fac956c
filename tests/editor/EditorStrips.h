/*
 * Describes the embedded PNG strips by sheet size, frame size and frame count, so that a test can
 * pick out one frame or walk through all the images. The pixels are fetched through
 * EditorResources when image() is called, while frame() works from the sizes alone. The named
 * constants are copied into the array at the end, so a correction to one of them reaches both
 * places.
 */
#pragma once

#include "editor/EditorResources.h"

// Every image the editor shows, with the geometry of its frames as drawn by tools/artwork.
struct StripCase
{
    const char* name;
    const char* data;
    // Length of the encoded PNG in bytes, not a measure in pixels.
    int size;
    int width, height;
    int frameWidth, frameHeight;
    // Along the strip's direction, frames times the frame size has to give the sheet's size: for
    // the meter, 57 * 14 = 798.
    int frames;
    bool hasAlpha;

    // The direction follows from the sizes: a frame lower than its sheet means that the frames are
    // stacked. A single-frame image counts as horizontal, and its frame 0 is the whole picture.
    bool isVertical() const { return frameHeight < height; }
    juce::Image image() const { return EditorResources::image(data, size); }
    // The index has to lie in 0..frames - 1. Frame 127 of the large knob starts at x = 127 * 200 =
    // 25400 and ends at the sheet's right edge, 25600; frame 1 of the switch starts at y = 46.
    juce::Rectangle<int> frame(int index) const
    {
        return isVertical() ? juce::Rectangle<int>(0, index * frameHeight, frameWidth, frameHeight)
                            : juce::Rectangle<int>(index * frameWidth, 0, frameWidth, frameHeight);
    }
};

namespace EditorStrips
{
using namespace BinaryData;
inline const StripCase bgDark{"BG_Dark", HXRA_BG_Dark_png, HXRA_BG_Dark_pngSize, 1560, 480, 1560, 480, 1,
                              false};
inline const StripCase bgLight{"BG_Light", HXRA_BG_Light_png, HXRA_BG_Light_pngSize, 1560, 480, 1560, 480, 1,
                               false};
inline const StripCase knobLarge{"Knob_L", HXRA_Knob_L_png, HXRA_Knob_L_pngSize, 25600, 200, 200, 200, 128,
                                 true};
inline const StripCase knobSmall{"Knob_S", HXRA_Knob_S_png, HXRA_Knob_S_pngSize, 14336, 112, 112, 112, 128,
                                 true};
inline const StripCase lever{"Switch", HXRA_Switch_png, HXRA_Switch_pngSize, 22, 92, 22, 46, 2, true};
inline const StripCase meter{"Meter", HXRA_Meter_png, HXRA_Meter_pngSize, 798, 394, 14, 394, 57, true};
inline const StripCase freeDark{
    "Free_Dark", HXRA_Opt_Free_Dark_png, HXRA_Opt_Free_Dark_pngSize, 62, 48, 62, 16, 3, false};

inline const StripCase all[] = {
    bgDark,
    bgLight,
    knobLarge,
    knobSmall,
    lever,
    meter,
    {"Straight_Dark", HXRA_Opt_Straight_Dark_png, HXRA_Opt_Straight_Dark_pngSize, 62, 48, 62, 16, 3, false},
    {"Straight_Light", HXRA_Opt_Straight_Light_png, HXRA_Opt_Straight_Light_pngSize, 62, 48, 62, 16, 3,
     false},
    {"Dotted_Dark", HXRA_Opt_Dotted_Dark_png, HXRA_Opt_Dotted_Dark_pngSize, 62, 48, 62, 16, 3, false},
    {"Dotted_Light", HXRA_Opt_Dotted_Light_png, HXRA_Opt_Dotted_Light_pngSize, 62, 48, 62, 16, 3, false},
    {"Tripplet_Dark", HXRA_Opt_Tripplet_Dark_png, HXRA_Opt_Tripplet_Dark_pngSize, 62, 48, 62, 16, 3, false},
    {"Tripplet_Light", HXRA_Opt_Tripplet_Light_png, HXRA_Opt_Tripplet_Light_pngSize, 62, 48, 62, 16, 3,
     false},
    freeDark,
    {"Free_Light", HXRA_Opt_Free_Light_png, HXRA_Opt_Free_Light_pngSize, 62, 48, 62, 16, 3, false},
};
} // namespace EditorStrips
