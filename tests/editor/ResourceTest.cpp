/*
 * Checks that the embedded images and fonts decode and contain the drawings and glyphs the editor
 * relies on. A parameterised test runs once for each entry of EditorStrips::all and compares the
 * decoded image with the size, alpha and frame layout listed there. Further tests compare
 * neighbouring frames of the knob and meter strips, confirm that the image cache shares its
 * result, and look up the fonts' names and glyph outlines.
 */
#include "EditorStrips.h"

#include <gtest/gtest.h>

namespace
{
using namespace BinaryData;

class StripTest : public ::testing::TestWithParam<StripCase>
{
};

// A frame that is fully transparent or a single flat colour would be a missing drawing.
bool frameHasContent(const juce::Image& image, juce::Rectangle<int> frame)
{
    // The frame's top left pixel is the reference, and a single sampled pixel that differs from it
    // proves there is a drawing. Stepping by two in both directions reads about a quarter of the
    // pixels, which keeps long strips quick to scan.
    const auto first = image.getPixelAt(frame.getX(), frame.getY());
    for (int y = frame.getY(); y < frame.getBottom(); y += 2)
        for (int x = frame.getX(); x < frame.getRight(); x += 2)
            if (image.getPixelAt(x, y) != first)
                return true;
    return false;
}
} // namespace

TEST_P(StripTest, DecodesToItsSizeAndEveryFrameIsWholeAndDrawn)
{
    const auto& c = GetParam();
    const auto image = EditorResources::image(c.data, c.size);
    // Stops here on a failed decode, since the frame checks below would have no pixels to read.
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), c.width);
    EXPECT_EQ(image.getHeight(), c.height);
    EXPECT_EQ(image.hasAlphaChannel(), c.hasAlpha);

    // A frame narrower than the image means the frames lie side by side; otherwise they are
    // stacked from top to bottom. A strip with one full-width frame counts as stacked and gives
    // height / frameHeight = 1.
    const bool horizontal = c.frameWidth < c.width;
    const int extent = horizontal ? c.width : c.height;
    const int step = horizontal ? c.frameWidth : c.frameHeight;
    // Checked apart from the frame count because the integer division below drops a remainder: 205
    // / 100 would still give 2 frames.
    EXPECT_EQ(extent % step, 0) << "partial frame left over";
    EXPECT_EQ(extent / step, c.frames);
    for (int f = 0; f < c.frames; ++f)
    {
        const juce::Rectangle<int> frame(horizontal ? f * step : 0, horizontal ? 0 : f * step, c.frameWidth,
                                         c.frameHeight);
        // Catches a listed frame size that is too large across the strip, which the checks along
        // its length cannot see.
        EXPECT_TRUE(image.getBounds().contains(frame));
        EXPECT_TRUE(frameHasContent(image, frame)) << c.name << " frame " << f;
    }
}

// The strip's name becomes part of the test name, so it must be unique and use only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Resources, StripTest, ::testing::ValuesIn(EditorStrips::all),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resources, SuccessiveFramesDiffer)
{
    // Each knob frame shows a new pointer position and each meter frame one more segment.
    for (const auto& c : {EditorStrips::knobLarge, EditorStrips::knobSmall, EditorStrips::meter})
    {
        const auto image = EditorResources::image(c.data, c.size);
        for (int f = 1; f < c.frames; ++f)
        {
            // Frames are cut by x offset alone, so a strip added to this list must have its frames
            // side by side.
            const auto a = image.getClippedImage({(f - 1) * c.frameWidth, 0, c.frameWidth, c.frameHeight});
            const auto b = image.getClippedImage({f * c.frameWidth, 0, c.frameWidth, c.frameHeight});
            bool differ = false;
            // Both loops stop once a difference is found. Without that condition the next equal
            // pixel would set differ back to false.
            for (int y = 0; y < c.frameHeight && !differ; ++y)
                for (int x = 0; x < c.frameWidth && !differ; ++x)
                    differ = a.getPixelAt(x, y) != b.getPixelAt(x, y);
            EXPECT_TRUE(differ) << c.name << " frames " << f - 1 << " and " << f;
        }
    }
}

TEST(Resources, ImageCacheReturnsTheSameDecodedImage)
{
    const auto a = EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize);
    const auto b = EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize);
    // Two failed decodes would both have null pixel data and compare equal below, so validity is
    // checked first.
    ASSERT_TRUE(a.isValid());
    // Compares pointers, not pixels: both images must share one block of pixel data, so the second
    // call did not decode again.
    EXPECT_EQ(a.getPixelData(), b.getPixelData());
}

TEST(Resources, FontsLoadAsTheirFamilies)
{
    const auto readout = EditorResources::typeface(digital7_italic_ttf, digital7_italic_ttfSize);
    const auto knobText = EditorResources::typeface(FuturaMedium_ttf, FuturaMedium_ttfSize);
    ASSERT_NE(readout, nullptr);
    ASSERT_NE(knobText, nullptr);
    // The family names come from the font data and differ from the resource names, so code that
    // looks fonts up by name must use these.
    EXPECT_TRUE(readout->getName().startsWith("DSEG")) << readout->getName();
    EXPECT_EQ(readout->getStyle(), "Italic");
    EXPECT_EQ(knobText->getName(), "Roboto");
    EXPECT_EQ(knobText->getStyle(), "Medium");

    // The readout shows note values, so the segment font must carry the slash and the letters used.
    juce::Font font(readout);
    font.setHeight(14.0f);
    for (auto c : juce::String("/0123456789TmsOF"))
    {
        // Each character is laid out alone, because in a longer line the outlines of the others
        // would hide an empty one.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, juce::String::charToString(c), 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath(path);
        EXPECT_FALSE(path.isEmpty()) << "no glyph for " << juce::String::charToString(c);
    }
}
