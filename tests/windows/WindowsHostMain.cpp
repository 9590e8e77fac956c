// The Windows host's entry point. With no arguments it runs every test and ends with one line,
// "N passed, N failed". With --show-editor <ready-file> <release-file> it opens the VST3 editor in a
// window, writes where on the screen the editor is ("left top width height", in screen pixels) to
// the ready file once the window is shown, and closes when the release file appears (or after five
// minutes), so that a screenshot can be taken from outside Wine.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "WindowsEditorWindow.h"

#include <cstdio>

namespace
{
class PassFailCounter : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (info.result()->Passed())
            ++passed;
        else if (info.result()->Failed())
            ++failed;
    }

    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        std::printf("%d passed, %d failed\n", passed, failed);
        std::fflush(stdout);
    }

private:
    int passed = 0;
    int failed = 0;
};

int showEditorUntilReleased(const juce::File& readyFile, const juce::File& releaseFile)
{
    velmor::windowstest::EditorWindow window;
    if (!window.open())
    {
        std::fprintf(stderr, "the VST3 editor could not be opened\n");
        return 1;
    }
    // Whether the first paint has reached the screen is for the one taking the picture to see.
    const auto shown = juce::Desktop::getInstance().getDisplays().logicalToPhysical(
        window.editor()->getScreenBounds());
    readyFile.replaceWithText(juce::String(shown.getX()) + " " + juce::String(shown.getY()) + " " +
                              juce::String(shown.getWidth()) + " " + juce::String(shown.getHeight()) + "\n");
    const auto deadline = juce::Time::getMillisecondCounter() + 300000;
    while (!releaseFile.exists() && juce::Time::getMillisecondCounter() < deadline)
        window.pump(100);
    return releaseFile.exists() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 4 && juce::String(argv[1]) == "--show-editor")
        return showEditorUntilReleased(juce::File(argv[2]), juce::File(argv[3]));

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PassFailCounter());
    return RUN_ALL_TESTS();
}
