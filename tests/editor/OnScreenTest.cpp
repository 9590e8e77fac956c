// The editor in a real window on an X server at 200 % and 150 %, with the scale coming from the
// desktop or from the host, checked through the pixels the server holds and through pointer events
// the server delivers. ctest runs this suite under xvfb-run.
#include "EditorStrips.h"
#include "OnScreenSupport.h"

#include "editor/PanelLayout.h"
#include "editor/TemplateEffectAudioProcessorEditor.h"

#include <optional>

namespace
{
juce::Rectangle<int> scaled(juce::Rectangle<int> area, int scale)
{
    return {area.getX() * scale, area.getY() * scale, area.getWidth() * scale, area.getHeight() * scale};
}

// The frame area of a knob: the square below its value strip.
juce::Rectangle<int> knobFrame(const juce::Component& knob, int knobTop)
{
    return knob.getBounds().withTrimmedTop(knobTop);
}

// Gives the editor's artwork flat colours, so that each device pixel tells where it came from: even
// frames red, odd frames blue, the backgrounds green. The images are the ones the image cache hands
// the editor (drawing into a cached image changes it for every user); the cache lets go of them once
// the editor that used them is gone, and the next editor decodes the real artwork again.
class FlatColourArtwork
{
public:
    static inline const juce::Colour evenFrame{0xffff0000}, oddFrame{0xff0000ff}, background{0xff00ff00};

    FlatColourArtwork()
    {
        for (const auto& strip : EditorStrips::all)
        {
            auto image = strip.image();
            juce::Graphics g(image);
            for (int f = 0; f < strip.frames; ++f)
            {
                g.setColour(strip.frames == 1 ? background : f % 2 == 0 ? evenFrame : oddFrame);
                g.fillRect(strip.frame(f));
            }
            painted.push_back(image);
        }
    }

    ~FlatColourArtwork()
    {
        painted.clear();
        juce::ImageCache::releaseUnusedImages();
    }

private:
    std::vector<juce::Image> painted;
};

class EditorOnScreen : public EditorTest, public ::testing::WithParamInterface<ScaleSource>
{
protected:
    void SetUp() override
    {
        if (!screen.isOpen())
            GTEST_SKIP() << "needs an X display: ctest runs this suite under xvfb-run";
        // Start from the real artwork, whatever an earlier test left in the image cache.
        juce::ImageCache::releaseUnusedImages();
    }

    void TearDown() override
    {
        pointer.reset();
        window.reset();
        editor.reset();
        dispatchPendingMessages();
        artwork.reset();
        juce::ImageCache::releaseUnusedImages();
    }

    void open(float scale, juce::Point<int> editorPosition = {})
    {
        pointer.reset();
        window.reset();
        editor.reset(processor.createEditor());
        window = std::make_unique<HostWindow>(*editor, GetParam(), scale, editorPosition);
        pointer.emplace(*window);
        ASSERT_TRUE(pumpMessagesUntil([this] { return screen.isViewable(*window); }));
        // The pointer starts outside the window, so that its first move into it is a motion the
        // window hears of, wherever an earlier test left it.
        screen.movePointer(*window, {-20, -20});
    }

    FarstepEditorComponent& panel()
    {
        return dynamic_cast<TemplateEffectAudioProcessorEditor&>(*editor).getPanel();
    }

    // The pointer through the server, each step done once the window has received it. A move must
    // go somewhere new: the server reports no motion to where the pointer already is.
    void movePointer(juce::Point<int> devicePosition)
    {
        const int before = pointer->moves;
        screen.movePointer(*window, devicePosition);
        ASSERT_TRUE(pumpMessagesUntil([&] { return pointer->moves > before; }))
            << "the pointer's move to " << devicePosition.toString() << " did not reach the window";
    }
    void pressButton()
    {
        const int before = pointer->downs;
        screen.pressButton();
        ASSERT_TRUE(pumpMessagesUntil([&] { return pointer->downs > before; })) << "no press reached the window";
    }
    void releaseButton()
    {
        const int before = pointer->ups;
        screen.releaseButton();
        ASSERT_TRUE(pumpMessagesUntil([&] { return pointer->ups > before; })) << "no release reached the window";
    }

    // A click (press and release) at a device position in the window.
    void clickAt(juce::Point<int> devicePosition)
    {
        movePointer(devicePosition);
        pressButton();
        releaseButton();
        dispatchPendingMessages();
    }

    XScreen screen;
    std::optional<FlatColourArtwork> artwork;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
    std::optional<PointerEvents> pointer;
};

// A control as it shows at 200 %: its frame area in the editor's logical pixels, its strip and the
// frame the test's settings select.
struct ShownFrame
{
    const char* control;
    juce::Rectangle<int> area;
    const StripCase& strip;
    int frame;
};

// The background's pixels under `deviceArea` with the strip's frame laid over them one to one.
juce::Image backgroundWithFrame(const ShownFrame& shown, juce::Rectangle<int> deviceArea)
{
    auto expected = EditorStrips::bgDark.image()
                        .getClippedImage(deviceArea)
                        .createCopy()
                        .convertedToFormat(juce::Image::ARGB);
    {
        juce::Graphics g(expected);
        g.drawImageAt(shown.strip.image().getClippedImage(shown.strip.frame(shown.frame)), 0, 0);
    }
    return expected.convertedToFormat(juce::Image::RGB);
}
} // namespace

TEST_P(EditorOnScreen, At200PercentEachImagePixelIsOneDevicePixel)
{
    set(ParameterIds::delayFeedback, 100.0f); // last knob frame
    set(ParameterIds::delayDryOut, 0.0f);     // first knob frame
    set(ParameterIds::delayPingPong, 1.0f);
    set(ParameterIds::delayFlavor, 2.0f);
    set(ParameterIds::delayFeel, 3.0f);
    open(2.0f);

    EXPECT_EQ(screen.deviceBounds(*window).getWidth(), 1560);
    EXPECT_EQ(screen.deviceBounds(*window).getHeight(), 480);
    // The editor itself keeps its size and layout in logical pixels.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 780, 240));
    EXPECT_EQ(panel().getFeedbackKnob().getBounds(), juce::Rectangle<int>(433, 81, 100, 107));

    auto& p = panel();
    const ShownFrame shown[] = {
        {"feedback knob", knobFrame(p.getFeedbackKnob(), PanelLayout::largeKnobTop), EditorStrips::knobLarge,
         127},
        {"dry output knob", knobFrame(p.getDryOutKnob(), PanelLayout::smallKnobTop), EditorStrips::knobSmall,
         0},
        {"ping-pong switch", p.getPingPongToggle().getBounds(), EditorStrips::lever, 0},
        {"flavour button 2 (selected)", p.getFlavourButton(1).getBounds(), EditorStrips::lever, 0},
        {"flavour button 4", p.getFlavourButton(3).getBounds(), EditorStrips::lever, 1},
        {"dry meter", p.getDryLevelMeter().getBounds(), EditorStrips::meter, 0},
    };
    const auto shot = screen.settledCapture(*window);
    ASSERT_EQ(shot.getBounds(), juce::Rectangle<int>(0, 0, 1560, 480));
    for (const auto& s : shown)
    {
        const auto device = scaled(s.area, 2);
        EXPECT_TRUE(samePixels(shot.getClippedImage(device), backgroundWithFrame(s, device))) << s.control;
    }

    // The mode buttons are opaque: the selected "Free" button is its strip's last frame as it stands.
    const auto& freeButton = p.getModeSelector().getButton(3);
    const auto& freeDark = EditorStrips::freeDark;
    EXPECT_TRUE(samePixels(
        shot.getClippedImage(scaled(freeButton.getBounds() + p.getModeSelector().getPosition(), 2)),
        freeDark.image().getClippedImage(freeDark.frame(2)).convertedToFormat(juce::Image::RGB)));

    // And the panel's own printing (here the name plate) is the background picture as it stands.
    const juce::Rectangle<int> namePlate(1100, 60, 400, 120);
    EXPECT_TRUE(samePixels(
        shot.getClippedImage(namePlate),
        EditorStrips::bgDark.image().getClippedImage(namePlate).convertedToFormat(juce::Image::RGB)));
}

TEST_P(EditorOnScreen, At200PercentDragsAndClicksCountLogicalPixels)
{
    set(ParameterIds::delayFeedback, 25.0f);
    set(ParameterIds::delayFlavor, 1.0f);
    open(2.0f);
    auto& p = panel();

    // 250 device pixels up are 125 logical pixels: half the knob's travel.
    const auto knobCentre = p.getFeedbackKnob().getBounds().getCentre() * 2;
    movePointer(knobCentre);
    pressButton();
    movePointer(knobCentre.translated(0, -250));
    releaseButton();
    EXPECT_TRUE(pumpMessagesUntil([this] { return value(ParameterIds::delayFeedback) > 25.0f; }));
    EXPECT_FLOAT_EQ(manager.getParameterNormalised(ParameterIds::delayFeedback), 0.75f);

    // The device pixel just left of a flavour button lies half a logical pixel outside it: the click
    // there has been delivered, and has changed nothing.
    const auto dub = p.getFlavourButton(3).getBounds();
    clickAt({dub.getX() * 2 - 1, dub.getCentreY() * 2});
    EXPECT_EQ(value(ParameterIds::delayFlavor), 1.0f);
    clickAt({dub.getX() * 2, dub.getCentreY() * 2});
    EXPECT_TRUE(pumpMessagesUntil([this] { return value(ParameterIds::delayFlavor) == 4.0f; }));
}

namespace
{
// Equal within 4 of 255 per channel: JUCE's rasteriser covers the last column and row of a scaled
// image 255/256 of the way, which leaves a trace of what lies beneath no eye can see; a gap shows a
// quarter or half of it, and a neighbouring frame all of its own colour.
bool sameColour(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 4 && std::abs(a.getGreen() - b.getGreen()) <= 4 &&
           std::abs(a.getBlue() - b.getBlue()) <= 4;
}

// A frame area and the flat colour its frame has under FlatColourArtwork.
struct FlatRegion
{
    const char* control;
    juce::Rectangle<int> area;
    juce::Colour colour;
};

// What a 150 % capture shows of one frame area, device pixel by device pixel: pixels wholly inside
// the area show the frame's colour and nothing else (a column of the neighbouring frame, or of the
// background, would be an off-by-one or a gap); pixels the area's edge runs through show the frame's
// colour, the background's or a mix of the two, never another frame's; and the pixels just beyond
// show the background alone (a frame drawn a pixel too large would show there).
void expectCleanEdges(const juce::Image& shot, const FlatRegion& region, float scale)
{
    const auto device = region.area.toFloat() * scale;
    const auto whollyInside = juce::Rectangle<int>::leftTopRightBottom(
        (int)std::ceil(device.getX()), (int)std::ceil(device.getY()), (int)std::floor(device.getRight()),
        (int)std::floor(device.getBottom()));
    const auto touched = device.getSmallestIntegerContainer();
    const auto background = FlatColourArtwork::background;
    const bool redFrame = region.colour.getRed() != 0;

    int wrongInside = 0, foreignAtEdge = 0, spilledBeyond = 0;
    for (int y = touched.getY() - 1; y <= touched.getBottom(); ++y)
        for (int x = touched.getX() - 1; x <= touched.getRight(); ++x)
        {
            const auto pixel = shot.getPixelAt(x, y);
            if (whollyInside.contains(x, y))
                wrongInside += !sameColour(pixel, region.colour);
            else if (touched.contains(x, y))
                foreignAtEdge += (redFrame ? pixel.getBlue() : pixel.getRed()) > 4;
            else
                spilledBeyond += !sameColour(pixel, background);
        }
    EXPECT_EQ(wrongInside, 0) << region.control << ": pixels inside not of the frame";
    EXPECT_EQ(foreignAtEdge, 0) << region.control << ": edge pixels with another frame's colour";
    EXPECT_EQ(spilledBeyond, 0) << region.control << ": frame pixels beyond the area";
}
} // namespace

TEST_P(EditorOnScreen, At150PercentFramesMeetWithoutGapOrOffByOne)
{
    artwork.emplace();
    set(ParameterIds::delayTime, 6.0f); // both large knobs on their last frame (odd)
    set(ParameterIds::delayFeedback, 100.0f);
    set(ParameterIds::delayDucking, 0.0f);  // first frame (even)
    set(ParameterIds::delayDryOut, 200.0f); // last frame
    set(ParameterIds::delayWetOut, 100.0f); // frame 64
    set(ParameterIds::delayPingPong, 1.0f); // top frame
    set(ParameterIds::delayFlavor, 1.0f);   // first button on its top frame, the others on their bottom one
    set(ParameterIds::delayFeel, 1.0f);     // every mode button on an even frame
    open(1.5f);

    EXPECT_EQ(screen.deviceBounds(*window).getWidth(), 1170);
    EXPECT_EQ(screen.deviceBounds(*window).getHeight(), 360);
    auto shot = screen.settledCapture(*window);
    ASSERT_EQ(shot.getBounds(), juce::Rectangle<int>(0, 0, 1170, 360));

    // The background reaches every edge of the window.
    const auto isBackground = [&shot](int x, int y)
    { return sameColour(shot.getPixelAt(x, y), FlatColourArtwork::background); };
    int unpaintedEdgePixels = 0;
    for (int x = 0; x < 1170; ++x)
        unpaintedEdgePixels += !isBackground(x, 0) + !isBackground(x, 359);
    for (int y = 0; y < 360; ++y)
        unpaintedEdgePixels += !isBackground(0, y) + !isBackground(1169, y);
    EXPECT_EQ(unpaintedEdgePixels, 0);

    // Where the editor sits in its window moves every edge to another place between device pixels:
    // at the window's corner, and below an odd-sized bar as in the Standalone app.
    for (const juce::Point<int> editorPosition : {juce::Point<int>(), juce::Point<int>(1, 27)})
    {
        SCOPED_TRACE("editor at " + editorPosition.toString().toStdString());
        if (!editorPosition.isOrigin())
        {
            open(1.5f, editorPosition);
            shot = screen.settledCapture(*window);
        }
        auto& p = panel();
        const auto red = FlatColourArtwork::evenFrame, blue = FlatColourArtwork::oddFrame;
        std::vector<FlatRegion> regions = {
            {"time knob", knobFrame(p.getDelayTimeKnob(), PanelLayout::largeKnobTop), blue},
            {"feedback knob", knobFrame(p.getFeedbackKnob(), PanelLayout::largeKnobTop), blue},
            {"ducking knob", knobFrame(p.getDuckingKnob(), PanelLayout::smallKnobTop), red},
            {"dry output knob", knobFrame(p.getDryOutKnob(), PanelLayout::smallKnobTop), blue},
            {"wet output knob", knobFrame(p.getWetOutKnob(), PanelLayout::smallKnobTop), red},
            {"ping-pong switch", p.getPingPongToggle().getBounds(), red},
            {"dry meter", p.getDryLevelMeter().getBounds(), red},
            {"wet meter", p.getWetLevelMeter().getBounds(), red},
            // The four mode buttons touch along edges between device pixels; together they must
            // read as one block.
            {"mode buttons", p.getModeSelector().getBounds(), red},
        };
        for (int i = 0; i < FarstepEditorComponent::numFlavourButtons; ++i)
            regions.push_back({"flavour button", p.getFlavourButton(i).getBounds(), i == 0 ? red : blue});

        for (auto region : regions)
        {
            region.area += editorPosition;
            expectCleanEdges(shot, region, 1.5f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ScaleFrom, EditorOnScreen,
                         ::testing::Values(ScaleSource::desktop, ScaleSource::host),
                         [](const auto& info) { return std::string(scaleSourceName(info.param)); });
