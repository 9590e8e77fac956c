#include "EditorTestSupport.h"

#include "editor/EditorResources.h"
#include "editor/TemplateEffectAudioProcessorEditor.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Counts live heap blocks for the whole test program, so a test can see whether opening and
// closing the editor leaves anything behind.
namespace
{
std::atomic<long> liveAllocations{0};
}

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size == 0 ? 1 : size))
    {
        liveAllocations.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    if (p != nullptr)
    {
        liveAllocations.fetch_sub(1, std::memory_order_relaxed);
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace
{
void openAndClose(TemplateEffectAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto& panel = dynamic_cast<TemplateEffectAudioProcessorEditor&>(*editor).getPanel();
    panel.refresh();
    panel.getFeedbackKnob().mouseEnter(mouseEventAt(panel.getFeedbackKnob(), {50.0f, 50.0f}));
    (void)panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    editor.reset();
    // Messages posted while the editor lived are freed when the loop delivers them.
    dispatchPendingMessages();
}
} // namespace

TEST_F(EditorTest, OpeningAndClosingTheEditorLeavesNothingBehind)
{
    // The first openings fill the image cache, the typeface cache and the framework's singletons.
    for (int i = 0; i < 3; ++i)
        openAndClose(processor);
    const long before = liveAllocations.load();
    constexpr int cycles = 25;
    for (int i = 0; i < cycles; ++i)
        openAndClose(processor);
    // Anything an editor left behind would show up once per cycle.
    EXPECT_LT(liveAllocations.load() - before, cycles);
}

TEST_F(EditorTest, ReopeningDecodesNoImageAgain)
{
    using namespace BinaryData;
    const auto knob = EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize);
    openAndClose(processor);
    openAndClose(processor);
    EXPECT_EQ(EditorResources::image(HXRA_Knob_L_png, HXRA_Knob_L_pngSize).getPixelData(),
              knob.getPixelData());
}

// The Standalone app's window names the version; a host's window is left as the host named it.
TEST(EditorWindowTitle, ShowsTheVersionInTheStandaloneAppOnly)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    for (const auto& [wrapper, expected] :
         {std::pair<Wrapper, juce::String>{juce::AudioProcessor::wrapperType_Standalone,
                                           juce::String("Velmor ") + VELMOR_EXPECTED_VERSION},
          std::pair<Wrapper, juce::String>{juce::AudioProcessor::wrapperType_VST3, "host window"}})
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
        TemplateEffectAudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        juce::DocumentWindow window("host window", juce::Colours::black, 0, false);
        window.setContentOwned(processor.createEditor(), true);
        EXPECT_EQ(window.getName(), expected);
        window.clearContentComponent();
        dispatchPendingMessages();
    }
}
