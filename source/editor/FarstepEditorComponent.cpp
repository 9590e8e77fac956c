/*
 * Builds the delay's panel, lays out its controls and keeps them in step with the parameters. The
 * constructor binds the controls to their parameters and ends with refresh, so the first paint
 * already has the current mode and theme. From then on the owner has to keep calling refresh, as
 * this class registers no parameter listener of its own. Each call picks the synced or the free
 * time knob from delayFeel, takes the display string from readoutText, swaps pictures if the theme
 * changed and then refreshes the child controls.
 */
#include "editor/FarstepEditorComponent.h"

#include "editor/DevicePixelGrid.h"
#include "editor/EditorResources.h"
#include "editor/PanelLayout.h"
#include "processor/ParameterIds.h"

namespace
{
using namespace BinaryData;

// Values of delayFeel. Any other value, such as 0, shows the synced knob and a readout without a
// suffix.
constexpr int freeMode = 3, dottedMode = 1, tripletMode = 2;
constexpr float displayFontHeight = 14.0f;

juce::Image largeKnobStrip()
{
    return EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize);
}

juce::Image smallKnobStrip()
{
    return EditorResources::image(HXRA_Knob_S_png, HXRA_Knob_S_pngSize);
}

juce::Image switchStrip()
{
    return EditorResources::image(HXRA_Switch_png, HXRA_Switch_pngSize);
}

juce::Image meterStrip()
{
    return EditorResources::image(HXRA_Meter_png, HXRA_Meter_pngSize);
}

void place(juce::Component& c, const PanelLayout::Box& b)
{
    c.setBounds(b.x, b.y, b.width, b.height);
}
} // namespace

// The controls keep using the processor's parameters and meter source, so the processor has to
// outlive the editor. The background starts dark because showingLightTheme starts false: refresh
// swaps pictures only when that flag changes, so the two must agree from the start.
FarstepEditorComponent::FarstepEditorComponent(TemplateEffectAudioProcessor& p)
    : processor(p), delayTimeKnob(p.parameterManager, p.delayTime, largeKnobStrip(), 2, false, false),
      delayTimeMsKnob(p.parameterManager, p.delayTimeMs, largeKnobStrip(), 2, false, false),
      modeSelector(p.parameterManager, p.delayFeel),
      feedbackKnob(p.parameterManager, p.delayFeedback, largeKnobStrip(), 2, false, false),
      pingPongToggle(p.parameterManager, p.delayPingPong, switchStrip()),
      duckingKnob(p.parameterManager, p.delayDucking, smallKnobStrip(), 1, true, true),
      dryOutKnob(p.parameterManager, p.delayDryOut, smallKnobStrip(), 1, true, true),
      wetOutKnob(p.parameterManager, p.delayWetOut, smallKnobStrip(), 1, true, true),
      timeReadout(juce::String(), juce::String()), dryLevelMeter(p.getMeterSource(), meterStrip(), 0),
      wetLevelMeter(p.getMeterSource(), meterStrip(), 1),
      msEditBox(p.parameterManager.getValueTreeState(), p.delayTimeMs, p.delayFeel),
      background(EditorResources::image(HXRA_BG_Dark_png, HXRA_BG_Dark_pngSize))
{
    // The flavour buttons stand for "Wide" to "Dub"; none selected is "Clean" (0).
    for (int i = 0; i < numFlavourButtons; ++i)
        flavourButtons[(size_t)i] = std::make_unique<ToggleSpriteWithButtonDownVal>(
            p.parameterManager, p.delayFlavor, (double)(i + 1), switchStrip());

    setWantsKeyboardFocus(true);

    for (auto* child : std::initializer_list<juce::Component*>{&delayTimeKnob, &delayTimeMsKnob,
                                                               &modeSelector, &feedbackKnob, &pingPongToggle,
                                                               &duckingKnob, &dryOutKnob, &wetOutKnob})
        addAndMakeVisible(child);
    for (auto& button : flavourButtons)
        addAndMakeVisible(*button);

    juce::Font displayFont(EditorResources::typeface(digital7_italic_ttf, digital7_italic_ttfSize));
    displayFont.setHeight(displayFontHeight);
    timeReadout.setFont(displayFont);
    timeReadout.setJustificationType(juce::Justification::centred);
    timeReadout.setColour(juce::Label::textColourId, juce::Colour::fromString("FF78ffb4"));
    addAndMakeVisible(timeReadout);

    addAndMakeVisible(dryLevelMeter);
    addAndMakeVisible(wetLevelMeter);

    // Added after the readout and lying exactly over it, so it takes the mouse there.
    msEditBox.setDisplayFont(displayFont);
    addAndMakeVisible(msEditBox);

    // Runs last because it dereferences the flavour buttons and may replace the dark background
    // set above.
    refresh();
}

FarstepEditorComponent::~FarstepEditorComponent() = default;

void FarstepEditorComponent::paint(juce::Graphics& g)
{
    // On whole device pixels, so that where a host places the editor at a fractional scale its
    // outermost pixel rows are the picture's and not half the window's own colour.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // For example, at 150 % with the panel 1 logical pixel from the window's left edge, its edges
    // lie at device pixels 1.5 and 1171.5. They snap to 2 and 1172, so the picture moves by a
    // third of a logical pixel and stays 780 wide.
    g.drawImage(background, DevicePixelGrid(*this, g).snapped(getLocalBounds()),
                juce::RectanglePlacement::centred);
}

void FarstepEditorComponent::resized()
{
    using namespace PanelLayout;
    // The boxes share their names with the member controls, which hide them inside this method
    // despite the using directive, so the PanelLayout prefix is required.
    place(delayTimeKnob, PanelLayout::delayTimeKnob);
    place(delayTimeMsKnob, PanelLayout::delayTimeMsKnob);
    place(modeSelector, PanelLayout::modeSelector);
    place(feedbackKnob, PanelLayout::feedbackKnob);
    place(pingPongToggle, PanelLayout::pingPongToggle);
    place(duckingKnob, PanelLayout::duckingKnob);
    place(dryOutKnob, PanelLayout::dryOutKnob);
    place(wetOutKnob, PanelLayout::wetOutKnob);
    // Dereferences buttons made in the constructor, so the editor must not be given a size before
    // that loop has run.
    for (int i = 0; i < numFlavourButtons; ++i)
        place(*flavourButtons[(size_t)i], flavourButton(i));
    place(timeReadout, PanelLayout::timeReadout);
    place(msEditBox, PanelLayout::msEditBox);
    place(dryLevelMeter, PanelLayout::dryLevelMeter);
    place(wetLevelMeter, PanelLayout::wetLevelMeter);
}

juce::String FarstepEditorComponent::readoutText() const
{
    auto& manager = processor.parameterManager;
    // A parameter without its own formatter falls back to the plain number.
    const auto textOf = [](const ParameterInfo& info, float value)
    { return info.valueToText ? info.valueToText(value) : juce::String(value); };

    if ((int)manager.getParameterValue(ParameterIds::delayFeel) == freeMode)
    {
        const auto text =
            textOf(processor.delayTimeMs, manager.getParameterValue(ParameterIds::delayTimeMs)) + " ms";
        // Compares the formatted text, not the value, so whatever the formatter rounds to 0.00
        // reads OFF. Changing its number of decimals would stop this match.
        return text == "0.00 ms" ? juce::String("OFF") : text;
    }

    auto text = textOf(processor.delayTime, manager.getParameterValue(ParameterIds::delayTime));
    const int mode = (int)manager.getParameterValue(ParameterIds::delayFeel);
    // A synced text of "1/4" would become "1/4." when dotted and "1/4T" when triplet.
    if (mode == dottedMode)
        text << ".";
    else if (mode == tripletMode)
        text << "T";
    return text;
}

void FarstepEditorComponent::refresh()
{
    auto& manager = processor.parameterManager;
    const bool free = (int)manager.getParameterValue(ParameterIds::delayFeel) == freeMode;
    delayTimeKnob.setVisible(!free);
    delayTimeMsKnob.setVisible(free);
    timeReadout.setText(readoutText(), juce::dontSendNotification);

    // "Light" (0) swaps in the light background and mode-button strips; the knobs pick the colour
    // of their value text themselves.
    const bool light = manager.getParameterValue(ParameterIds::backgroundTheme) == 0.0f;
    // Acts only on a change, so the full repaint does not happen on every timer call.
    if (light != showingLightTheme)
    {
        showingLightTheme = light;
        background = light ? EditorResources::image(HXRA_BG_Light_png, HXRA_BG_Light_pngSize)
                           : EditorResources::image(HXRA_BG_Dark_png, HXRA_BG_Dark_pngSize);
        modeSelector.setUseLightFilmstrips(light);
        repaint();
    }

    // The hidden time knob is refreshed as well, so it is up to date when the mode brings it back.
    delayTimeKnob.refresh();
    delayTimeMsKnob.refresh();
    for (int i = 0; i < SwitchSprite::numButtons; ++i)
        modeSelector.getButton(i).refresh();
    feedbackKnob.refresh();
    pingPongToggle.refresh();
    msEditBox.refresh();
    duckingKnob.refresh();
    dryOutKnob.refresh();
    wetOutKnob.refresh();
    dryLevelMeter.refresh();
    wetLevelMeter.refresh();
    for (auto& button : flavourButtons)
        button->refresh();
}
