// libFuzzer target: arbitrary bytes handed to a prepared processor as a saved state, as a host
// restoring a damaged or foreign project would. Whatever the bytes, the processor must not crash,
// every parameter must stay inside its range, a rejected state must change nothing (the next save
// is byte-identical to the one before), and an accepted one must survive a save and a restore into
// a second instance and then play finite audio.
#include "processor/TemplateEffectAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void check(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "state fuzzer: %s\n", what);
        std::abort();
    }
}

juce::MemoryBlock save(TemplateEffectAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void checkRanges(TemplateEffectAudioProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
        check(ranged != nullptr, "parameter without a range");
        const float plain = p.getParameterManager().getParameterValue(ranged->getParameterID());
        const auto& range = ranged->getNormalisableRange();
        check(std::isfinite(plain) && plain >= range.start && plain <= range.end, "parameter out of range");
    }
}

void playOneBlock(TemplateEffectAudioProcessor& p)
{
    // One of the engine's chunks: every stage runs once, with the settings just restored.
    constexpr int length = 64;
    juce::AudioBuffer<float> buffer(2, length);
    for (int i = 0; i < length; ++i)
    {
        buffer.setSample(0, i, i == 0 ? 1.0f : 0.0f);
        buffer.setSample(1, i, 0.25f);
    }
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            check(std::isfinite(buffer.getSample(ch, i)), "non-finite output");
}

// The two instances live across inputs: building and preparing one (five seconds of delay lines)
// costs far more than most inputs, which are rejected at once. Each input starts from the same
// place, the defaults restored from a state saved at start-up; audio is prepared anew, which clears
// it, only for an input that plays, so what one input leaves behind never reaches the next.
struct Instances
{
    TemplateEffectAudioProcessor first, second;
    juce::MemoryBlock defaults;
    // Whether the last input left the first instance away from the defaults. A rejected input
    // leaves it as it was (which is checked), so a run of them needs no reset in between.
    bool moved = false;

    Instances()
    {
        first.prepareToPlay(48000, 256);
        second.prepareToPlay(44100, 256);
        defaults = save(first);
    }

    void reset()
    {
        if (!moved)
            return;
        first.setStateInformation(defaults.getData(), int(defaults.getSize()));
        check(save(first) == defaults, "the defaults did not restore byte for byte");
        moved = false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once and never torn down: libFuzzer leaves through exit(), when JUCE's own statics may
    // already be gone, and a reachable initialiser is not a leak.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* instances = new Instances();
    (void)juceInitialiser;
    if (size > (1u << 20))
        return 0;

    auto& first = instances->first;
    auto& second = instances->second;
    instances->reset();
    const auto& before = instances->defaults;

    first.setStateInformation(data, int(size));
    checkRanges(first);
    const auto after = save(first);

    if (TemplateEffectAudioProcessor::readStateXml(data, int(size)) == nullptr)
    {
        check(after == before, "a rejected state changed the saved state");
        return 0;
    }

    instances->moved = true;
    second.setStateInformation(after.getData(), int(after.getSize()));
    checkRanges(second);
    check(save(second) == after, "a saved state did not survive a restore");
    second.prepareToPlay(44100, 256);
    playOneBlock(second);
    first.prepareToPlay(48000, 256);
    playOneBlock(first);
    return 0;
}
