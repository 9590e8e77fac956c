#pragma once

// Where the panel puts its controls, in panel pixels (the panel is 780×240). The panel places its
// children here and the artwork program prints the captions and slots around the same rectangles,
// so the two cannot drift apart.
namespace PanelLayout
{
struct Box
{
    int x, y, width, height;
    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr float centreX() const { return (float)x + (float)width * 0.5f; }
};

inline constexpr int panelWidth = 780;
inline constexpr int panelHeight = 240;

inline constexpr Box delayTimeKnob{246, 81, 100, 107};
inline constexpr Box delayTimeMsKnob{246, 81, 100, 107};
inline constexpr Box modeSelector{359, 121, 62, 16};
inline constexpr Box feedbackKnob{433, 81, 100, 107};
inline constexpr Box pingPongToggle{385, 149, 11, 23};
inline constexpr Box duckingKnob{560, 144, 56, 66};
inline constexpr Box dryOutKnob{620, 144, 56, 66};
inline constexpr Box wetOutKnob{681, 144, 56, 66};
inline constexpr Box timeReadout{359, 101, 63, 17};
inline constexpr Box msEditBox{359, 101, 63, 17};
inline constexpr Box dryLevelMeter{9, 21, 7, 197};
inline constexpr Box wetLevelMeter{764, 21, 7, 197};

inline constexpr int numFlavourButtons = 4;
constexpr Box flavourButton(int index)
{
    return {55 + 45 * index, 170, 11, 23};
}

// The large knob's frame sits below a 7-pixel strip, the small knob's below a 10-pixel one.
inline constexpr int largeKnobTop = 7;
inline constexpr int smallKnobTop = 10;
inline constexpr int valueStripHeight = 12;
} // namespace PanelLayout
