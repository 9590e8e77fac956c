/*
 * Exercises the rotary knob by calling its mouse handlers and its text field directly, then
 * reading the parameters, the hover text or a snapshot of what it paints. Two knobs cover the two
 * ways of building it: a large one without typing or hover text and a small one with both. Where a
 * click lands matters throughout, because the value strip along the top edge reacts differently
 * from the dial below it. A drag works from the value taken at the last refresh(), so the drag
 * tests call that after setting a parameter.
 */
#include "EditorTestSupport.h"

#include "editor/EditorResources.h"
#include "editor/TamrikRotarySprite2.h"

namespace
{
using namespace BinaryData;

class KnobTest : public EditorTest
{
protected:
    // The feedback knob as the panel builds it: large, no typing, no hover text.
    TamrikRotarySprite2 large{manager,
                              processor.delayFeedback,
                              EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize),
                              2,
                              false,
                              false};
    // The dry output knob: small, 0..200 %, typing and hover text on.
    TamrikRotarySprite2 small{
        manager, processor.delayDryOut, EditorResources::image(HXRA_Knob_S_png, HXRA_Knob_S_pngSize), 1, true,
        true};

    void SetUp() override
    {
        // Both sizes leave a strip above a square dial: 7 rows over 100 pixels for the large knob,
        // 10 rows over 56 for the small one.
        large.setBounds(0, 0, 100, 107);
        small.setBounds(0, 0, 56, 66);
    }

    // Types into the small knob's value field as a user would and presses return.
    void typeIntoSmallKnob(const juce::String& keys)
    {
        // At y = 5 the click falls in the value strip and opens the field; further down it would
        // reset the knob instead.
        small.mouseDoubleClick(mouseEventAt(small, {28.0f, 5.0f}, 2));
        auto& field = small.getValueEditor();
        // The field selects all of its text when it takes the focus, so typing replaces it.
        field.setHighlightedRegion({0, field.getTotalNumChars()});
        field.insertTextAtCaret(keys);
        pressKey(field, juce::KeyPress::returnKey);
    }
};
} // namespace

TEST_F(KnobTest, FrameIsTheNearestOf128)
{
    // The position is scaled by 127 and rounded: 0.5 gives 63.5 and so frame 64, where cutting off
    // the fraction would give 63.
    EXPECT_EQ(large.frameForNormalised(0.0f), 0);
    EXPECT_EQ(large.frameForNormalised(0.5f), 64);
    EXPECT_EQ(large.frameForNormalised(1.0f), 127);
    EXPECT_EQ(large.frameForNormalised(1.0f / 127.0f), 1);
}

TEST_F(KnobTest, PaintsTheFrameOfTheLiveValue)
{
    // The knob draws frame 127 of the strip at full scale: compare with that frame drawn directly.
    set(ParameterIds::delayFeedback, 100.0f);
    const auto strip = EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize);
    juce::Image expected(juce::Image::ARGB, 100, 107, true);
    {
        // The block ends the drawing context before the image is read. The comparison is pixel for
        // pixel, so the resampling quality and the reduction from 200 to 100 pixels have to match
        // the knob's own drawing.
        juce::Graphics g(expected);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(strip, 0, 7, 100, 100, 127 * 200, 0, 200, 200, false);
    }
    const auto shown = large.createComponentSnapshot(large.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(samePixels(shown.convertedToFormat(juce::Image::ARGB), expected));

    set(ParameterIds::delayFeedback, 0.0f);
    const auto atZero = large.createComponentSnapshot(large.getLocalBounds(), true, 1.0f);
    // Guards against a knob that draws the same frame whatever its value, which would pass the
    // comparison above.
    EXPECT_FALSE(samePixels(atZero.convertedToFormat(juce::Image::ARGB), expected));
}

TEST_F(KnobTest, DragOf250PixelsCoversTheRangeWithOneGesturePerEvent)
{
    set(ParameterIds::delayFeedback, 25.0f);
    large.refresh();
    GestureCounter gestures(processor);
    const juce::Point<float> down(50.0f, 60.0f);

    large.mouseDown(mouseEventAt(large, down));
    // 250 pixels stand for the whole range, so 125 upwards add 0.5 to the starting 0.25.
    large.mouseDrag(mouseEventAt(large, down.translated(0.0f, -125.0f), down, 1, true));
    EXPECT_FLOAT_EQ(manager.getParameterNormalised(ParameterIds::delayFeedback), 0.75f);
    // 375 pixels would lead to 1.75, which is held at 1. The excess is not carried over, because
    // each event is measured from the press: 25 pixels below it give 0.25 - 0.1 = 0.15.
    large.mouseDrag(mouseEventAt(large, down.translated(0.0f, -375.0f), down, 1, true));
    EXPECT_FLOAT_EQ(manager.getParameterNormalised(ParameterIds::delayFeedback), 1.0f);
    // Dragging down again from the same press goes below the start value.
    large.mouseDrag(mouseEventAt(large, down.translated(0.0f, 25.0f), down, 1, true));
    EXPECT_NEAR(value(ParameterIds::delayFeedback), 15.0f, 0.5f);

    // Three drag events make three gestures, unlike the edit box, which wraps its whole drag in
    // one. Index 3 is the feedback parameter.
    EXPECT_EQ(gestures.begins[3], 3);
    EXPECT_EQ(gestures.ends[3], 3);
}

TEST_F(KnobTest, DragStartsFromTheValueSeenAtTheLastRefresh)
{
    set(ParameterIds::delayFeedback, 25.0f);
    large.refresh();
    set(ParameterIds::delayFeedback, 80.0f); // the host moves it; no refresh yet
    const juce::Point<float> down(50.0f, 60.0f);
    large.mouseDown(mouseEventAt(large, down));
    large.mouseDrag(mouseEventAt(large, down.translated(0.0f, -25.0f), down, 1, true));
    // 25 pixels add a tenth of the range to the 25 seen at the refresh. Starting from the host's
    // 80 would have given 90.
    EXPECT_NEAR(value(ParameterIds::delayFeedback), 35.0f, 0.5f);
}

TEST_F(KnobTest, DoubleClickResetsOutsideTheValueStripOnly)
{
    set(ParameterIds::delayFeedback, 90.0f);
    large.refresh();
    // With typing off, a double click in the strip neither opens a field nor resets the value.
    large.mouseDoubleClick(mouseEventAt(large, {50.0f, 5.0f}, 2)); // value strip, typing off
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeedback), 90.0f);
    EXPECT_FALSE(large.isEditingText());

    large.mouseDoubleClick(mouseEventAt(large, {50.0f, 60.0f}, 2));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeedback), 50.0f);

    set(ParameterIds::delayDryOut, 30.0f);
    // Typing is on for this knob, yet below the strip the double click still resets. No refresh is
    // needed first, since a reset does not depend on the value the knob last saw.
    small.mouseDoubleClick(mouseEventAt(small, {28.0f, 40.0f}, 2));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayDryOut), 100.0f);
}

TEST_F(KnobTest, DisabledKnobIgnoresTheMouse)
{
    set(ParameterIds::delayFeedback, 25.0f);
    large.refresh();
    large.setEnabled(false);
    const juce::Point<float> down(50.0f, 60.0f);
    // The handlers are called directly, so the knob itself has to turn the events down. The drag
    // would have led to 65 and the double click to 50; an unchanged 25 rules out both.
    large.mouseDown(mouseEventAt(large, down));
    large.mouseDrag(mouseEventAt(large, down.translated(0.0f, -100.0f), down, 1, true));
    large.mouseDoubleClick(mouseEventAt(large, down, 2));
    EXPECT_FLOAT_EQ(value(ParameterIds::delayFeedback), 25.0f);
}

TEST_F(KnobTest, TypedEntryOnA0To200Knob)
{
    // Letters and a seventh character are dropped on entry, so "12abc" becomes 12 and "1234567"
    // becomes 123456, which is then held at 200. Text without a digit counts as 0.
    const std::pair<const char*, float> cases[] = {
        {"150", 150.0f}, {"-5", 0.0f}, {".", 0.0f}, {"999", 200.0f}, {"12abc", 12.0f}, {"1234567", 200.0f},
    };
    for (const auto& [keys, expected] : cases)
    {
        set(ParameterIds::delayDryOut, 100.0f);
        // Going back to 100 before each entry keeps one case from passing on the result of the
        // last: "-5" and "." both expect 0.
        small.refresh();
        typeIntoSmallKnob(keys);
        EXPECT_FLOAT_EQ(value(ParameterIds::delayDryOut), expected) << keys;
        EXPECT_FALSE(small.isEditingText());
        EXPECT_FALSE(small.getValueEditor().isVisible());
    }
}

TEST_F(KnobTest, ValueFieldOpensWithTheValueAndRefusesLettersAndASeventhCharacter)
{
    set(ParameterIds::delayDryOut, 40.0f);
    small.refresh();
    small.mouseDoubleClick(mouseEventAt(small, {28.0f, 5.0f}, 2));
    auto& field = small.getValueEditor();
    EXPECT_TRUE(small.isEditingText());
    EXPECT_TRUE(field.isVisible());
    EXPECT_EQ(field.getText(), "40");

    field.setText({}, false);
    field.insertTextAtCaret("1a2b+");
    EXPECT_EQ(field.getText(), "12+");
    field.insertTextAtCaret("34567");
    // This filter lets a plus through, unlike the edit box's. "12+" already holds three of the six
    // characters, so only 345 fits.
    EXPECT_EQ(field.getText(), "12+345");

    // A click on the knob closes the field.
    small.mouseDown(mouseEventAt(small, {28.0f, 40.0f}));
    EXPECT_FALSE(field.isVisible());
}

TEST_F(KnobTest, ValueTextOnlyWhileHoveredAndNotEditing)
{
    set(ParameterIds::delayDryOut, 100.0f);
    EXPECT_EQ(small.getHoverText(), "");
    small.mouseEnter(mouseEventAt(small, {28.0f, 40.0f}));
    // The "%" label is left off; the value is the plain number.
    EXPECT_EQ(small.getHoverText(), "100");
    // The pointer is still over the knob, so it is the open field that hides the text, and closing
    // it with return brings the text back without another mouseEnter.
    small.mouseDoubleClick(mouseEventAt(small, {28.0f, 5.0f}, 2));
    EXPECT_EQ(small.getHoverText(), "");
    pressKey(small.getValueEditor(), juce::KeyPress::escapeKey); // escape leaves the field open
    EXPECT_TRUE(small.isEditingText());
    EXPECT_EQ(small.getHoverText(), "");
    pressKey(small.getValueEditor(), juce::KeyPress::returnKey);
    EXPECT_EQ(small.getHoverText(), "100");
    small.mouseExit(mouseEventAt(small, {70.0f, 40.0f}));
    EXPECT_EQ(small.getHoverText(), "");

    // The large knobs never show their value.
    large.mouseEnter(mouseEventAt(large, {50.0f, 60.0f}));
    EXPECT_EQ(large.getHoverText(), "");
}

TEST_F(KnobTest, HoverTextIsDrawnInTheValueStrip)
{
    // The snapshot takes in the top 12 rows, enough for the value strip. Only a change is checked,
    // so the test does not depend on the shapes of a particular font.
    auto strip = [this] { return small.createComponentSnapshot({0, 0, 56, 12}, true, 1.0f); };
    const auto before = strip();
    small.mouseEnter(mouseEventAt(small, {28.0f, 40.0f}));
    EXPECT_FALSE(samePixels(strip(), before));
}

TEST_F(KnobTest, RefreshFollowsTheParameterAndTheTheme)
{
    // The knob counts as dark before any refresh. After that the theme parameter decides, 0 for
    // light and 1 for dark, and a change shows at the next refresh().
    EXPECT_TRUE(small.isDarkThemeShown());
    set(ParameterIds::backgroundTheme, 0.0f);
    small.refresh();
    EXPECT_FALSE(small.isDarkThemeShown());
    set(ParameterIds::backgroundTheme, 1.0f);
    small.refresh();
    EXPECT_TRUE(small.isDarkThemeShown());

    set(ParameterIds::delayDryOut, 50.0f);
    small.refresh();
    small.mouseDoubleClick(mouseEventAt(small, {28.0f, 5.0f}, 2));
    EXPECT_EQ(small.getValueEditor().getText(), "50");
}

TEST_F(KnobTest, CarriesItsParameterIdentifier)
{
    // The identifiers are spelled out instead of taken from ParameterIds, so renaming one makes
    // this test fail.
    EXPECT_EQ(large.getProperties()["COMPONENT_PARAM_ID"].toString(), "delayFeedbackId");
    EXPECT_EQ(small.getProperties()["COMPONENT_PARAM_ID"].toString(), "delayDryOutId");
}
