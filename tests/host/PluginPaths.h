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
} // namespace velmor::hosttest
