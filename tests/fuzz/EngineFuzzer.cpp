// libFuzzer target: the processor driven as a hostile host would drive it. Each input is a script
// of commands: blocks of 0 to 4096 samples (music-like, or NaN, infinities, 1e30 and subnormals),
// parameter changes to any value (host automation, and the editor's gesture from another thread),
// tempo reports (0, negative, NaN, huge), transport starts and stops, sample-rate changes from
// 22.05 to 192 kHz, each with a new prepare, and silences long enough for the engine to fall asleep.
//
// Properties, checked on every block:
//  - every output sample is finite and within the bound the signal path allows: the dry input at
//    most +12 dB (a gain of 4), plus the wet path, whose repeats the loop limiter keeps at full scale
//    and the colouring and the wet gain raise by at most wetBound. The limiter cannot catch a lone
//    sample beyond full scale while it fades in, nor a delay under one sample, whose repeat is the
//    input itself, so the wet bound scales with the loudest input so far where that is beyond full
//    scale: repeats may be as loud as what caused them, never louder, and never grow by
//    themselves. The engine holds its input at AudioDevEffect::loudestInput, so that is as loud as
//    any input counts here, a sample of 1e30 included;
//  - the audio thread allocates nothing in processBlock;
//  - an engine that never sleeps gives, bit for bit, in the script's blocks what a second one gives
//    when it is handed the same script one sample at a time (the long silences in blocks for both);
//  - a third engine, which sleeps, stays within a part in a billion of full scale (and the float
//    output's rounding) of the first. Sleep is decided at the end of the engine's stretches, so a
//    sleeping engine fed a sample at a time would fall asleep at other samples.
#include "processor/ParameterIds.h"
#include "processor/TemplateEffectAudioProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/allocator_interface.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
thread_local bool onAudioThread = false;
thread_local long audioThreadAllocations = 0;

// Every allocation passes through the sanitizer's allocator, whose hook counts those made while a
// processor runs a block; replacing operator new instead would clash with libFuzzer's own.
void countAllocation(const volatile void*, std::size_t)
{
    if (onAudioThread)
        ++audioThreadAllocations;
}

void ignoreRelease(const volatile void*) {}

const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);
} // namespace

namespace
{
constexpr int maxBlock = 4096;
// Samples per input. The sample-by-sample run costs about a hundred times the block-wise one under
// the sanitizers, so this keeps an input well under a second.
constexpr int maxSamplesPerInput = 4096;
constexpr float maximumDryGain = 4.0f;
// Repeats at full scale, raised by the colouring (tape make-up, EQ, phaser, reverb: a few dB) and
// by the wet gain of at most +12 dB.
constexpr float wetBound = 64.0f;
// What a sleeping engine may differ by from one that computes everything, plus one rounding of the
// float output.
constexpr double sleepTolerance = 1e-9;
// One long silence per input at most: 25 s lets most tails die away and the engine fall asleep,
// and three processors take some seconds over it under the sanitizers.
constexpr double silenceLengths[] = {2, 10, 25};
// An input level as the engine takes it in.
float heldInput(float level)
{
    return std::min(level, static_cast<float>(AudioDevEffect::loudestInput));
}
// VELMOR_ENGINE_FUZZ_TRACE=1 prints each command of a script, to follow one that fails.
const bool tracing = std::getenv("VELMOR_ENGINE_FUZZ_TRACE") != nullptr;

#define trace(...)                                                                                           \
    do                                                                                                       \
    {                                                                                                        \
        if (tracing)                                                                                         \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
    } while (false)

void check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "engine fuzzer: %s\n", what);
        std::abort();
    }
}

// A play head reporting whatever the script last said, including what no sane host would say.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

float hostileSample(FuzzedDataProvider& in, int i)
{
    switch (in.ConsumeIntegralInRange<int>(0, 7))
    {
    case 0:
        return std::numeric_limits<float>::quiet_NaN();
    case 1:
        return std::numeric_limits<float>::infinity();
    case 2:
        return -std::numeric_limits<float>::infinity();
    case 3:
        return 1.0e30f;
    case 4:
        return std::numeric_limits<float>::denorm_min() * float(1 + i % 100);
    case 5:
        return 0.0f;
    default:
        return in.ConsumeFloatingPointInRange<float>(-1.0f, 1.0f);
    }
}

void fillBlock(FuzzedDataProvider& in, juce::AudioBuffer<float>& block, int n)
{
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    const float frequency = in.ConsumeFloatingPointInRange<float>(0.001f, 0.5f);
    const float level = in.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            float v = kind == 0 ? 0.0f : level * std::sin(frequency * float(i + 7 * ch));
            if (kind == 2 && in.ConsumeIntegralInRange<int>(0, 31) == 0)
                v = hostileSample(in, i);
            if (kind == 3)
                v = hostileSample(in, i);
            block.setSample(ch, i, v);
        }
}

// Three processors fed the same script: two that never sleep, one in the script's blocks (awake) and
// one a sample at a time, and one in the script's blocks that sleeps (blockWise).
struct Trio
{
    TemplateEffectAudioProcessor blockWise, sampleWise, awake;
    ScriptedPlayHead playHead;
    float loudestInput = 1.0f;
    double sampleRate = 48000;

    Trio()
    {
        for (auto* p : {&blockWise, &sampleWise, &awake})
        {
            p->getEngine().seedNoise(1);
            p->setPlayHead(&playHead);
        }
        awake.getEngine().setSleepEnabled(false);
        sampleWise.getEngine().setSleepEnabled(false);
        prepare(48000);
    }

    ~Trio()
    {
        for (auto* p : {&blockWise, &sampleWise, &awake})
            p->setPlayHead(nullptr);
    }

    void prepare(double rate)
    {
        sampleRate = rate;
        for (auto* p : {&blockWise, &sampleWise, &awake})
        {
            p->setRateAndBufferSizeDetails(rate, maxBlock);
            p->prepareToPlay(rate, maxBlock);
        }
    }

    void setParameter(int index, float normalised, bool fromEditor)
    {
        for (auto* p : {&blockWise, &sampleWise, &awake})
        {
            auto* param = p->getParameters()[index];
            if (fromEditor)
            {
                // The editor's drag, made on another thread, as the message thread makes it.
                const auto id = dynamic_cast<juce::RangedAudioParameter*>(param)->getParameterID();
                std::thread editor([p, id, normalised]
                                   { p->getParameterManager().setParameterNormalised(id, normalised); });
                editor.join();
            }
            else
            {
                param->setValueNotifyingHost(normalised);
            }
        }
    }

    void play(const juce::AudioBuffer<float>& input, int n)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> whole(2, n);
        for (int ch = 0; ch < 2; ++ch)
            whole.copyFrom(ch, 0, input, ch, 0, n);
        juce::AudioBuffer<float> awakeOut(whole);
        run(blockWise, whole, midi);
        run(awake, awakeOut, midi);
        compareWithAwake(whole, awakeOut, input, n);

        // An empty block is a call like any other (it takes the tempo and the parameters): the
        // second processor gets one too.
        if (n == 0)
            run(sampleWise, whole, midi);

        juce::AudioBuffer<float> one(2, 1);
        for (int i = 0; i < n; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                if (const float in = std::abs(input.getSample(ch, i)); std::isfinite(in))
                    loudestInput = std::max(loudestInput, heldInput(in));
            for (int ch = 0; ch < 2; ++ch)
                one.setSample(ch, 0, input.getSample(ch, i));
            run(sampleWise, one, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float out = awakeOut.getSample(ch, i);
                if (std::memcmp(&out, one.getReadPointer(ch), sizeof(float)) != 0)
                {
                    describe(i, n, ch, input.getSample(ch, i), out);
                    std::fprintf(stderr, "engine fuzzer: sample by sample %g\n",
                                 double(one.getSample(ch, 0)));
                    check(false, "the block-wise output differs from the sample-by-sample output");
                }
                const float in = input.getSample(ch, i);
                const float dry = std::isfinite(in) ? heldInput(std::abs(in)) : 0.0f;
                check(std::isfinite(out), "an output sample is not finite");
                if (!(std::abs(out) <= maximumDryGain * dry * 1.0001f + wetBound * loudestInput))
                {
                    describe(i, n, ch, in, out);
                    check(false, "an output sample is beyond the bound");
                }
            }
        }
    }

    // Silence in blocks of the largest size, for all three; the sample-by-sample processor takes the
    // same blocks here, so it must still match the other one that never sleeps bit for bit.
    void playSilence(double seconds)
    {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> silence(2, maxBlock);
        for (auto frames = static_cast<long long>(seconds * sampleRate); frames > 0; frames -= maxBlock)
        {
            const int n = static_cast<int>(std::min<long long>(maxBlock, frames));
            juce::AudioBuffer<float> outputs[3];
            for (auto& out : outputs)
                out.setSize(2, n);
            TemplateEffectAudioProcessor* processors[] = {&blockWise, &sampleWise, &awake};
            for (int k = 0; k < 3; ++k)
            {
                outputs[k].clear();
                run(*processors[k], outputs[k], midi);
            }
            silence.clear();
            for (int ch = 0; ch < 2; ++ch)
                check(std::memcmp(outputs[2].getReadPointer(ch), outputs[1].getReadPointer(ch),
                                  sizeof(float) * size_t(n)) == 0,
                      "the two processors that never sleep differ after the same silence");
            compareWithAwake(outputs[0], outputs[2], silence, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (!(std::abs(outputs[2].getSample(ch, i)) <= wetBound * loudestInput))
                    {
                        describe(i, n, ch, 0.0f, outputs[2].getSample(ch, i));
                        check(false, "an output sample is beyond the bound");
                    }
        }
    }

    void compareWithAwake(const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& awakeOut,
                          const juce::AudioBuffer<float>& input, int n) const
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float a = out.getSample(ch, i);
                const float b = awakeOut.getSample(ch, i);
                const double rounding = std::max(std::abs(a), std::abs(b)) * 1.2e-7;
                if (!(std::abs(double(a) - double(b)) <= sleepTolerance + rounding))
                {
                    describe(i, n, ch, input.getSample(ch, i), a);
                    std::fprintf(stderr, "engine fuzzer: never sleeping %.9g, asleep %d\n", double(b),
                                 int(blockWise.getEngine().isAsleep()));
                    check(false, "the sleeping engine strays from the one that never sleeps");
                }
            }
    }

    void describe(int i, int n, int ch, float in, float out) const
    {
        const auto& engine = blockWise.getEngine();
        std::fprintf(
            stderr,
            "engine fuzzer: sample %d of %d, channel %d: in %g, out %g; flavour %d, dry gain %g, wet gain "
            "%g, feedback %g %%, ducking %g %%, tempo %g, playing %d, rate %g\n",
            i, n, ch, double(in), double(out), engine.getFlavour(), engine.getDryGain(), engine.getWetGain(),
            engine.getFeedbackPercent(), engine.getDuckingPercent(), engine.getTempo(),
            int(engine.getWasPlaying()), engine.getSampleRate());
    }

    static void run(TemplateEffectAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        audioThreadAllocations = 0;
        onAudioThread = true;
        p.processBlock(buffer, midi);
        onAudioThread = false;
        check(audioThreadAllocations == 0, "the audio thread allocated");
    }
};

double scriptedTempo(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 6))
    {
    case 0:
        return 0.0;
    case 1:
        return -in.ConsumeFloatingPointInRange<double>(0.0, 1.0e6);
    case 2:
        return std::numeric_limits<double>::quiet_NaN();
    case 3:
        return std::numeric_limits<double>::infinity();
    case 4:
        return 1.0e300;
    default:
        return in.ConsumeFloatingPointInRange<double>(20.0, 300.0);
    }
}

float scriptedValue(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0:
        return 0.0f;
    case 1:
        return 1.0f;
    default:
        return in.ConsumeProbability<float>();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once and never torn down: libFuzzer leaves through exit(), when JUCE's own statics may
    // already be gone, and a reachable initialiser is not a leak.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    (void)juceInitialiser;
    check(allocationHookInstalled != 0, "no allocation hook: the fuzzer must be built with AddressSanitizer");

    FuzzedDataProvider in(data, size);
    auto trio = std::make_unique<Trio>();
    juce::AudioBuffer<float> block(2, maxBlock);
    int samples = 0;
    bool silencePlayed = false;
    while (in.remaining_bytes() > 0 && samples < maxSamplesPerInput)
    {
        switch (in.ConsumeIntegralInRange<int>(0, 8))
        {
        case 0:
        case 1:
        case 2:
        {
            const int n = std::min(in.ConsumeIntegralInRange<int>(0, maxBlock), maxSamplesPerInput - samples);
            fillBlock(in, block, n);
            trace("block of %d\n", n);
            trio->play(block, n);
            samples += n;
            break;
        }
        case 3:
        {
            const int index = in.ConsumeIntegralInRange<int>(0, ParameterIds::count - 1);
            const float value = scriptedValue(in);
            const bool fromEditor = in.ConsumeBool();
            trace("parameter %d to %g from the %s\n", index, double(value), fromEditor ? "editor" : "host");
            trio->setParameter(index, value, fromEditor);
            break;
        }
        case 4:
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm(scriptedTempo(in));
            trace("tempo %g\n", *info.getBpm());
            info.setIsPlaying(trio->playHead.position.hasValue() && trio->playHead.position->getIsPlaying());
            trio->playHead.position = info;
            break;
        }
        case 5:
        {
            auto info = trio->playHead.position.orFallback(juce::AudioPlayHead::PositionInfo{});
            info.setIsPlaying(in.ConsumeBool());
            trace("transport %s\n", info.getIsPlaying() ? "playing" : "stopped");
            trio->playHead.position = info;
            break;
        }
        case 6:
            trace("no position\n");
            trio->playHead.position = {};
            break;
        case 7:
        {
            constexpr double rates[] = {22050, 44100, 48000, 88200, 96000, 176400, 192000};
            const double rate = in.ConsumeBool() ? rates[in.ConsumeIntegralInRange<int>(0, 6)]
                                                 : in.ConsumeFloatingPointInRange<double>(22050, 192000);
            trace("prepare at %g\n", rate);
            trio->prepare(rate);
            break;
        }
        case 8:
        {
            const double seconds = silenceLengths[in.ConsumeIntegralInRange<int>(0, 2)];
            if (silencePlayed)
                break;
            trace("silence of %g s\n", seconds);
            trio->playSilence(seconds);
            silencePlayed = true;
            trace("asleep: %d\n", int(trio->blockWise.getEngine().isAsleep()));
            break;
        }
        }
    }
    return 0;
}
