// velmor-demo: renders a built-in phrase through each flavour and draws the five results one under
// the other, so the flavours can be heard and seen without a host.
//
//   velmor-demo OUTPUT_FOLDER

#include "tools/render/DemoPhrase.h"
#include "tools/render/RenderPlot.h"
#include "tools/render/Renderer.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmor-demo OUTPUT_FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!folder.createDirectory())
    {
        std::cerr << "velmor-demo: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    constexpr double sampleRate = 48000;
    const auto phraseFile = folder.getChildFile("phrase.wav");
    {
        const auto phrase = makeDemoPhrase(sampleRate);
        juce::WavAudioFormat wav;
        // FileOutputStream opens an existing file at its end, so without the delete a second run
        // would append to the old WAV.
        phraseFile.deleteFile();
        // The writer owns the stream; leaving this block destroys both, which completes the WAV
        // header and closes the file before the renderer opens it.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(phraseFile), sampleRate, 2, 24, {}, 0));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer(phrase, 0, phrase.getNumSamples()))
        {
            std::cerr << "velmor-demo: cannot write " << phraseFile.getFullPathName() << "\n";
            return 1;
        }
    }

    const char* flavours[] = {"Clean", "Wide", "Long tail", "Psy delay", "Dub"};
    Renderer renderer;
    std::vector<RenderResult> results;
    std::cout << "Rendered the demo phrase (" << phraseFile.getFullPathName() << ") through each flavour:\n";
    for (const char* flavour : flavours)
    {
        RenderOptions options;
        options.input = phraseFile;
        // "Long tail" becomes velmor-long-tail.wav.
        options.output =
            folder.getChildFile("velmor-" + juce::String(flavour).toLowerCase().replace(" ", "-") + ".wav");
        options.parameterSettings = {
            {"delayFlavorId", flavour}, {"delayTimeId", "1/8"}, {"delayFeelId", "Dotted"}};
        // A dotted eighth at this tempo lasts 60 / 120 / 2 * 1.5 = 0.375 s.
        options.bpm = 120.0;
        // A fixed tail keeps the five results comparable in length; left unset, each render would
        // run until its own output had died away.
        options.tailSeconds = 3.0;
        auto result = renderer.render(options);
        // The first failed render ends the run with its own code; files written before it stay.
        if (result.code != RenderResult::ok)
        {
            std::cerr << "velmor-demo: " << result.message << "\n";
            return int(result.code);
        }
        std::cout << "  " << juce::String(flavour).paddedRight(' ', 10) << options.output.getFullPathName()
                  << "\n";
        results.push_back(std::move(result));
    }

    // The lanes point into results, so it must be complete by now: a later push_back could move
    // its elements. Each render read the same phrase, so the first input overview serves for all
    // five.
    std::vector<std::pair<juce::String, const SignalOverview*>> lanes{
        {"input phrase", &results[0].inputOverview}};
    // results was filled in the order of flavours, so one index fits both.
    for (size_t i = 0; i < results.size(); ++i)
        lanes.emplace_back(flavours[i], &results[i].outputOverview);
    const auto picture = folder.getChildFile("flavours.png");
    if (!RenderPlot::writePng(
            RenderPlot::drawLanes(lanes, sampleRate, "Velmor flavours, 1/8 dotted at 120 bpm"), picture))
    {
        std::cerr << "velmor-demo: cannot write " << picture.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Picture of the five renders: " << picture.getFullPathName() << "\n";
    return 0;
}
