/*
 * Checks the path of a parameter change from the manager's setters to the engine. A setter updates
 * the parameter and leaves it pending; dispatchPendingChanges then hands each pending parameter to
 * the processor once, and RecordingProcessor notes the identifiers in handled. A new processor
 * starts with its whole table pending, so tests that look at later changes dispatch once and clear
 * the record first. The last two tests look at the setters themselves: ranges, unknown identifiers
 * and what a listener hears.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ParameterManager, FirstDispatchPushesEveryParameterInTableOrder)
{
    RecordingProcessor processor;
    processor.getParameterManager().dispatchPendingChanges();

    // No setter has run, so these ten calls come from the initial pending state, which is how the
    // defaults reach the engine. The size is asserted because the loop indexes the record.
    ASSERT_EQ(processor.handled.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(processor.handled[size_t(i)], ParameterIds::all[i]);

    processor.handled.clear();
    processor.getParameterManager().dispatchPendingChanges();
    EXPECT_TRUE(processor.handled.empty());
}

TEST(ParameterManager, RepeatedChangesCollapseIntoOneCallWithTheLatestValue)
{
    RecordingProcessor processor;
    auto& manager = processor.getParameterManager();
    // Takes the ten initial calls out of the way; otherwise they would be counted with the changes
    // made below.
    manager.dispatchPendingChanges();
    processor.handled.clear();

    manager.setParameterValue("delayFeedbackId", 10);
    manager.setParameterValue("delayDuckingId", 30);
    manager.setParameterValue("delayFeedbackId", 20);
    manager.setParameterValue("delayFeedbackId", 70);
    manager.dispatchPendingChanges();

    ASSERT_EQ(processor.handled.size(), 2u);
    EXPECT_EQ(processor.handled[0], "delayFeedbackId");
    EXPECT_EQ(processor.handled[1], "delayDuckingId");
    // Feedback is scaled by 0.995 in float and only then widened, so 70 becomes about 69.65. The
    // expected value repeats the float product, since the double 69.65 differs by more than the
    // comparison tolerates.
    EXPECT_DOUBLE_EQ(processor.getEngine().getFeedbackPercent(), double(70.0f * 0.995f));
    EXPECT_DOUBLE_EQ(processor.getEngine().getDuckingPercent(), 30.0);
}

// The editor's thread changes parameters while the audio thread dispatches, neither waiting for the
// other: nothing is lost, and once both are done one more dispatch leaves the engine with the last
// value set.
TEST(ParameterManager, ChangesFromAnotherThreadDuringDispatchesAreNotLost)
{
    RecordingProcessor processor;
    auto& manager = processor.getParameterManager();
    manager.dispatchPendingChanges();

    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            for (int i = 1; i <= 2000; ++i)
                manager.setParameterValue("delayWetOutId", float(i % 200));
            manager.setParameterValue("delayWetOutId", 50.0f);
            // Set after the final value, so the dispatch loop cannot end while changes are still
            // to come.
            done = true;
        });
    while (!done)
        manager.dispatchPendingChanges();
    editor.join();
    // The loop may see done right after a dispatch that missed the final value, so that value can
    // still be pending here. The gain for 50 % is 0.5 squared, 0.25.
    manager.dispatchPendingChanges();
    EXPECT_DOUBLE_EQ(processor.getEngine().getWetGain(), 0.25);

    processor.handled.clear();
    manager.dispatchPendingChanges();
    EXPECT_TRUE(processor.handled.empty()) << "nothing stays pending";
}

TEST(ParameterManager, SettersGoThroughTheRangeAndIgnoreUnknownIdentifiers)
{
    TemplateEffectAudioProcessor processor;
    auto& manager = processor.getParameterManager();

    manager.setParameterValue("delayDryOutId", 150);
    EXPECT_EQ(manager.getParameterValue("delayDryOutId"), 150.0f);
    EXPECT_FLOAT_EQ(manager.getParameterNormalised("delayDryOutId"), 0.75f);

    manager.setParameterValue("delayDryOutId", 900); // clamped to the end of the range
    EXPECT_EQ(manager.getParameterValue("delayDryOutId"), 200.0f);

    // Position 0.5 on the range 0 to 4 is 2.
    manager.setParameterNormalised("delayFlavorId", 0.5f);
    EXPECT_EQ(manager.getParameterValue("delayFlavorId"), 2.0f);

    manager.setParameterValue("noSuchId", 1.0f);
    EXPECT_EQ(manager.getParameterValue("noSuchId"), 0.0f);
    EXPECT_EQ(manager.getParameterNormalised("noSuchId"), 0.0f);
}

TEST(ParameterManager, SettersReportOneCompleteGestureToTheHost)
{
    TemplateEffectAudioProcessor processor;
    struct GestureCounter : juce::AudioProcessorListener
    {
        int begins = 0, ends = 0, changes = 0;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    } counter;
    // The counter is destroyed before the processor, so it has to be removed again before the
    // scope ends. The new position 0.3 differs from the default 0.5, so there is a real change to
    // report between the begin and the end.
    processor.addListener(&counter);
    processor.getParameterManager().setParameterNormalised("delayFeedbackId", 0.3f);
    processor.removeListener(&counter);
    EXPECT_EQ(counter.begins, 1);
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(counter.ends, 1);
}
