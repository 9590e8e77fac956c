/*
 * Exercises the plugin editor through a real processor, then the meter sprite alone through a stub
 * level source. The fixture opens one editor for each test. Panel tests write parameters with
 * set() and call refresh() to bring the controls into step, then inspect visibility, text, bounds
 * or pixel snapshots. One test instead sets parameters first and opens a second editor, to show
 * that construction reads the current state without a refresh. The meter tests need no processor:
 * they change the stub's levels and call refresh() on the sprite.
 */
#include "EditorTestSupport.h"

#include "editor/EditorResources.h"
#include "editor/MeterSprite.h"
#include "editor/TemplateEffectAudioProcessorEditor.h"

#include <memory>

namespace
{
class PanelTest : public EditorTest
{
protected:
    // Declaration order matters here: the editor is created from the base class's processor, and
    // the two references below are taken from it. On teardown the editor is destroyed before the
    // base class and its processor.
    std::unique_ptr<juce::AudioProcessorEditor> created{processor.createEditor()};
    // Casting to a reference throws std::bad_cast if the processor returns another editor type, so
    // a test fails at setup instead of using a null pointer.
    TemplateEffectAudioProcessorEditor& editor = dynamic_cast<TemplateEffectAudioProcessorEditor&>(*created);
    FarstepEditorComponent& panel = editor.getPanel();

    juce::String readout() { return panel.getTimeReadout().getText(); }
};

struct ReadoutCase
{
    // These go to delayFeel, delayTime and delayTimeMs in that order. The milliseconds show in the
    // readout only when mode is 3; otherwise the note index decides the text.
    float mode, syncNote, milliseconds;
    const char* expected;
};
} // namespace

TEST_F(PanelTest, WindowIsFixedAt780By240WithThePanelInside)
{
    EXPECT_EQ(editor.getWidth(), 780);
    EXPECT_EQ(editor.getHeight(), 240);
    EXPECT_FALSE(editor.isResizable());
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 780, 240));
    // Forcing a larger size on the window must not stretch the panel, because its control
    // positions are fixed pixels matched to the artwork.
    editor.setSize(900, 300);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 780, 240));
}

TEST_F(PanelTest, ControlsSitWhereTheArtworkPrintsTheirCaptions)
{
    EXPECT_EQ(panel.getFeedbackKnob().getBounds(), juce::Rectangle<int>(433, 81, 100, 107));
    // The note knob and the millisecond knob share one position, which works because only one of
    // them is visible at a time.
    EXPECT_EQ(panel.getDelayTimeKnob().getBounds(), panel.getDelayTimeMsKnob().getBounds());
    EXPECT_EQ(panel.getMsEditBox().getBounds(), panel.getTimeReadout().getBounds());
    EXPECT_EQ(panel.getFlavourButton(3).getBounds(), juce::Rectangle<int>(190, 170, 11, 23));
    EXPECT_EQ(panel.getWetLevelMeter().getBounds(), juce::Rectangle<int>(764, 21, 7, 197));
    // The edit box lies above the readout, so it receives the mouse there.
    EXPECT_EQ(panel.getComponentAt(390, 110), &panel.getMsEditBox());
}

TEST_F(PanelTest, FreeModeSwapsTheTimeKnobsWithinOneRefresh)
{
    // Before anything is set, the default feel is a tempo-synced one, so the note knob shows.
    EXPECT_TRUE(panel.getDelayTimeKnob().isVisible());
    EXPECT_FALSE(panel.getDelayTimeMsKnob().isVisible());
    set(ParameterIds::delayFeel, 3.0f);
    panel.refresh();
    EXPECT_FALSE(panel.getDelayTimeKnob().isVisible());
    EXPECT_TRUE(panel.getDelayTimeMsKnob().isVisible());
    set(ParameterIds::delayFeel, 2.0f);
    panel.refresh();
    EXPECT_TRUE(panel.getDelayTimeKnob().isVisible());
    EXPECT_FALSE(panel.getDelayTimeMsKnob().isVisible());
}

TEST_F(PanelTest, ReadoutTexts)
{
    // Modes 0, 1 and 2 give a plain, dotted or triplet note, and mode 3 gives free milliseconds.
    // Each note index doubles the length: 0 is 1/64, 3 is 1/8, 4 is 1/4 and 6 is 1/1. So mode 2
    // with note 4 reads "1/4T". In mode 3 the note is ignored: 12.5 prints with two decimals, 250
    // with none, and zero prints OFF.
    const ReadoutCase cases[] = {
        {0.0f, 3.0f, 250.0f, "1/8"},      {1.0f, 3.0f, 250.0f, "1/8."},    {2.0f, 3.0f, 250.0f, "1/8T"},
        {2.0f, 4.0f, 250.0f, "1/4T"},     {0.0f, 0.0f, 250.0f, "1/64"},    {1.0f, 6.0f, 250.0f, "1/1."},
        {3.0f, 3.0f, 250.0f, "250 ms"},   {3.0f, 3.0f, 12.5f, "12.50 ms"}, {3.0f, 3.0f, 0.0f, "OFF"},
        {3.0f, 3.0f, 2500.0f, "2500 ms"},
    };
    for (const auto& c : cases)
    {
        set(ParameterIds::delayFeel, c.mode);
        set(ParameterIds::delayTime, c.syncNote);
        set(ParameterIds::delayTimeMs, c.milliseconds);
        // One refresh after all three writes is enough; the label text is not read before it.
        panel.refresh();
        EXPECT_EQ(readout(), c.expected)
            << "mode " << c.mode << " note " << c.syncNote << " ms " << c.milliseconds;
    }
}

TEST_F(PanelTest, ReadoutUsesTheSegmentFontInTheReadoutColour)
{
    const auto& label = panel.getTimeReadout();
    EXPECT_TRUE(label.getFont().getTypefaceName().startsWith("DSEG")) << label.getFont().getTypefaceName();
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 14.0f);
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xFF78FFB4));
    EXPECT_FLOAT_EQ(panel.getMsEditBox().getDisplayFont().getHeight(), 14.0f);
}

TEST_F(PanelTest, ParameterIndexOfControls)
{
    EXPECT_EQ(editor.getControlParameterIndex(panel.getFeedbackKnob()), 3);
    // The text editor nested in a control must resolve to the same parameter as the control
    // itself, so that pointing at either part finds it.
    EXPECT_EQ(editor.getControlParameterIndex(panel.getFeedbackKnob().getValueEditor()), 3);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getDelayTimeKnob()), 0);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getMsEditBox()), 1);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getMsEditBox().getValueEditor()), 1);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getModeSelector().getButton(2)), 2);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getPingPongToggle()), 4);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getFlavourButton(0)), 5);
    EXPECT_EQ(editor.getControlParameterIndex(panel.getWetOutKnob()), 8);
    // Meters, the panel and the editor itself are tied to no parameter and give -1.
    EXPECT_EQ(editor.getControlParameterIndex(panel.getDryLevelMeter()), -1);
    EXPECT_EQ(editor.getControlParameterIndex(panel), -1);
    EXPECT_EQ(editor.getControlParameterIndex(editor), -1);

    juce::Component stray;
    // A component carries its parameter ID in this property. An ID that matches no parameter must
    // also give -1, just like a component without the property.
    stray.getProperties().set("COMPONENT_PARAM_ID", "noSuchId");
    EXPECT_EQ(editor.getControlParameterIndex(stray), -1);
}

TEST_F(PanelTest, LightThemeSwapsBackgroundAndModeStripsAndBackWithinOneRefresh)
{
    // Renders only the left 240 by 240 pixels, so the wet meter at x = 764 stays out of the
    // comparison.
    auto snapshot = [this] { return panel.createComponentSnapshot({0, 0, 240, 240}, true, 1.0f); };
    // Taken before the theme is touched, so it relies on dark being the default. The last check
    // needs the return to dark to match it pixel for pixel.
    const auto dark = snapshot();
    set(ParameterIds::backgroundTheme, 0.0f);
    panel.refresh();
    EXPECT_TRUE(panel.isShowingLightTheme());
    EXPECT_TRUE(panel.getModeSelector().getButton(0).isUsingLightFilmstrip());
    EXPECT_FALSE(panel.getFeedbackKnob().isDarkThemeShown());
    EXPECT_FALSE(samePixels(snapshot(), dark));

    set(ParameterIds::backgroundTheme, 1.0f);
    panel.refresh();
    EXPECT_FALSE(panel.isShowingLightTheme());
    EXPECT_FALSE(panel.getModeSelector().getButton(3).isUsingLightFilmstrip());
    EXPECT_TRUE(samePixels(snapshot(), dark));
}

TEST_F(PanelTest, OpensOnTheCurrentSettings)
{
    set(ParameterIds::delayFeel, 3.0f);
    set(ParameterIds::delayTimeMs, 12.5f);
    set(ParameterIds::backgroundTheme, 0.0f);
    // All parameters are set before this editor exists and refresh() is not called on it, so
    // whatever it shows was read while it was being built.
    std::unique_ptr<juce::AudioProcessorEditor> second{processor.createEditor()};
    auto& panel2 = dynamic_cast<TemplateEffectAudioProcessorEditor&>(*second).getPanel();
    EXPECT_TRUE(panel2.getDelayTimeMsKnob().isVisible());
    EXPECT_EQ(panel2.getTimeReadout().getText(), "12.50 ms");
    EXPECT_TRUE(panel2.isShowingLightTheme());
    EXPECT_FLOAT_EQ(panel2.getDryLevelMeter().getCurrentLevel(), 0.0f); // engine at rest: read at once
}

namespace
{
struct FixedLevels : MeteringComponentContinuous::DataSource
{
    // The tests write these directly between refreshes, and the meter picks up the new value at
    // its next refresh().
    float levels[2] = {0.0f, 0.0f};
    float getMeterLevel(int index) const override { return index == 0 || index == 1 ? levels[index] : 0.0f; }
};
} // namespace

TEST(Meter, FrameForLevel)
{
    FixedLevels source;
    // The meter keeps reading from the source through this pointer, so the source is declared
    // first and outlives it. The last argument is the level index: these meters read levels[1].
    MeterSprite meter(&source,
                      EditorResources::image(BinaryData::HXRA_Meter_png, BinaryData::HXRA_Meter_pngSize), 1);
    // The frame is the level times 56, rounded down: 0.999 gives 55.94 and so 55. Levels above 1
    // are not held at the last frame, so 1.1 gives 61, but huge ones stop at 1000000, which keeps
    // the conversion to int in range. Negative levels give -1, even -0.001, which plain truncation
    // would turn into frame 0.
    const std::pair<float, int> cases[] = {{0.0f, 0},      {1.0f / 56.0f, 1}, {0.5f, 28},  {0.999f, 55},
                                           {1.0f, 56},     {1.1f, 61},        {-1.0f, -1}, {-0.001f, -1},
                                           {100.0f, 5600}, {1.0e30f, 1000000}};
    for (const auto& [level, frame] : cases)
        EXPECT_EQ(meter.frameForLevel(level), frame) << level;
}

TEST(Meter, DrawsNothingBeforeItsFirstReadingAndTheUnlitBarAtZero)
{
    FixedLevels source;
    MeterSprite meter(&source,
                      EditorResources::image(BinaryData::HXRA_Meter_png, BinaryData::HXRA_Meter_pngSize), 1);
    meter.setBounds(0, 0, 7, 197);
    auto shot = [&] { return meter.createComponentSnapshot(meter.getLocalBounds(), true, 1.0f); };
    juce::Image blank(juce::Image::ARGB, 7, 197, true);

    // A level of -1 marks a meter that has not been read yet. It maps to frame -1, which draws
    // nothing, whereas a real reading of 0 draws frame 0, the unlit bar.
    EXPECT_FLOAT_EQ(meter.getCurrentLevel(), -1.0f);
    // The snapshot is converted to ARGB so that it has the same pixel format as the blank image.
    EXPECT_TRUE(samePixels(shot().convertedToFormat(juce::Image::ARGB), blank));
    meter.refresh();
    const auto atZero = shot();
    EXPECT_FALSE(samePixels(atZero.convertedToFormat(juce::Image::ARGB), blank));

    source.levels[1] = 0.5f;
    meter.refresh();
    EXPECT_FLOAT_EQ(meter.getCurrentLevel(), 0.5f);
    EXPECT_FALSE(samePixels(shot(), atZero));
    // Level 2.0 asks for frame 112, and the meter leaves the area empty instead of falling back to
    // the full bar.
    source.levels[1] = 2.0f; // past the strip: nothing
    meter.refresh();
    EXPECT_TRUE(samePixels(shot().convertedToFormat(juce::Image::ARGB), blank));
}
