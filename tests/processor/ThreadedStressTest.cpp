// The processor as a busy host drives it: one thread plays blocks of any size, one automates every
// parameter, one saves and restores state, one reads the meters, all at once, at several sample
// rates. Nothing may crash or race (run it under ThreadSanitizer with make test-tsan), the output
// must stay finite, and when the threads stop one dispatch must bring the engine to exactly the
// parameters' final values.
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

namespace
{
// Seconds per sample rate; VELMOR_STRESS_SECONDS makes longer runs possible on demand.
double stressSeconds()
{
    // atof yields 0 for text that is no number, so "abc" gives 0.1 seconds and "30" gives 30. The
    // lower bound keeps the threads running for a moment in any case.
    if (const char* text = std::getenv("VELMOR_STRESS_SECONDS"))
        return std::max(0.1, std::atof(text));
    return 1.0;
}

// Compares exactly, without tolerance, so each expression has to repeat the engine's arithmetic,
// including where float widens to double. Call it only when no other thread is changing parameters
// and a block has been processed since the last change.
void expectEngineMatchesParameters(TemplateEffectAudioProcessor& processor)
{
    auto& m = processor.getParameterManager();
    const auto& e = processor.getEngine();
    EXPECT_EQ(e.getSyncNote(), int(m.getParameterValue("delayTimeId")));
    EXPECT_EQ(e.getDelayTimeMs(), double(m.getParameterValue("delayTimeMsId")));
    EXPECT_EQ(e.getDelayFeel(), int(m.getParameterValue("delayFeelId")));
    // The product is formed in float and widened afterwards. Multiplying in double could differ in
    // the last bits and fail the exact comparison.
    EXPECT_EQ(e.getFeedbackPercent(), double(m.getParameterValue("delayFeedbackId") * 0.995f));
    EXPECT_EQ(e.getPingPong(), m.getParameterValue("delayPingPongId") >= 0.5f);
    EXPECT_EQ(e.getFlavour(), int(m.getParameterValue("delayFlavorId")));
    EXPECT_EQ(e.getDuckingPercent(), double(m.getParameterValue("delayDuckingId")));
    // Percent becomes a fraction in double and is then squared: 50 gives 0.5 and a gain of 0.25.
    const double dry = m.getParameterValue("delayDryOutId") / 100.0;
    const double wet = m.getParameterValue("delayWetOutId") / 100.0;
    EXPECT_EQ(e.getDryGain(), dry * dry);
    EXPECT_EQ(e.getWetGain(), wet * wet);
}
} // namespace

TEST(ThreadedStress, PlayAutomateSaveRestoreAndMeterAtOnce)
{
    // One processor serves all sample rates, so each later round prepares an instance that still
    // carries the values the previous round left.
    TemplateEffectAudioProcessor processor;
    const auto duration = std::chrono::duration<double>(stressSeconds());

    for (double sampleRate : {44100.0, 192000.0, 96000.0, 48000.0})
    {
        SCOPED_TRACE(sampleRate);
        processor.prepareToPlay(sampleRate, 4096);
        std::atomic<bool> stop{false};
        // The threads only count problems, and the expectations read the counters after the join.
        std::atomic<long> blocks{0}, nonFinite{0}, badMeter{0};

        std::thread audio(
            [&]
            {
                // Fixed seeds repeat each thread's own sequence of choices from run to run, though
                // not how the threads interleave.
                std::mt19937 random(1);
                juce::AudioBuffer<float> buffer(2, 4096);
                juce::MidiBuffer midi;
                double phase = 0;
                while (!stop)
                {
                    // The remainder runs from 0 to 4096, so empty blocks occur and no block
                    // exceeds the prepared size.
                    const int n = int(random() % 4097);
                    // The last argument avoids reallocation, so the storage for 4096 samples is
                    // reused as the block size changes.
                    buffer.setSize(2, n, false, false, true);
                    for (int i = 0; i < n; ++i, phase += 0.031)
                    {
                        buffer.setSample(0, i, float(0.5 * std::sin(phase)));
                        buffer.setSample(1, i, float(0.5 * std::cos(phase * 1.3)));
                    }
                    processor.processBlock(buffer, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < n; ++i)
                            if (!std::isfinite(buffer.getSample(ch, i)))
                                ++nonFinite;
                    ++blocks;
                }
            });

        std::thread automation(
            [&]
            {
                std::mt19937 random(2);
                const auto& params = processor.getParameters();
                while (!stop)
                {
                    auto* p = params[int(random() % unsigned(params.size()))];
                    const float v = float(random() % 1001) / 1000.0f;
                    // About half of the changes come inside a gesture and half without one, so
                    // both ways of notifying are exercised.
                    const bool gesture = random() % 2 == 0;
                    if (gesture)
                        p->beginChangeGesture();
                    p->setValueNotifyingHost(v);
                    if (gesture)
                        p->endChangeGesture();
                }
            });

        std::thread state(
            [&]
            {
                juce::MemoryBlock saved;
                processor.getStateInformation(saved);
                while (!stop)
                {
                    juce::MemoryBlock now;
                    processor.getStateInformation(now);
                    // Restores the state saved one pass earlier, not the one just taken, so values
                    // really jump back under the automation thread.
                    processor.setStateInformation(saved.getData(), int(saved.getSize()));
                    saved = now;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });

        std::thread meters(
            [&]
            {
                while (!stop)
                    for (int index : {0, 1})
                    {
                        const float level = processor.getEngine().getMeterLevel(index);
                        // Written as a negated range so that NaN counts as bad too, since every
                        // comparison with NaN is false.
                        if (!(level >= 0.0f && level <= 1.0f))
                            ++badMeter;
                    }
            });

        std::this_thread::sleep_for(duration);
        // The threads hold references to this round's locals, so all must be joined before the
        // scope ends.
        stop = true;
        for (auto* t : {&audio, &automation, &state, &meters})
            t->join();

        // Without a minimum of processed blocks, the zero counts below could pass on an idle audio
        // thread.
        EXPECT_GT(blocks.load(), 10);
        EXPECT_EQ(nonFinite.load(), 0);
        EXPECT_EQ(badMeter.load(), 0);

        // Changes made after the audio thread's last block are still waiting here, so the
        // comparison needs this dispatch first.
        processSilentBlock(processor, 2, 0);
        expectEngineMatchesParameters(processor);
    }
}
