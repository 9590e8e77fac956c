/*
 * Checks the processor as a whole: parameters and tempo on their way to the engine, the block loop
 * that splits a buffer into samples, and the answers and notices a host gets. Parameter changes
 * wait in the manager until processBlock dispatches them, so the tests process a block before they
 * read the engine. The block loop is tested apart from the real engine, with an effect that
 * records its input and marks its output. The play head and the listeners are local objects,
 * detached before they go out of scope.
 */
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

TEST(Processor, PreparedInstanceHoldsEveryDefaultAfterOneBlock)
{
    TemplateEffectAudioProcessor processor;
    processor.prepareToPlay(48000, 512);
    // prepareToPlay alone is not relied on to deliver the parameters; the block dispatches the
    // pending defaults. With no play head attached, the tempo stays at 120.
    processSilentBlock(processor);

    const auto& engine = processor.getEngine();
    EXPECT_EQ(engine.getSampleRate(), 48000);
    EXPECT_EQ(engine.getSyncNote(), 3);
    EXPECT_DOUBLE_EQ(engine.getDelayTimeMs(), 250.0);
    EXPECT_EQ(engine.getDelayFeel(), 1);
    // The same float product as in the mapping, 50 * 0.995f, widened afterwards. The next check
    // allows for its small distance from 49.75.
    EXPECT_DOUBLE_EQ(engine.getFeedbackPercent(), double(50.0f * 0.995f));
    EXPECT_NEAR(engine.getFeedbackPercent(), 49.75, 1e-5);
    EXPECT_FALSE(engine.getPingPong());
    EXPECT_EQ(engine.getFlavour(), 1);
    EXPECT_EQ(engine.getDuckingPercent(), 0.0);
    EXPECT_EQ(engine.getDryGain(), 1.0);
    EXPECT_EQ(engine.getWetGain(), 1.0);
    EXPECT_EQ(engine.getTempo(), 120.0);
}

TEST(Processor, ParameterValuesReachTheEngineMapped)
{
    TemplateEffectAudioProcessor processor;
    processor.prepareToPlay(44100, 256);
    auto& manager = processor.getParameterManager();
    const auto& engine = processor.getEngine();

    struct Case
    {
        const char* id;
        float value;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        double (*read)(const AudioDevEffect&);
        double expected;
    };
    // Gains are the square of the percentage: 200 % gives 4 and 50 % gives 0.25. The rows share
    // one processor and each must change what the engine holds, or the check before the block
    // fails. The dry gain, for example, goes from its default 1 to 0, then 4, then 0.25.
    const Case cases[] = {
        {"delayFeedbackId", 100, [](const AudioDevEffect& e) { return e.getFeedbackPercent(); }, double(100.0f * 0.995f)},
        {"delayDryOutId", 0, [](const AudioDevEffect& e) { return e.getDryGain(); }, 0.0},
        {"delayDryOutId", 200, [](const AudioDevEffect& e) { return e.getDryGain(); }, 4.0},
        {"delayDryOutId", 50, [](const AudioDevEffect& e) { return e.getDryGain(); }, 0.25},
        {"delayWetOutId", 0, [](const AudioDevEffect& e) { return e.getWetGain(); }, 0.0},
        {"delayWetOutId", 200, [](const AudioDevEffect& e) { return e.getWetGain(); }, 4.0},
        {"delayTimeId", 6, [](const AudioDevEffect& e) { return double(e.getSyncNote()); }, 6},
        {"delayTimeMsId", 1000, [](const AudioDevEffect& e) { return e.getDelayTimeMs(); }, 1000},
        {"delayFeelId", 3, [](const AudioDevEffect& e) { return double(e.getDelayFeel()); }, 3},
        {"delayPingPongId", 1, [](const AudioDevEffect& e) { return double(e.getPingPong()); }, 1},
        {"delayFlavorId", 4, [](const AudioDevEffect& e) { return double(e.getFlavour()); }, 4},
        {"delayDuckingId", 37, [](const AudioDevEffect& e) { return e.getDuckingPercent(); }, 37},
    };
    for (const auto& c : cases)
    {
        manager.setParameterValue(c.id, c.value);
        EXPECT_NE(c.read(engine), c.expected) << c.id << ": the change must wait for the next block";
        processSilentBlock(processor);
        EXPECT_DOUBLE_EQ(c.read(engine), c.expected) << c.id << " " << c.value;
    }
    // Feedback is still at its 100 % setting here, and the engine holds about 99.5.
    EXPECT_LT(engine.getFeedbackPercent(), 100.0);
}

TEST(Processor, ThemeChangesNothingInTheEngine)
{
    RecordingProcessor processor;
    processor.prepareToPlay(44100, 256);
    // Delivers the initial values first, so the snapshot is not taken before the defaults arrive
    // and the later block has only the theme to dispatch.
    processSilentBlock(processor);

    auto snapshot = [](const AudioDevEffect& e)
    {
        return std::vector<double>{double(e.getSyncNote()), e.getDelayTimeMs(),     double(e.getDelayFeel()),
                                   e.getFeedbackPercent(),   double(e.getFlavour()), e.getDryGain(),
                                   e.getWetGain(),           e.getDuckingPercent(),  double(e.getPingPong())};
    };
    const auto before = snapshot(processor.getEngine());

    // The theme's default is 1, so 0 is a real change.
    processor.getParameterManager().setParameterValue("backgroundThemeId", 0);
    processor.handled.clear();
    processSilentBlock(processor);

    // The theme does pass through the queue like any other parameter; the unchanged snapshot then
    // shows that handling it leaves these engine values alone.
    ASSERT_EQ(processor.handled.size(), 1u);
    EXPECT_EQ(snapshot(processor.getEngine()), before);
}

TEST(Processor, TempoComesFromThePlayHeadAndHoldsBetweenReports)
{
    TemplateEffectAudioProcessor processor;
    processor.prepareToPlay(48000, 512);
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 120.0);

    TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    playHead.set(87.5, false);
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 87.5);
    EXPECT_FALSE(processor.getEngine().getWasPlaying());

    playHead.set(140, true);
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 140.0);
    EXPECT_TRUE(processor.getEngine().getWasPlaying());

    // Blocks without a position, a position without a tempo, and no play head at all: the tempo
    // last reported holds, and so does the transport state.
    playHead.position = {};
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 140.0);
    EXPECT_TRUE(processor.getEngine().getWasPlaying());
    // This position exists but carries no tempo, unlike the empty one before it. It is marked as
    // playing because a reported transport state is taken over even when the tempo is missing.
    playHead.position = juce::AudioPlayHead::PositionInfo{};
    playHead.position->setIsPlaying(true);
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 140.0);
    // Ends the processor's use of the local play head, and doubles as the case of a host that
    // offers none.
    processor.setPlayHead(nullptr);
    processSilentBlock(processor);
    EXPECT_EQ(processor.getEngine().getTempo(), 140.0);
    EXPECT_TRUE(processor.getEngine().getWasPlaying());
}

// A host that reports its tempo once, as LV2 hosts do, and then only blocks without a position: the
// repeats keep that tempo's length and are not cleared as if the transport had stopped and started.
TEST(Processor, RepeatsKeepTheTempoAHostReportedOnce)
{
    TemplateEffectAudioProcessor processor;
    // Set before the first block, so that block dispatches both values ahead of the impulse. With
    // the dry level at 0 the impulse itself is not heard, and the first sounding sample is a
    // repeat.
    processor.parameterManager.setParameterValue(ParameterIds::delayFlavor, 0.0f); // Clean
    processor.parameterManager.setParameterValue(ParameterIds::delayDryOut, 0.0f);
    processor.prepareToPlay(48000, 512);
    TestPlayHead playHead;
    playHead.set(60.0, true);
    processor.setPlayHead(&playHead);

    // The default 1/8 dotted at 60 bpm is 750 ms: the first repeat at 36 000 samples.
    std::vector<int> sounding;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // 200 blocks are 102 400 samples, enough for the repeats at 36 000 and 72 000 but not for a
    // third at 108 000.
    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        if (block == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample(ch, 0, 1.0f);
        processor.processBlock(buffer, midi);
        // Only block 0 sees the tempo and the running transport; every later block finds an empty
        // position. A fall back to 120 bpm would halve the delay to 375 ms, or 18 000 samples.
        playHead.position = {};
        // Collects positions counted from the start of the whole run, not of the block. The
        // threshold passes over very quiet output.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs(buffer.getSample(0, i)) > 1.0e-3f)
                sounding.push_back(block * 512 + i);
    }
    processor.setPlayHead(nullptr);
    ASSERT_FALSE(sounding.empty());
    EXPECT_EQ(sounding.front(), 36000);
    // The second repeat, 750 ms later, shows nothing cleared the line in between.
    EXPECT_TRUE(std::find(sounding.begin(), sounding.end(), 72000) != sounding.end());
}

TEST(Processor, HostFacingAnswers)
{
    TemplateEffectAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Velmor");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // There is a single program, so choosing another index or renaming it has no effect, and any
    // index asked for here, even one out of range, has an empty name.
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    processor.changeProgramName(0, "x");
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getProgramName(7), "");
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

namespace
{
// Records what the block loop hands to the per-sample processing and marks what it returns.
struct ProbeEffect : Effect
{
    struct Call
    {
        double left, right;
        int numChannels;
    };
    std::vector<Call> calls;

    void setSampleRate(double) override {}
    void processSample(double& left, double& right, int numChannels) override
    {
        // Recorded before the offsets are added, so calls holds what the loop passed in, while the
        // buffer shows what it wrote back. The offsets differ so that exchanged channels would be
        // noticed.
        calls.push_back({left, right, numChannels});
        left += 100;
        right += 200;
    }
};

// Fills each sample with channel * 10 + index. With the five samples used here the channels do not
// overlap: channel 0 holds 0 to 4 and channel 1 holds 10 to 14, so a value tells where it came
// from.
juce::AudioBuffer<float> rampBuffer(int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(c, i, float(c * 10 + i));
    return buffer;
}
} // namespace

TEST(EffectBlockLoop, ChannelRules)
{
    // Only exactly two channels are processed as a pair. With one, three or four, the first
    // channel goes in as left, right is 0, and the result for right is dropped.
    for (int numChannels : {1, 2, 3, 4})
    {
        SCOPED_TRACE(numChannels);
        ProbeEffect effect;
        auto buffer = rampBuffer(numChannels, 5);
        effect.processBlock(buffer);

        ASSERT_EQ(effect.calls.size(), 5u);
        for (int i = 0; i < 5; ++i)
        {
            const auto& call = effect.calls[size_t(i)];
            EXPECT_EQ(call.numChannels, numChannels);
            EXPECT_EQ(call.left, double(i));
            EXPECT_EQ(call.right, numChannels == 2 ? double(10 + i) : 0.0);
            EXPECT_EQ(buffer.getSample(0, i), float(i + 100));
            // In stereo, sample 2 of channel 1 goes in as 12 and comes out as 212. With three or
            // four channels the extra ones keep their ramp. In mono this loop has nothing to
            // check.
            for (int c = 1; c < numChannels; ++c)
                EXPECT_EQ(buffer.getSample(c, i), numChannels == 2 ? float(10 + i + 200) : float(c * 10 + i));
        }
    }
}

TEST(EffectBlockLoop, EmptyBlocksProcessNothing)
{
    ProbeEffect effect;
    juce::AudioBuffer<float> noChannels(0, 64);
    effect.processBlock(noChannels);
    juce::AudioBuffer<float> noSamples(2, 0);
    effect.processBlock(noSamples);
    EXPECT_TRUE(effect.calls.empty());

    // The processor still dispatches and sets the tempo for a block of zero samples.
    TemplateEffectAudioProcessor processor;
    processor.prepareToPlay(44100, 64);
    processor.getParameterManager().setParameterValue("delayFeedbackId", 10);
    // Two channels of zero samples: there is no audio to process, yet the pending feedback of 10
    // still arrives as about 9.95.
    processSilentBlock(processor, 2, 0);
    EXPECT_DOUBLE_EQ(processor.getEngine().getFeedbackPercent(), double(10.0f * 0.995f));
}

// What a format wrapper hears of the parameters, and passes on to its host as the user's edits:
// the editor's change, and nothing of a prepare or a restored state. A host that records
// automation would otherwise write a whole state into its lanes, and one that tracks changes would
// mark a project modified just by opening it. The restored values still reach the parameters and,
// through the queue, the engine.
TEST(Processor, HostHearsEditsButNotRestores)
{
    struct NoticeCounter : juce::AudioProcessorListener
    {
        // A set of parameter indices, so it shows which parameters were reported but not how
        // often.
        std::set<int> indices;
        void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
        {
            indices.insert(index);
        }
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };
    TemplateEffectAudioProcessor saved;
    // Position 1 is the top of each range and differs from every default except the theme's, so
    // restoring this state changes nine of the ten parameters.
    for (const char* id : ParameterIds::all)
        saved.parameterManager.setParameterNormalised(id, 1.0f);
    juce::MemoryBlock state;
    saved.getStateInformation(state);

    TemplateEffectAudioProcessor processor;
    NoticeCounter notices;
    // Attached before prepareToPlay so that notices from preparing would be caught as well.
    processor.addListener(&notices);
    processor.prepareToPlay(48000, 512);
    EXPECT_TRUE(notices.indices.empty());

    processor.setStateInformation(state.getData(), int(state.getSize()));
    EXPECT_TRUE(notices.indices.empty());
    for (auto* param : processor.getParameters())
        EXPECT_EQ(param->getValue(), 1.0f) << param->getName(64);
    juce::AudioBuffer<float> buffer(2, 16);
    juce::MidiBuffer midi;
    // The restore left the engine's values pending, and this block dispatches them. Position 1 on
    // the flavour range 0 to 4 is 4.
    processor.processBlock(buffer, midi);
    EXPECT_EQ(processor.getEngine().getFlavour(), 4) << "the engine has the restored flavour";

    // The editor's flavour buttons set the parameter through the manager, as a gesture.
    processor.parameterManager.setParameterNormalised(ParameterIds::delayFlavor, 0.0f);
    // Index 5 is the flavour's place in the parameter table, counted from 0. The set was empty
    // until now, so this also shows that the edit reported no other parameter.
    EXPECT_EQ(notices.indices, std::set<int>{5});
    processor.removeListener(&notices);
}
