// velmor-soak: a long run of the processor as a host drives it, for each flavour: varied audio
// (the demo phrase, noise, sweeps, silence and loud bursts), random automation of every parameter
// through host gestures, random block sizes, and a tempo that changes now and then. Every block is
// checked: all samples finite, and the peak below a bound no musical setting gets near.
//
//   velmor-soak [--minutes N]   (audio minutes per flavour, default 60)

#include "processor/TemplateEffectAudioProcessor.h"
#include "tools/render/DemoPhrase.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <random>

namespace
{
class SoakPlayHead : public juce::AudioPlayHead
{
public:
    double bpm = 120;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(true);
        return info;
    }
};

// Ten seconds of one kind of material, chosen at random.
float sourceSample(int kind, juce::int64 i, const juce::AudioBuffer<float>& phrase, int channel,
                   std::mt19937& random)
{
    switch (kind)
    {
    case 0:
        return phrase.getSample(channel, int(i % phrase.getNumSamples()));
    case 1:
        return 0.3f * (float(random() % 20001) / 10000.0f - 1.0f);
    case 2:
        return 0.5f * float(std::sin(0.0001 * double(i % 480000) * double(i % 480000) / 48000.0));
    case 3:
        return 0.0f;
    default:
        return (i / 2400) % 2 == 0 ? 1.0f : -1.0f; // full-scale square bursts
    }
}
} // namespace

int main(int argc, char** argv)
{
    double minutes = 60;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--minutes" && i + 1 < argc)
            minutes = juce::String(argv[++i]).getDoubleValue();
        else
        {
            std::cerr << "usage: velmor-soak [--minutes N]\n";
            return 2;
        }
    }
    if (minutes <= 0)
    {
        std::cerr << "velmor-soak: --minutes must be positive\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    constexpr double sampleRate = 48000;
    const auto phrase = makeDemoPhrase(sampleRate);
    const char* flavours[] = {"Clean", "Wide", "Long tail", "Psy delay", "Dub"};
    // Dry and wet at +12 dB each with the loop limited to full scale stay far below this.
    constexpr float peakBound = 64.0f;
    bool failed = false;

    for (int flavour = 0; flavour < 5; ++flavour)
    {
        const auto started = std::chrono::steady_clock::now();
        TemplateEffectAudioProcessor processor;
        SoakPlayHead playHead;
        processor.setPlayHead(&playHead);
        auto& manager = processor.getParameterManager();
        manager.setParameterValue("delayFlavorId", float(flavour));
        processor.prepareToPlay(sampleRate, 4096);

        std::mt19937 random(unsigned(1000 + flavour));
        juce::AudioBuffer<float> buffer(2, 4096);
        juce::MidiBuffer midi;
        const auto totalFrames = juce::int64(minutes * 60 * sampleRate);
        juce::int64 position = 0, blocks = 0;
        float loudest = 0.0f;
        int kind = 0;
        const auto& params = processor.getParameters();

        while (position < totalFrames && !failed)
        {
            if (position % juce::int64(10 * sampleRate) < 4096)
                kind = int(random() % 5);
            if (random() % 8 == 0)
            {
                // Automate anything but the flavour, which this run holds.
                auto* p = params[int(random() % unsigned(params.size()))];
                if (p != processor.getParameterManager().getValueTreeState().getParameter("delayFlavorId"))
                {
                    p->beginChangeGesture();
                    p->setValueNotifyingHost(float(random() % 1001) / 1000.0f);
                    p->endChangeGesture();
                }
            }
            if (random() % 500 == 0)
                playHead.bpm = 40 + random() % 200;

            const int n = int(1 + random() % 4096);
            buffer.setSize(2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, sourceSample(kind, position + i, phrase, ch, random));
            processor.processBlock(buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float s = buffer.getSample(ch, i);
                    if (!std::isfinite(s) || std::abs(s) > peakBound)
                    {
                        std::cerr << "velmor-soak: " << flavours[flavour] << ": sample " << s << " at "
                                  << double(position + i) / sampleRate << " s\n";
                        failed = true;
                    }
                    loudest = std::max(loudest, std::abs(s));
                }
            position += n;
            ++blocks;
        }
        processor.setPlayHead(nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << juce::String(flavours[flavour]).paddedRight(' ', 10)
                  << double(position) / sampleRate / 60.0 << " min of audio in " << blocks << " blocks, "
                  << seconds << " s, loudest sample " << loudest << (failed ? "  FAILED" : "  ok")
                  << std::endl;
        if (failed)
            return 1;
    }
    return 0;
}
