// Where the host tests find the plug-ins: the build tree's copies, unless the environment names
// installed ones. The package tests run these same tests on what a package put on disk.
#pragma once

#include <cstdlib>
#include <string>

namespace velmor::hosttest
{
inline std::string pluginPath(const char* environmentVariable, const char* builtPath)
{
    const char* installed = std::getenv(environmentVariable);
    return installed != nullptr && *installed != '\0' ? std::string(installed) : std::string(builtPath);
}

// The VST3 plug-in as the tests hand it to JUCE's hosting: the bundle, or on Windows the library
// inside it. JUCE's host accepts the bundle folder only where the shell treats it as one, which
// under Wine it does not; hosts that scan for files are given the library too.
inline std::string vst3PluginPath(const char* builtBundle)
{
    const auto bundle = pluginPath("VELMOR_VST3_BUNDLE", builtBundle);
#ifdef _WIN32
    return bundle + "/Contents/x86_64-win/Velmor.vst3";
#else
    return bundle;
#endif
}
} // namespace velmor::hosttest
