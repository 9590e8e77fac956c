// velmor-standalone-settings: writes the settings file the Standalone app reads at start, holding
// the plug-in's state with the given parameters set, so the app can be opened on a chosen look.
//
//   velmor-standalone-settings <settings file> [parameterId=value ...]
//
// Values are plain parameter values (numbers). The input stays unmuted so the app shows no
// feedback warning above the editor.
#include "processor/TemplateEffectAudioProcessor.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: velmor-standalone-settings <settings file> [parameterId=value ...]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;

    TemplateEffectAudioProcessor processor;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String assignment(argv[i]);
        const auto id = assignment.upToFirstOccurrenceOf("=", false, false);
        if (processor.parameterManager.getValueTreeState().getParameter(id) == nullptr ||
            !assignment.contains("="))
        {
            std::fprintf(stderr, "velmor-standalone-settings: unknown parameter in '%s'\n", argv[i]);
            return 2;
        }
        processor.parameterManager.setParameterValue(
            id, assignment.fromFirstOccurrenceOf("=", false, false).getFloatValue());
    }

    juce::MemoryBlock state;
    processor.getStateInformation(state);

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings(file, options);
    settings.setValue("filterState", state.toBase64Encoding());
    settings.setValue("shouldMuteInput", false);
    if (!settings.save())
    {
        std::fprintf(stderr, "velmor-standalone-settings: cannot write %s\n",
                     file.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
