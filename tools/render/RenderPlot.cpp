/*
 * Turns binned signals into pictures: waveform lanes and a peak-level curve, painted into an image
 * in memory and saved as PNG. drawRender and drawLanes first measure the longest signal and hand
 * that length to the lane painters, so that one x position means the same moment in every lane.
 * makeCanvas sets the size, background and title, and a lane rectangle then moves down the image
 * as lanes are painted. Within a lane the panel is filled first, then grid, signal and title,
 * because later paint covers earlier.
 */
#include "tools/render/RenderPlot.h"

#include <cmath>

namespace
{
const juce::Colour background{0xff16191d};
const juce::Colour panel{0xff1f2328};
const juce::Colour grid{0xff30363d};
const juce::Colour label{0xffaab2bb};
const juce::Colour inputColour{0xff8b949e};
const juce::Colour outputColour{0xff3fb6a8};
const juce::Colour levelColour{0xffe3a73f};

constexpr int width = 1200;
constexpr int margin = 56;
// Bottom of the level lane. Dividing a level by it gives the distance from the top as a fraction:
// -45 dB / -90 dB = 0.5, halfway down.
constexpr float floorDb = -90.0f;

juce::Font labelFont(float height)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}

double longestSeconds(const std::vector<const SignalOverview*>& signals, double sampleRate)
{
    // Starts at 1, not 0, so that empty signals still give a time span above zero; the grid and
    // its labels divide by it.
    juce::int64 frames = 1;
    for (auto* s : signals)
        frames = std::max(frames, s->getNumFrames());
    return double(frames) / sampleRate;
}

// Vertical lines every second (or every half second for short renders) and/or their times below.
void drawTimeGrid(juce::Graphics& g, juce::Rectangle<int> area, double seconds, bool withLines,
                  bool withLabels)
{
    const double step = seconds > 20 ? 5.0 : (seconds > 4 ? 1.0 : 0.5);
    g.setFont(labelFont(12.0f));
    // The small allowance keeps the line at the very end when the length comes out a hair below a
    // whole step.
    for (double t = 0; t <= seconds + 1e-9; t += step)
    {
        const int x = area.getX() + int(std::round(t / seconds * area.getWidth()));
        if (withLines)
        {
            g.setColour(grid);
            g.drawVerticalLine(x, float(area.getY()), float(area.getBottom()));
        }
        if (withLabels)
        {
            g.setColour(label);
            g.drawText(juce::String(t, t == std::floor(t) ? 0 : 1) + " s", x - 30, area.getBottom() + 2, 60,
                       14, juce::Justification::centred);
        }
    }
}

void drawWaveform(juce::Graphics& g, juce::Rectangle<int> area, const SignalOverview& signal,
                  double sampleRate, double seconds, juce::Colour colour)
{
    g.setColour(panel);
    g.fillRect(area);
    drawTimeGrid(g, area, seconds, true, false);
    g.setColour(grid);
    g.drawHorizontalLine(area.getCentreY(), float(area.getX()), float(area.getRight()));

    const double framesPerPixel = seconds * sampleRate / area.getWidth();
    const float halfHeight = area.getHeight() * 0.5f;
    g.setColour(colour);
    for (int px = 0; px < area.getWidth(); ++px)
    {
        // Bins under this pixel, from first up to but not including last. The + 1 gives a pixel
        // narrower than a bin one bin to show: at 100 frames per pixel and 256 per bin, pixel 3
        // covers frames 300 to 400, so first is 1 and last is 2.
        const int first = int(px * framesPerPixel / signal.getFramesPerBin());
        const int last =
            std::min(signal.getNumBins(), int((px + 1) * framesPerPixel / signal.getFramesPerBin()) + 1);
        // Past the end of a signal shorter than the shared time span there are no bins, and the
        // panel stays blank.
        if (first >= last)
            continue;
        // Starting both at zero ties the bar to the centre line, even where the signal lies wholly
        // on one side of it.
        float low = 0.0f, high = 0.0f;
        for (int b = first; b < last; ++b)
        {
            low = std::min(low, signal.getMin(b));
            high = std::max(high, signal.getMax(b));
        }
        low = juce::jlimit(-1.0f, 1.0f, low);
        high = juce::jlimit(-1.0f, 1.0f, high);
        const float top = area.getCentreY() - high * halfHeight;
        const float bottom = area.getCentreY() - low * halfHeight;
        // At least one pixel tall, so silence shows as a thin line.
        g.drawVerticalLine(area.getX() + px, top, std::max(bottom, top + 1.0f));
    }
}

void drawLevel(juce::Graphics& g, juce::Rectangle<int> area, const SignalOverview& signal, double sampleRate,
               double seconds)
{
    g.setColour(panel);
    g.fillRect(area);
    drawTimeGrid(g, area, seconds, true, true);
    g.setFont(labelFont(12.0f));
    for (float db = 0.0f; db >= floorDb; db -= 30.0f)
    {
        // In a lane 150 pixels high, -30 dB lands at 1/3 of the height, 50 pixels below the top.
        const int y = area.getY() + int(std::round(db / floorDb * area.getHeight()));
        g.setColour(grid);
        g.drawHorizontalLine(y, float(area.getX()), float(area.getRight()));
        g.setColour(label);
        g.drawText(juce::String(int(db)) + " dB", area.getX() - margin, y - 7, margin - 6, 14,
                   juce::Justification::centredRight);
    }

    const double framesPerPixel = seconds * sampleRate / area.getWidth();
    juce::Path curve;
    bool started = false;
    for (int px = 0; px < area.getWidth(); ++px)
    {
        const int first = int(px * framesPerPixel / signal.getFramesPerBin());
        const int last =
            std::min(signal.getNumBins(), int((px + 1) * framesPerPixel / signal.getFramesPerBin()) + 1);
        // first never decreases with px, so once the bins run out no later pixel has any, and the
        // curve ends here.
        if (first >= last)
            break;
        float peak = 0.0f;
        for (int b = first; b < last; ++b)
            peak = std::max(peak, signal.getPeak(b));
        // A peak of zero has no finite level and comes out as floorDb; peaks above full scale are
        // held at the top edge.
        const float db = juce::jlimit(floorDb, 0.0f, juce::Decibels::gainToDecibels(peak, floorDb));
        const float y = area.getY() + db / floorDb * area.getHeight();
        // The first point has to open the sub-path, or the curve would begin with a line from the
        // image's corner.
        if (!started)
            curve.startNewSubPath(float(area.getX() + px), y);
        else
            curve.lineTo(float(area.getX() + px), y);
        started = true;
    }
    g.setColour(levelColour);
    g.strokePath(curve, juce::PathStrokeType(1.5f));
}

void drawLaneTitle(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour(label);
    g.setFont(labelFont(13.0f));
    g.drawText(text, area.getX() + 6, area.getY() + 4, area.getWidth() - 12, 16,
               juce::Justification::topRight);
}

juce::Image makeCanvas(int height, const juce::String& title)
{
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);
    g.setColour(juce::Colours::white);
    g.setFont(labelFont(18.0f));
    g.drawText(title, margin, 10, width - 2 * margin, 24, juce::Justification::centredLeft);
    return image;
}
} // namespace

namespace RenderPlot
{
juce::Image drawRender(const SignalOverview& input, const SignalOverview& output, double sampleRate,
                       const juce::String& title)
{
    const int laneHeight = 150, gap = 14, top = 44;
    // Three lanes with two gaps between them: 44 + 450 + 28 + 30 = 552 pixels. The last 30 hold
    // the time labels below the bottom lane.
    auto image = makeCanvas(top + 3 * laneHeight + 2 * gap + 30, title);
    juce::Graphics g(image);
    const double seconds = longestSeconds({&input, &output}, sampleRate);

    juce::Rectangle<int> lane(margin, top, width - 2 * margin, laneHeight);
    drawWaveform(g, lane, input, sampleRate, seconds, inputColour);
    drawLaneTitle(g, lane, "input");
    lane.translate(0, laneHeight + gap);
    drawWaveform(g, lane, output, sampleRate, seconds, outputColour);
    drawLaneTitle(g, lane, "output");
    lane.translate(0, laneHeight + gap);
    drawLevel(g, lane, output, sampleRate, seconds);
    drawLaneTitle(g, lane, "output peak level");
    return image;
}

juce::Image drawLanes(const std::vector<std::pair<juce::String, const SignalOverview*>>& lanes,
                      double sampleRate, const juce::String& title)
{
    const int laneHeight = 110, gap = 10, top = 44;
    const int count = int(lanes.size());
    auto image = makeCanvas(top + count * (laneHeight + gap) + 24, title);
    juce::Graphics g(image);

    // The pointers must not be null: both the length measurement and the lane drawing dereference
    // them.
    std::vector<const SignalOverview*> signals;
    for (const auto& lane : lanes)
        signals.push_back(lane.second);
    const double seconds = longestSeconds(signals, sampleRate);

    juce::Rectangle<int> area(margin, top, width - 2 * margin, laneHeight);
    for (int i = 0; i < count; ++i)
    {
        drawWaveform(g, area, *lanes[size_t(i)].second, sampleRate, seconds,
                     i == 0 ? inputColour : outputColour);
        drawLaneTitle(g, area, lanes[size_t(i)].first);
        // Times are written once, under the bottom lane, since the lanes share one axis.
        if (i == count - 1)
            drawTimeGrid(g, area, seconds, false, true);
        area.translate(0, laneHeight + gap);
    }
    return image;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream data;
    // Encoding into memory first means that a failed encode touches no file.
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, data))
        return false;
    juce::TemporaryFile temp(file, juce::TemporaryFile::useHiddenFile);
    return temp.getFile().replaceWithData(data.getData(), data.getDataSize()) &&
           temp.overwriteTargetFileWithTemporary();
}
} // namespace RenderPlot
