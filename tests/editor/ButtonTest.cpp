/*
 * Drives the editor's sprite buttons with made-up mouse releases and compares both the parameter
 * they write and the pixels they draw. Parameters are set and read through the shared fixture,
 * while expected images are cut from the same strips the controls use. The flavour buttons show a
 * remembered selection, so a parameter change needs a refresh before their state or picture is
 * checked.
 */
#include "EditorTestSupport.h"

#include "editor/EditorResources.h"
#include "editor/SwitchSprite.h"
#include "editor/ToggleSprite.h"
#include "editor/ToggleSpriteWithButtonDownVal.h"

namespace
{
using namespace BinaryData;

juce::Image switchStrip()
{
    return EditorResources::image(HXRA_Switch_png, HXRA_Switch_pngSize);
}

// One frame of the switch strip as the controls draw it into an 11×23 button.
juce::Image switchFrame(int frame)
{
    juce::Image image(juce::Image::ARGB, 11, 23, true);
    juce::Graphics g(image);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Frames are stacked downwards, 22 by 46 pixels each, and drawn at half size: frame 1 is the
    // source area starting at y = 46. Scaling makes the pixels depend on the resampling quality,
    // so it has to match the controls'.
    g.drawImage(switchStrip(), 0, 0, 11, 23, 0, frame * 46, 22, 46, false);
    return image;
}

// Converting to ARGB puts the snapshot in the same pixel format as the expected images built by
// hand.
juce::Image snapshot(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
}

// Only the release is delivered, with (5, 5) as the press position, so the outcome rests on where
// the button is let go.
void click(juce::Component& c, juce::Point<float> releaseAt = {5.0f, 5.0f})
{
    c.mouseUp(mouseEventAt(c, releaseAt, {5.0f, 5.0f}));
}
} // namespace

// Four buttons share one parameter, and the button at index i stands for value i + 1. Value 0 has
// no button and is reached by clicking the selected one again.
class FlavourButtonTest : public EditorTest
{
protected:
    std::vector<std::unique_ptr<ToggleSpriteWithButtonDownVal>> buttons;

    void SetUp() override
    {
        for (int i = 1; i <= 4; ++i)
        {
            buttons.push_back(std::make_unique<ToggleSpriteWithButtonDownVal>(manager, processor.delayFlavor,
                                                                              (double)i, switchStrip()));
            buttons.back()->setBounds(0, 0, 11, 23);
        }
    }

    void refreshAll()
    {
        for (auto& b : buttons)
            b->refresh();
    }
};

// No refresh runs between the clicks, so the second click on buttons[2] must already know that
// value 3 is selected in order to go back to 0.
TEST_F(FlavourButtonTest, ClickSelectsAndClickingTheSelectedOneGoesBackToClean)
{
    set(ParameterIds::delayFlavor, 1.0f); // "Wide"
    click(*buttons[2]);
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFlavor), 3.0f); // "Psy delay"
    click(*buttons[2]);
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFlavor), 0.0f); // "Clean"
    click(*buttons[3]);
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFlavor), 4.0f); // "Dub"
}

TEST_F(FlavourButtonTest, ReleaseOutsideCancels)
{
    set(ParameterIds::delayFlavor, 1.0f);
    // One point lies beyond each side of the 11 by 23 button. The right and bottom edges are
    // exclusive: x = 11 and y = 23 cancel, while (10.9, 22.9) below still counts as inside.
    // Starting from value 1 makes an unwanted selection of 2 visible.
    for (const auto outside : {juce::Point<float>{11.0f, 5.0f}, {5.0f, 23.0f}, {-1.0f, 5.0f}, {5.0f, -0.5f}})
    {
        click(*buttons[1], outside);
        EXPECT_FLOAT_EQ(value(ParameterIds::delayFlavor), 1.0f);
    }
    click(*buttons[1], {10.9f, 22.9f});
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFlavor), 2.0f);
}

TEST_F(FlavourButtonTest, ShowsLeverUpOnlyWhenItsFlavourIsSelected)
{
    set(ParameterIds::delayFlavor, 2.0f);
    refreshAll();
    EXPECT_TRUE(buttons[1]->isSelected());
    // Frame 0 is the selected picture and frame 1 the unselected one.
    EXPECT_TRUE(samePixels(snapshot(*buttons[1]), switchFrame(0)));
    EXPECT_TRUE(samePixels(snapshot(*buttons[0]), switchFrame(1)));

    // Before a refresh the button still shows what it saw last.
    set(ParameterIds::delayFlavor, 1.0f);
    EXPECT_TRUE(buttons[1]->isSelected());
    refreshAll();
    EXPECT_FALSE(buttons[1]->isSelected());
    EXPECT_TRUE(buttons[0]->isSelected());
}

class ModeSelectorTest : public EditorTest
{
protected:
    SwitchSprite selector{manager, processor.delayFeel};
    void SetUp() override { selector.setBounds(0, 0, 62, 16); }
};

// The 62 by 16 selector splits into four 31 by 8 buttons, numbered along the top row and then the
// bottom one. The index is also the parameter value a button selects.
TEST_F(ModeSelectorTest, QuartersInReadingOrder)
{
    EXPECT_EQ(selector.getButton(0).getBounds(), juce::Rectangle<int>(0, 0, 31, 8));
    EXPECT_EQ(selector.getButton(1).getBounds(), juce::Rectangle<int>(31, 0, 31, 8));
    EXPECT_EQ(selector.getButton(2).getBounds(), juce::Rectangle<int>(0, 8, 31, 8));
    EXPECT_EQ(selector.getButton(3).getBounds(), juce::Rectangle<int>(31, 8, 31, 8));
}

TEST_F(ModeSelectorTest, ReleaseInsideSelectsOutsideCancelsAndSelectedStaysSelected)
{
    set(ParameterIds::delayFeel, 1.0f);
    auto& free = selector.getButton(3);
    // Positions are relative to the button itself, 31 wide, so x = 40 is outside although the
    // press at (5, 4) was inside. The release at (30, 7) is just within the last column and row.
    free.mouseUp(mouseEventAt(free, {40.0f, 4.0f}, {5.0f, 4.0f}));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeel), 1.0f);
    free.mouseUp(mouseEventAt(free, {30.0f, 7.0f}, {5.0f, 4.0f}));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeel), 3.0f);
    // Unlike the flavour buttons, a second click keeps the mode.
    free.mouseUp(mouseEventAt(free, {5.0f, 4.0f}));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeel), 3.0f);
}

TEST_F(ModeSelectorTest, DrawsPlainOrLitFrameFromTheThemeStrip)
{
    set(ParameterIds::delayFeel, 2.0f);
    // The parameter was set directly, so the buttons are refreshed before their pictures are
    // compared.
    for (int i = 0; i < 4; ++i)
        selector.getButton(i).refresh();
    // Strip frames here are 62 by 16, again drawn at half size. The selected button 2 is held
    // against frame 2 of its strip, the unselected button 0 against frame 0 of its own.
    auto frameOf = [](const char* data, int size, int frame)
    {
        juce::Image image(juce::Image::ARGB, 31, 8, true);
        juce::Graphics g(image);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(EditorResources::image(data, size), 0, 0, 31, 8, 0, frame * 16, 62, 16, false);
        return image;
    };
    EXPECT_TRUE(samePixels(snapshot(selector.getButton(2)),
                           frameOf(HXRA_Opt_Tripplet_Dark_png, HXRA_Opt_Tripplet_Dark_pngSize, 2)));
    EXPECT_TRUE(samePixels(snapshot(selector.getButton(0)),
                           frameOf(HXRA_Opt_Straight_Dark_png, HXRA_Opt_Straight_Dark_pngSize, 0)));
    // No refresh follows, so changing the theme must swap the strip by itself and keep the
    // selected frame.
    selector.setUseLightFilmstrips(true);
    EXPECT_TRUE(samePixels(snapshot(selector.getButton(2)),
                           frameOf(HXRA_Opt_Tripplet_Light_png, HXRA_Opt_Tripplet_Light_pngSize, 2)));
}

class ToggleTest : public EditorTest
{
protected:
    ToggleSprite toggle{manager, processor.delayPingPong, switchStrip()};
    void SetUp() override { toggle.setBounds(0, 0, 11, 23); }
};

// Unlike in the flavour tests, no refresh stands between setting the parameter and the checks, so
// isOn and the drawing must follow the parameter without one.
TEST_F(ToggleTest, TopFrameExactlyWhenOn)
{
    set(ParameterIds::delayPingPong, 0.0f);
    EXPECT_FALSE(toggle.isOn());
    EXPECT_TRUE(samePixels(snapshot(toggle), switchFrame(1)));
    set(ParameterIds::delayPingPong, 1.0f);
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(samePixels(snapshot(toggle), switchFrame(0)));
}

TEST_F(ToggleTest, ClickWritesTheParameterInOneGestureAndFollowsTheHost)
{
    // The counter has to exist before the toggle changes, or it would miss the gesture.
    GestureCounter gestures(processor);
    // The synchronous notification runs the button's callbacks before returning, so the parameter
    // can be checked on the next line.
    toggle.setToggleState(true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(value(ParameterIds::delayPingPong), 1.0f);
    EXPECT_EQ(gestures.begins[4], 1);
    EXPECT_EQ(gestures.ends[4], 1);

    // The host's move reaches the button at the editor's next tick.
    set(ParameterIds::delayPingPong, 0.0f);
    // getToggleState reports the button's own stored state, which refresh brings into line with
    // the parameter.
    toggle.refresh();
    EXPECT_FALSE(toggle.getToggleState());
}
