// velmor-artwork: draws every picture the editor shows and writes them as PNG files.
//
//   velmor-artwork <resources folder>
//
// Everything is drawn with JUCE's software renderer from fixed numbers and the caption font that
// lives in the resources folder, so each run writes the same bytes. Pictures are drawn at twice
// the panel's size: at 200 % display scale the editor shows them one image pixel per device pixel,
// and below that it scales them down (by half at 100 %).
#include "editor/PanelLayout.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Rectangle;

// Draws the pictures in memory and then writes them as PNG files into the folder named on the
// command line. Moving controls become strips with one frame per state: knobs and meter run left
// to right, the switch and mode buttons top to bottom. The panel background takes its control
// positions from PanelLayout and its colours from one of two palettes. Captions go through text(),
// which needs the shared typeface that main loads before the first drawing and releases before
// JUCE shuts down.
constexpr float pi = juce::MathConstants<float>::pi;

// The rotary travel: 135 degrees either side of twelve o'clock.
constexpr float arcStart = -0.75f * pi;
// Angles run clockwise from twelve o'clock, as JUCE measures them for arcs and points on a circle,
// so the start is negative and the middle of the travel is 0.
constexpr float arcEnd = 0.75f * pi;

// Both palettes are filled by position, so a colour added or moved here must be added or moved at
// the same place in each of them.
struct Palette
{
    Colour top, bottom;                        // panel ground gradient
    Colour moduleTop, moduleBottom;            // raised module plates
    Colour moduleEdge, moduleHighlight, shade; // outlines
    Colour caption, header, dim;               // text
    Colour accent;
    Colour plate; // ground under the mode buttons
};

const Palette darkPalette{Colour(0xff1c1f24), Colour(0xff121418), Colour(0xff262a31), Colour(0xff1b1e23),
                          Colour(0xff0a0b0d), Colour(0xff343a43), Colour(0xff08090b), Colour(0xffc9d1db),
                          Colour(0xff7d8794), Colour(0xff4b535e), Colour(0xff4aa8ff), Colour(0xff14171b)};

// modeButtonStrip recognises the light theme by the address of this object, so pass the object
// itself and not a copy.
const Palette lightPalette{Colour(0xffc6cad0), Colour(0xffb3b8bf), Colour(0xffeceef1), Colour(0xffd9dce0),
                           Colour(0xff9aa0a8), Colour(0xffffffff), Colour(0xff8d939b), Colour(0xff2b3038),
                           Colour(0xff5b636e), Colour(0xff9aa1aa), Colour(0xff2f9e5f), Colour(0xffe2e5e9)};

const Colour lcdGround(0xff06100b);
// The knob strips are drawn once and not per theme, so their colours are fixed here and in
// drawKnob instead of coming from a palette.
const Colour knobAccent(0xff4aa8ff);
const Colour ledBlue(0xff3fa9ff);
const Colour ledOrange(0xffff8a2a);

// Shared by every caption. It is null until main has loaded the font, and main sets it back to
// null because a global would otherwise outlive JUCE's own shutdown.
juce::Typeface::Ptr captionTypeface;

juce::Font captionFont(float height, float kerning = 0.0f)
{
    juce::Font font(captionTypeface);
    font.setHeight(height);
    // The extra spacing is a proportion of the font height: a factor of 0.18 at height 8 adds 1.44
    // units after each letter.
    font.setExtraKerningFactor(kerning);
    return font;
}

void text(Graphics& g, const juce::String& s, Rectangle<float> area, float height, Colour colour,
          juce::Justification just = juce::Justification::centred, float kerning = 0.08f)
{
    g.setColour(colour);
    g.setFont(captionFont(height, kerning));
    // The last argument turns the ellipsis off, so a caption that is too long for its area gets no
    // dots; widen the area when a text grows.
    g.drawText(s, area, just, false);
}

bool writePng(const Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file starts at its end, so the old picture has to go first
    // or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, out);
}

// ----------------------------------------------------------------------------------------------
// Knob: a shared drawing for both sizes, in a unit square of side `size` (the frame's pixels).

void drawKnob(Graphics& g, float size, float value)
{
    // Every length below is multiplied by s. On the 112-pixel frame s is 0.56, so the arc radius
    // of 80 becomes 44.8.
    const float s = size / 200.0f; // the design is laid out on the large 200-pixel frame
    const juce::Point<float> c(size * 0.5f, size * 0.5f);

    // Scale ticks outside the arc, visible on both themes.
    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks share the 270 degrees of travel, 27 degrees apart; tick 5 lands on angle 0,
        // straight up.
        const float a = arcStart + (arcEnd - arcStart) * (float)i / 10.0f;
        // The first, middle and last ticks are longer and thicker. Ticks start at radius 90, clear
        // of the glow, which reaches about 87.7, and end at 98, inside the frame's half width of
        // 100.
        const float r0 = 90.0f * s, r1 = (i % 5 == 0 ? 98.0f : 95.0f) * s;
        const juce::Line<float> tick(c.getPointOnCircumference(r0, a), c.getPointOnCircumference(r1, a));
        g.setColour(Colour(0xff6b7380).withAlpha(0.9f));
        g.drawLine(tick, (i % 5 == 0 ? 3.0f : 2.0f) * s);
    }

    // Arc track and value arc.
    const float arcRadius = 80.0f * s, arcWidth = 7.0f * s;
    // The track and the lit arc share this stroke and radius, so the lit part covers the track
    // exactly.
    const juce::PathStrokeType stroke(arcWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc(c.x, c.y, arcRadius, arcRadius, 0.0f, arcStart, arcEnd, true);
    g.setColour(Colour(0xff0c0e11));
    g.strokePath(track, stroke);

    // Value runs from 0 to 1: 0.5 gives angle 0, and 0.7 gives 0.3 pi, which is 54 degrees past
    // twelve o'clock.
    const float angle = arcStart + (arcEnd - arcStart) * value;
    // At zero there is no arc to light, and the dark track stays as it is.
    if (value > 0.0f)
    {
        juce::Path lit;
        lit.addCentredArc(c.x, c.y, arcRadius, arcRadius, 0.0f, arcStart, angle, true);
        g.setColour(knobAccent.withAlpha(0.25f));
        // The wide, faint stroke goes down first as a glow; the solid arc is then drawn over its
        // middle.
        g.strokePath(lit, juce::PathStrokeType(arcWidth * 2.2f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
        g.setColour(knobAccent);
        g.strokePath(lit, stroke);
    }

    // Soft shadow under the body.
    for (int i = 0; i < 6; ++i)
    {
        // Six discs with radii from 66 to 76 lie on top of each other, each 10 % black. Where all
        // six overlap they darken by about 47 %, and the outermost ring by only 10 %, which gives
        // the soft edge without a blur.
        const float r = (66.0f + (float)i * 2.0f) * s;
        g.setColour(juce::Colours::black.withAlpha(0.10f));
        g.fillEllipse(c.x - r, c.y - r + 4.0f * s, r * 2.0f, r * 2.0f);
    }

    // Body: a dark rim and a brushed cap lit from above.
    const float body = 64.0f * s;
    // The body is painted over the shadow and the cap over the body, so the 10 units between
    // radius 54 and 64 remain as the rim.
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a515b), c.x, c.y - body, Colour(0xff15171b), c.x,
                                           c.y + body, false));
    g.fillEllipse(c.x - body, c.y - body, body * 2.0f, body * 2.0f);

    const float cap = 54.0f * s;
    g.setGradientFill(
        juce::ColourGradient(Colour(0xff3a4049), c.x, c.y - cap, Colour(0xff22262c), c.x, c.y + cap, false));
    g.fillEllipse(c.x - cap, c.y - cap, cap * 2.0f, cap * 2.0f);
    g.setColour(Colour(0xff5a626d).withAlpha(0.8f));
    g.drawEllipse(c.x - cap, c.y - cap, cap * 2.0f, cap * 2.0f, 1.5f * s);

    // Pointer: a bright bar from near the centre to the cap's edge.
    const juce::Line<float> pointer(c.getPointOnCircumference(20.0f * s, angle),
                                    c.getPointOnCircumference(47.0f * s, angle));
    g.setColour(juce::Colours::black.withAlpha(0.35f));
    // The negative shortening moves the start one unit towards the centre. With 9 units of width
    // against 6, this leaves a dark edge of 1.5 units on each side of the bright bar.
    g.drawLine(pointer.withShortenedStart(-1.0f * s), 9.0f * s);
    g.setColour(Colour(0xffeef3f8));
    g.drawLine(pointer, 6.0f * s);
}

// Frame f shows the value f / 127, so the first frame is exactly 0 and the last exactly 1. With
// 200-pixel frames the strip is 25600 pixels wide.
Image knobStrip(int frameSize)
{
    constexpr int frames = 128;
    Image strip(Image::ARGB, frameSize * frames, frameSize, true, juce::SoftwareImageType());
    Graphics g(strip);
    for (int f = 0; f < frames; ++f)
    {
        // setOrigin and the clip work relative to the current state. Without restoring it on each
        // pass, the offsets would add up and the clip regions would soon have nothing in common.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(f * frameSize, 0);
        // Keeps a frame's drawing from spilling into its neighbours.
        g.reduceClipRegion(0, 0, frameSize, frameSize);
        drawKnob(g, (float)frameSize, (float)f / (float)(frames - 1));
    }
    return strip;
}

// ----------------------------------------------------------------------------------------------
// Switch: 22×46 frames, stacked. Top: lever up with a blue light; bottom: lever down, orange light.

void drawSwitchFrame(Graphics& g, bool up)
{
    const Rectangle<float> slot(3.0f, 2.0f, 16.0f, 42.0f);
    g.setColour(Colour(0xff08090b));
    g.fillRoundedRectangle(slot, 4.0f);
    g.setColour(Colour(0xff3a414b));
    // Half a pixel inwards puts the one-pixel outline wholly inside the slot.
    g.drawRoundedRectangle(slot.reduced(0.5f), 4.0f, 1.0f);

    // The lever covers rows 4 to 22 when up and 24 to 42 when down, so it stays 2 pixels inside
    // the slot at either end.
    const Rectangle<float> lever(5.0f, up ? 4.0f : 24.0f, 12.0f, 18.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffd9dee4), lever.getX(), lever.getY(), Colour(0xff7d8591),
                                           lever.getX(), lever.getBottom(), false));
    g.fillRoundedRectangle(lever, 3.0f);
    g.setColour(Colour(0xff2a2f36));
    for (int i = 0; i < 3; ++i)
        g.fillRect(7.0f, lever.getY() + 6.0f + 3.0f * (float)i, 8.0f, 1.0f);

    const Colour led = up ? ledBlue : ledOrange;
    // The light sits in the half that the lever leaves free: with the lever up, its centre is at
    // 33 and the glow spans 27 to 39, below the lever's foot at 22.
    const juce::Point<float> centre(11.0f, up ? 33.0f : 13.0f);
    g.setColour(led.withAlpha(0.25f));
    g.fillEllipse(centre.x - 6.0f, centre.y - 6.0f, 12.0f, 12.0f);
    g.setColour(led);
    g.fillEllipse(centre.x - 3.5f, centre.y - 3.5f, 7.0f, 7.0f);
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.fillEllipse(centre.x - 1.5f, centre.y - 2.0f, 2.0f, 2.0f);
}

Image switchStrip()
{
    Image strip(Image::ARGB, 22, 92, true, juce::SoftwareImageType());
    Graphics g(strip);
    for (int f = 0; f < 2; ++f)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(0, f * 46);
        g.reduceClipRegion(0, 0, 22, 46);
        // Frame 0, the upper one, is the lever-up state; a reader of the strip depends on this
        // order.
        drawSwitchFrame(g, f == 0);
    }
    return strip;
}

// ----------------------------------------------------------------------------------------------
// Meter: 57 frames of 14×394; frame k lights the k lowest of 56 segments.

Colour segmentColour(int index)
{
    // The index counts from 0 at the bottom, and the higher limit is tested first. Of the 56
    // segments, 0 to 39 are green, 40 to 49 yellow and 50 to 55 red.
    if (index >= 50)
        return Colour(0xffff5a4f);
    if (index >= 40)
        return Colour(0xfff2c94c);
    return Colour(0xff37d67a);
}

Image meterStrip()
{
    // One frame more than there are segments, because frame 0 shows none lit and frame 56 shows
    // them all.
    constexpr int frames = 57, segments = 56, width = 14, height = 394;
    // 394 / 56 is about 7.04 and not a whole number, so the pitch stays a float; rounding it to 7
    // would leave 2 pixels unused at the top.
    constexpr float pitch = (float)height / (float)segments;
    Image strip(Image::ARGB, width * frames, height, true, juce::SoftwareImageType());
    Graphics g(strip);
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < segments; ++i)
        {
            // Rows count downwards while segments count upwards. Segment 0 starts at about 388 and
            // segment 55 at 1; each is 2 pixels shorter than the pitch, which leaves the gap
            // between neighbours.
            const float y = (float)height - pitch * (float)(i + 1) + 1.0f;
            const Rectangle<float> seg((float)(f * width) + 2.0f, y, 10.0f, pitch - 2.0f);
            // Frame 3 lights segments 0, 1 and 2. The rest keep their hue at 22 % brightness, so
            // the scale can be read when dark.
            const bool lit = i < f;
            g.setColour(lit ? segmentColour(i) : segmentColour(i).withMultipliedBrightness(0.22f));
            g.fillRoundedRectangle(seg, 1.0f);
        }
    return strip;
}

// ----------------------------------------------------------------------------------------------
// Mode buttons: 62×16 frames, stacked: unselected, dim plate, selected. RGB, so each frame paints
// its own ground in the colour of the plate the panel prints behind the selector.

Image modeButtonStrip(const juce::String& label, const Palette& p, Colour bright)
{
    Image strip(Image::RGB, 62, 48, true, juce::SoftwareImageType());
    Graphics g(strip);
    g.fillAll(p.plate);
    // Compares addresses, not colours, to choose the text and plate shades for the theme.
    const bool light = &p == &lightPalette;
    for (int f = 0; f < 3; ++f)
    {
        const Rectangle<float> frame(0.0f, 16.0f * (float)f, 62.0f, 16.0f);
        const Rectangle<float> plateArea = frame.reduced(1.5f, 1.5f);
        Colour textColour = light ? Colour(0xff59616c) : Colour(0xff8b95a2);
        // Frame 0 matches neither branch: it gets no plate of its own, just the label on the
        // ground.
        if (f == 1)
        {
            // Both themes mute the colour to 45 % saturation, but only the dark one also lowers
            // the brightness, so the light theme's plate stays pale behind its dark text.
            g.setColour(
                bright.withMultipliedSaturation(0.45f).withMultipliedBrightness(light ? 1.0f : 0.45f));
            g.fillRoundedRectangle(plateArea, 3.0f);
            textColour = light ? Colour(0xff2b3038) : Colour(0xffb9c2cc);
        }
        else if (f == 2)
        {
            g.setGradientFill(juce::ColourGradient(bright.brighter(0.25f), 0.0f, plateArea.getY(),
                                                   bright.darker(0.2f), 0.0f, plateArea.getBottom(), false));
            g.fillRoundedRectangle(plateArea, 3.0f);
            textColour = juce::Colours::white;
        }
        text(g, label, frame.translated(0.0f, 0.5f), 10.0f, textColour, juce::Justification::centred, 0.06f);
    }
    return strip;
}

// ----------------------------------------------------------------------------------------------
// Panel background, 1560×480, drawn in panel coordinates under a 2× transform.

Rectangle<float> box(const PanelLayout::Box& b)
{
    // The surrounds printed through this helper follow PanelLayout when a control moves there.
    // Many captions in drawBackground have fixed heights and must be moved by hand.
    return {(float)b.x, (float)b.y, (float)b.width, (float)b.height};
}

// Layers go from back to front: a shadow shifted down by 1.5 so that it shows below the plate, the
// plate, its edge, and a light line near the top that makes it look raised.
void module(Graphics& g, const Palette& p, Rectangle<float> r)
{
    g.setColour(p.shade.withAlpha(0.5f));
    g.fillRoundedRectangle(r.translated(0.0f, 1.5f), 6.0f);
    g.setGradientFill(
        juce::ColourGradient(p.moduleTop, 0.0f, r.getY(), p.moduleBottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle(r, 6.0f);
    g.setColour(p.moduleEdge);
    g.drawRoundedRectangle(r.reduced(0.25f), 6.0f, 0.75f);
    g.setColour(p.moduleHighlight.withAlpha(0.6f));
    // The line stops 6 units short at both ends, the corner radius, so it does not run out over
    // the rounded corners.
    g.drawHorizontalLine((int)r.getY() + 1, r.getX() + 6.0f, r.getRight() - 6.0f);
}

// The reverse of module(): the light line lies at the bottom edge, which makes the area look sunk.
void recess(Graphics& g, const Palette& p, Rectangle<float> r, float corner, Colour fill)
{
    g.setColour(fill);
    g.fillRoundedRectangle(r, corner);
    g.setColour(p.shade);
    g.drawRoundedRectangle(r, corner, 0.75f);
    g.setColour(p.moduleHighlight.withAlpha(0.35f));
    // The line needs a whole coordinate, and rounding up keeps it off the fill: a bottom edge at
    // 100.5 puts it at 101.
    g.drawHorizontalLine((int)std::ceil(r.getBottom()), r.getX() + corner, r.getRight() - corner);
}

void sectionHeader(Graphics& g, const Palette& p, const juce::String& title, float x, float y, float right)
{
    // The title is measured with this font, so its height and spacing must equal those passed to
    // text() below, or the rule would start at the wrong place.
    g.setFont(captionFont(8.0f, 0.18f));
    const float w = g.getCurrentFont().getStringWidthFloat(title) + 4.0f;
    text(g, title, {x, y, w, 10.0f}, 8.0f, p.header, juce::Justification::centredLeft, 0.18f);
    g.setColour(p.moduleEdge.withAlpha(0.8f));
    // The rule fills what the title leaves. With x at 36, a w of 44 and right at 226, it starts at
    // 84 and is 142 long.
    g.fillRect(x + w + 4.0f, y + 5.0f, right - (x + w + 4.0f), 0.75f);
}

void captionUnder(Graphics& g, const Palette& p, const juce::String& s, float centreX, float y)
{
    text(g, s, {centreX - 40.0f, y, 80.0f, 10.0f}, 8.5f, p.caption, juce::Justification::centred, 0.12f);
}

void drawBackground(Graphics& g, const Palette& p)
{
    using namespace PanelLayout;
    const Rectangle<float> panel(0.0f, 0.0f, (float)panelWidth, (float)panelHeight);
    g.setGradientFill(juce::ColourGradient(p.top, 0.0f, 0.0f, p.bottom, 0.0f, panel.getBottom(), false));
    g.fillRect(panel);

    // Meter slots with their captions at the foot.
    for (const auto* meter : {&dryLevelMeter, &wetLevelMeter})
    {
        recess(g, p, box(*meter).expanded(2.0f, 2.0f), 2.0f, Colour(0xff07080a));
        text(g, meter == &dryLevelMeter ? "DRY" : "WET", {meter->centreX() - 12.0f, 224.0f, 24.0f, 9.0f},
             7.0f, p.header, juce::Justification::centred, 0.1f);
    }

    // The three modules leave gaps of 6 units: 26 + 210 is 236, the next starts at 242 and ends at
    // 544, and the last runs from 550 to 754. A width changed here shifts the sums for the others.
    const Rectangle<float> flavourModule(26.0f, 12.0f, 210.0f, 216.0f);
    const Rectangle<float> delayModule(242.0f, 12.0f, 302.0f, 216.0f);
    const Rectangle<float> outputModule(550.0f, 12.0f, 204.0f, 216.0f);
    module(g, p, flavourModule);
    module(g, p, delayModule);
    module(g, p, outputModule);

    // Flavour module: the echo motif, then the four flavour switches with their names.
    sectionHeader(g, p, "FLAVOUR", flavourModule.getX() + 10.0f, 20.0f, flavourModule.getRight() - 10.0f);
    const Rectangle<float> echo(flavourModule.getX() + 14.0f, 40.0f, flavourModule.getWidth() - 28.0f, 92.0f);
    recess(g, p, echo, 4.0f, p.shade.withAlpha(0.55f).overlaidWith(p.moduleBottom.withAlpha(0.35f)));
    g.setColour(p.dim.withAlpha(0.35f));
    // Three thin lines at a quarter, half and three quarters of the height; the frame itself
    // closes the scale at both ends.
    for (int i = 1; i < 4; ++i)
        g.fillRect(echo.getX() + 6.0f, echo.getY() + echo.getHeight() * (float)i / 4.0f,
                   echo.getWidth() - 12.0f, 0.5f);
    constexpr int taps = 9;
    for (int i = 0; i < taps; ++i)
    {
        // Each bar is 72 % as tall as the one before, like a fading echo. From the full 76 units
        // the heights go 76, 54.7, 39.4 and so on down to about 5.5 for the ninth.
        const float level = std::pow(0.72f, (float)i);
        const float h = (echo.getHeight() - 16.0f) * level;
        // The 34 is a margin of 14 on each side plus one bar's width of 6. The first bar starts at
        // 54 and the last at 202, in steps of 18.5.
        const float x = echo.getX() + 14.0f + (echo.getWidth() - 34.0f) * (float)i / (float)(taps - 1);
        // Subtracting the height from a common foot, 8 units above the recess's edge, makes the
        // bars stand on one line.
        const Rectangle<float> bar(x, echo.getBottom() - 8.0f - h, 6.0f, h);
        g.setColour(p.accent.withAlpha(0.18f));
        g.fillRoundedRectangle(bar.expanded(2.0f, 2.0f), 3.0f);
        g.setGradientFill(juce::ColourGradient(p.accent.brighter(0.3f), 0.0f, bar.getY(),
                                               p.accent.darker(0.4f), 0.0f, bar.getBottom(), false));
        g.fillRoundedRectangle(bar, 2.0f);
    }

    // Names are matched to the buttons by index, so their order must follow flavourButton(), and
    // there must be at least numFlavourButtons of them.
    const char* flavourNames[] = {"Wide", "Long tail", "Psy delay", "Dub"};
    for (int i = 0; i < numFlavourButtons; ++i)
    {
        const auto b = flavourButton(i);
        recess(g, p, box(b).expanded(2.0f, 2.0f), 3.0f, Colour(0xff07080a));
        text(g, flavourNames[i], {b.centreX() - 22.0f, (float)b.y - 14.0f, 44.0f, 10.0f}, 8.5f, p.caption,
             juce::Justification::centred, 0.02f);
    }
    text(g, "all down: Clean", {flavourModule.getX(), 201.0f, flavourModule.getWidth(), 10.0f}, 7.0f, p.dim,
         juce::Justification::centred, 0.06f);

    // Delay module: two large knobs either side of the readout, mode selector and ping-pong.
    sectionHeader(g, p, "DELAY", delayModule.getX() + 10.0f, 20.0f, delayModule.getRight() - 10.0f);
    captionUnder(g, p, "TIME", delayTimeKnob.centreX(), 66.0f);
    captionUnder(g, p, "FEEDBACK", feedbackKnob.centreX(), 66.0f);
    text(g, "sync / free", {delayTimeKnob.centreX() - 40.0f, 192.0f, 80.0f, 10.0f}, 7.0f, p.dim);
    text(g, "0 - 100 %", {feedbackKnob.centreX() - 40.0f, 192.0f, 80.0f, 10.0f}, 7.0f, p.dim);

    // A faint green tint over the dark ground is printed into the picture, one unit larger than
    // the readout on each side.
    recess(g, p, box(timeReadout).expanded(3.0f, 3.0f), 3.0f, lcdGround);
    g.setColour(Colour(0xff78ffb4).withAlpha(0.06f));
    g.fillRoundedRectangle(box(timeReadout).expanded(1.0f, 1.0f), 2.0f);
    text(g, "DELAY TIME", {timeReadout.centreX() - 40.0f, 86.0f, 80.0f, 9.0f}, 7.0f, p.header);

    // Uses the same plate colour that fills the ground of the mode button frames, so no seam shows
    // around an unselected button.
    recess(g, p, box(modeSelector).expanded(2.0f, 1.5f), 2.0f, p.plate);

    recess(g, p, box(pingPongToggle).expanded(2.0f, 2.0f), 3.0f, Colour(0xff07080a));
    captionUnder(g, p, "PING-PONG", pingPongToggle.centreX(), 177.0f);

    // Output module: the name plate above, the three small knobs with their value windows below.
    text(g, "VELMOR", {outputModule.getX(), 30.0f, outputModule.getWidth(), 34.0f}, 30.0f, p.caption,
         juce::Justification::centred, 0.22f);
    text(g, "STEREO DELAY", {outputModule.getX(), 64.0f, outputModule.getWidth(), 10.0f}, 8.0f, p.accent,
         juce::Justification::centred, 0.45f);
    text(g, "TAMRIK", {outputModule.getX(), 80.0f, outputModule.getWidth(), 9.0f}, 6.5f, p.dim,
         juce::Justification::centred, 0.6f);
    sectionHeader(g, p, "DUCK & OUTPUT", outputModule.getX() + 10.0f, 126.0f,
                  outputModule.getRight() - 10.0f);
    const std::pair<const Box*, const char*> smallKnobs[] = {
        {&duckingKnob, "DUCKER"}, {&dryOutKnob, "DRY OUT"}, {&wetOutKnob, "WET OUT"}};
    for (const auto& [knob, caption] : smallKnobs)
    {
        // The corner radius of 5.5 is half the height of 11, which rounds the ends into full half
        // circles.
        const Rectangle<float> strip(knob->centreX() - 22.0f, (float)knob->y + 0.5f, 44.0f, 11.0f);
        g.setColour(Colour(0xff0d0f12).withAlpha(0.85f));
        g.fillRoundedRectangle(strip, 5.5f);
        captionUnder(g, p, caption, knob->centreX(), 212.0f);
    }
}

// The application icon (desktop menus, the package, the Windows programs and installer): the large
// knob, lit to a lively setting, on a rounded plate of the dark panel's colours. Drawn at 256 pixels
// and scaled as vectors for the smaller sizes, so that each is sharp at its own size.
Image appIcon(int pixels)
{
    constexpr float size = 256.0f, margin = 8.0f;
    Image icon(Image::ARGB, pixels, pixels, true, juce::SoftwareImageType());
    Graphics g(icon);
    // The drawing below stays in 256-unit coordinates for every size; for 48 pixels the factor is
    // 0.1875.
    g.addTransform(juce::AffineTransform::scale(float(pixels) / size));
    const Rectangle<float> plate(margin, margin, size - 2.0f * margin, size - 2.0f * margin);
    g.setGradientFill(juce::ColourGradient(darkPalette.moduleTop, 0.0f, plate.getY(), darkPalette.bottom,
                                           0.0f, plate.getBottom(), false));
    g.fillRoundedRectangle(plate, 44.0f);
    g.setColour(darkPalette.moduleHighlight);
    // The outline is moved in by 1 and its radius reduced from 44 to 43, so it runs parallel to
    // the plate's edge.
    g.drawRoundedRectangle(plate.reduced(1.0f), 43.0f, 2.0f);
    const float knob = 220.0f;
    // Set after the scale, so the offset counts in design units: (256 - 220) / 2 is 18 on each
    // side, a whole number that toInt() leaves unchanged.
    g.setOrigin(juce::Point<float>((size - knob) * 0.5f, (size - knob) * 0.5f).toInt());
    drawKnob(g, knob, 0.7f);
    return icon;
}

Image background(const Palette& p)
{
    Image image(Image::RGB, 1560, 480, true, juce::SoftwareImageType());
    Graphics g(image);
    // Turns panel units into pixels: 1560 x 480 pixels hold a panel of 780 x 240.
    g.addTransform(juce::AffineTransform::scale(2.0f));
    drawBackground(g, p);
    return image;
}
} // namespace

// Returns 0 when every picture is written, 1 when the font cannot be read or a picture cannot be
// written, and 2 when the arguments are wrong.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: velmor-artwork <resources folder>\n");
        return 2;
    }
    // Keeps JUCE running for the rest of main, so it comes before any font or image is made.
    juce::ScopedJuceInitialiser_GUI juceInit;

    // A relative folder is resolved against the working directory, while an absolute path is taken
    // as it is.
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    juce::MemoryBlock fontData;
    if (!dir.getChildFile("fonts/Roboto-Medium.ttf").loadFileAsData(fontData))
    {
        std::fprintf(stderr, "velmor-artwork: cannot read the caption font in %s/fonts\n", argv[1]);
        return 1;
    }
    // Must precede the first background or button strip, since their captions are drawn with this
    // typeface.
    captionTypeface = juce::Typeface::createSystemTypefaceFor(fontData.getData(), fontData.getSize());

    const Colour darkPlate(0xff2f86e8), lightPlate(0xff2fa862);
    // The first text becomes part of the file name and the second is printed on the button, so
    // either can change without the other.
    const std::pair<const char*, const char*> modes[] = {
        {"Straight", "STRAIGHT"}, {"Dotted", "DOTTED"}, {"Tripplet", "TRIPLET"}, {"Free", "FREE"}};

    // The pictures are all drawn before the first is written, and the names given here become the
    // file names without their extension.
    std::vector<std::pair<juce::String, Image>> images;
    images.emplace_back("HXRA_BG_Dark", background(darkPalette));
    images.emplace_back("HXRA_BG_Light", background(lightPalette));
    images.emplace_back("HXRA_Knob_L", knobStrip(200));
    // Drawn again at its own size instead of scaled down from the large strip, so its edges stay
    // sharp.
    images.emplace_back("HXRA_Knob_S", knobStrip(112));
    images.emplace_back("HXRA_Switch", switchStrip());
    images.emplace_back("HXRA_Meter", meterStrip());
    images.emplace_back("velmor-icon", appIcon(256));
    for (const int pixels : {16, 32, 48})
        images.emplace_back("velmor-icon-" + juce::String(pixels), appIcon(pixels));
    for (const auto& [name, label] : modes)
    {
        images.emplace_back(juce::String("HXRA_Opt_") + name + "_Dark",
                            modeButtonStrip(label, darkPalette, darkPlate));
        images.emplace_back(juce::String("HXRA_Opt_") + name + "_Light",
                            modeButtonStrip(label, lightPalette, lightPlate));
    }

    for (const auto& [name, image] : images)
    {
        const auto file = dir.getChildFile(name + ".png");
        // The first failure ends the run; pictures written before it stay in the folder.
        if (!writePng(image, file))
        {
            std::fprintf(stderr, "velmor-artwork: cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("%s %dx%d\n", file.getFileName().toRawUTF8(), image.getWidth(), image.getHeight());
    }
    // Lets go of the typeface while juceInit is still alive, since locals are destroyed after this
    // line and globals later still.
    captionTypeface = nullptr;
    return 0;
}
