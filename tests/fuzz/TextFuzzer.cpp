// libFuzzer target: the text that hosts and users type. The first byte picks a parameter, the second
// a way in, and the rest is the text, taken as UTF-8 whatever it holds:
//  - a host's typed value (the parameter's own text-to-value conversion, as JUCE's wrappers call it);
//  - velmor-render's --set value.
// (The editor's fields take digits and signs only; their tests cover what can be typed there.)
// Whatever the text: no crash, and the result is a value inside the parameter's range, or, for
// --set, a refusal that names the parameter.
#include "processor/ParameterIds.h"
#include "processor/TemplateEffectAudioProcessor.h"
#include "tools/render/Renderer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void check(bool condition, const char* what, const juce::String& text)
{
    if (!condition)
    {
        std::fprintf(stderr, "text fuzzer: %s for \"%s\"\n", what, text.toRawUTF8());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set up once and never torn down: libFuzzer leaves through exit(), when JUCE's own statics may
    // already be gone, and a reachable initialiser is not a leak.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new TemplateEffectAudioProcessor();
    (void)juceInitialiser;
    if (size < 2 || size > 4096)
        return 0;

    const int index = data[0] % ParameterIds::count;
    const bool fromHost = data[1] % 2 == 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 2);
    const int numBytes = int(size - 2);
    auto* param = dynamic_cast<juce::RangedAudioParameter*>(processor->getParameters()[index]);

    if (fromHost)
    {
        // A host's text reaches the parameter as a string the format wrapper made from the host's
        // own (valid) text.
        if (!juce::CharPointer_UTF8::isValidString(bytes, numBytes) ||
            std::memchr(bytes, 0, size_t(numBytes)))
            return 0;
        const auto text = juce::String::fromUTF8(bytes, numBytes);
        const float normalised = param->getValueForText(text);
        check(std::isfinite(normalised) && normalised >= 0.0f && normalised <= 1.0f,
              "a typed value outside the range", text);
    }
    else
    {
        // The argument exactly as the shell hands it to velmor-render, bytes and all.
        const std::string argument =
            param->getParameterID().toStdString() + "=" + std::string(bytes, size_t(numBytes));
        juce::String error;
        const auto setting = Renderer::parseSetting(argument, error);
        if (!setting)
        {
            check(error.startsWith("--set wants"), "--set refused without saying why", error);
            return 0;
        }
        check(setting->first == param->getParameterID(), "--set read another identifier", setting->first);
        const auto normalised = Renderer::normalisedValueFor(*param, setting->second, error);
        if (normalised.has_value())
            check(std::isfinite(*normalised) && *normalised >= 0.0f && *normalised <= 1.0f,
                  "--set accepted a value outside the range", setting->second);
        else
            check(error.startsWith(param->getParameterID() + ": invalid value"),
                  "--set refused without saying why", setting->second);
    }
    return 0;
}
