/*
 * Drives the delay-time edit box through its own mouse and text-field handlers, with no real
 * window or pointer, and checks the outcome in the processor's parameters. The fixture binds the
 * box to the delay time and the delay feel and starts each test with the feel at 3, the one mode
 * tried here in which a double click opens the field. A typed edit runs through a double click,
 * text put into the field and the return key, and is then read back from the parameter manager.
 */
#include "EditorTestSupport.h"

#include "editor/NimbalEditBoxControl.h"

namespace
{
class EditBoxTest : public EditorTest
{
protected:
    NimbalEditBoxControl box{manager.getValueTreeState(), processor.delayTimeMs, processor.delayFeel};

    void SetUp() override
    {
        box.setBounds(0, 0, 63, 17);
        set(ParameterIds::delayFeel, 3.0f);
    }

    void doubleClick() { box.mouseDoubleClick(mouseEventAt(box, {30.0f, 8.0f}, 2)); }

    // Selecting the whole text first makes the keys replace the old number instead of joining it.
    // pressKey also delivers the posted messages, so the box has handled the return by the time
    // this ends.
    void typeAndReturn(const juce::String& keys)
    {
        doubleClick();
        auto& field = box.getValueEditor();
        field.setHighlightedRegion({0, field.getTotalNumChars()});
        field.insertTextAtCaret(keys);
        pressKey(field, juce::KeyPress::returnKey);
    }
};
} // namespace

TEST_F(EditBoxTest, DoubleClickInFreeModeOpensTheFieldWithWholeMilliseconds)
{
    set(ParameterIds::delayTimeMs, 250.0f);
    doubleClick();
    EXPECT_TRUE(box.isEditing());
    EXPECT_TRUE(box.getValueEditor().isVisible());
    EXPECT_EQ(box.getValueEditor().getText(), "250");
    // The field takes the full width and rows 2 to 15 of the 17, so the two rows above it show
    // only what the box itself paints.
    EXPECT_EQ(box.getValueEditor().getBounds(), juce::Rectangle<int>(0, 2, 63, 14));
    box.textEditorReturnKeyPressed(box.getValueEditor());

    // The host's move reaches the control at the editor's next tick.
    set(ParameterIds::delayTimeMs, 12.49f);
    box.refresh();
    doubleClick();
    EXPECT_EQ(box.getValueEditor().getText(), "12");
}

TEST_F(EditBoxTest, TypedMilliseconds)
{
    // Values are held to 0..2500, and text without a digit gives 0 rather than keeping the old
    // value. Each pass starts again from 250, so a 0 left by "." cannot pass for the result of
    // "-".
    const std::pair<const char*, float> cases[] = {
        {"1200", 1200.0f}, {"3000", 2500.0f}, {".", 0.0f}, {"-", 0.0f}, {"12.5", 12.5f}, {"-40", 0.0f},
    };
    for (const auto& [keys, expected] : cases)
    {
        set(ParameterIds::delayTimeMs, 250.0f);
        typeAndReturn(keys);
        EXPECT_NEAR(value(ParameterIds::delayTimeMs), expected, 0.005f) << keys;
        EXPECT_FALSE(box.isEditing());
        EXPECT_FALSE(box.getValueEditor().isVisible());
    }
}

TEST_F(EditBoxTest, RefusesPlusLettersAndASeventhCharacter)
{
    doubleClick();
    auto& field = box.getValueEditor();
    // Emptied so that the limit counts from nothing: "+1a2" leaves two characters, then "345678"
    // has room for four and loses its 7 and 8.
    field.setText({}, false);
    field.insertTextAtCaret("+1a2");
    EXPECT_EQ(field.getText(), "12");
    field.insertTextAtCaret("345678");
    EXPECT_EQ(field.getText(), "123456");
}

TEST_F(EditBoxTest, EscapeKeepsTheFieldOpen)
{
    doubleClick();
    auto& field = box.getValueEditor();
    field.insertTextAtCaret("7");
    pressKey(field, juce::KeyPress::escapeKey);
    EXPECT_TRUE(box.isEditing());
    EXPECT_TRUE(field.isVisible());
    pressKey(field, juce::KeyPress::returnKey);
    EXPECT_FALSE(box.isEditing());
}

TEST_F(EditBoxTest, PaintsBlackOnlyWhileEditing)
{
    // Pixel (5, 1) lies above the text field, so it tells the box's own background: transparent
    // when idle, opaque black during an edit.
    auto shot = [this] { return box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f); };
    const auto idle = shot();
    EXPECT_EQ(idle.getPixelAt(5, 1).getAlpha(), 0);
    doubleClick();
    EXPECT_EQ(shot().getPixelAt(5, 1), juce::Colour(0xFF000000));
    box.textEditorReturnKeyPressed(box.getValueEditor());
    EXPECT_EQ(shot().getPixelAt(5, 1).getAlpha(), 0);
}

TEST_F(EditBoxTest, SyncedModesIgnoreDoubleClickButDragStillMovesTheFreeTime)
{
    for (float mode : {0.0f, 1.0f, 2.0f})
    {
        set(ParameterIds::delayFeel, mode);
        doubleClick();
        EXPECT_FALSE(box.isEditing());
        EXPECT_FALSE(box.getValueEditor().isVisible());
    }

    set(ParameterIds::delayTimeMs, 250.0f);
    // The feel is still 2 from the last pass of the loop, so this drag runs in a synced mode. The
    // counters are indexed by parameter, and the free time is at index 1.
    GestureCounter gestures(processor);
    const juce::Point<float> down(30.0f, 8.0f);
    box.mouseDown(mouseEventAt(box, down));
    box.mouseDrag(mouseEventAt(box, down.translated(0.0f, -20.0f), down, 1, true));
    box.mouseDrag(mouseEventAt(box, down.translated(0.0f, -40.0f), down, 1, true));
    box.mouseUp(mouseEventAt(box, down.translated(0.0f, -40.0f), down, 1, true));
    EXPECT_GT(value(ParameterIds::delayTimeMs), 250.0f);
    // The whole drag is one gesture, so that a host writing automation records it as one touch.
    EXPECT_EQ(gestures.begins[1], 1);
    EXPECT_EQ(gestures.ends[1], 1);
}
