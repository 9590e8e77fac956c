#pragma once

#include <string>

// The LV2 bundle's Turtle files, written from the parameter table at build time so that the ports a
// host sees can never drift from the parameters the plug-in has.
struct Lv2Identity
{
    std::string pluginUri;
    std::string name;
    std::string maker;
    std::string makerEmail;
    std::string makerWebsite;
    std::string version; // "major.minor.micro"
    std::string binary;  // the shared library's file name inside the bundle
};

namespace Lv2Description
{
// The URIs that the plug-in, its UI and the files agree on, derived from the plug-in's URI.
std::string uiUri(const std::string& pluginUri);
std::string stateKeyUri(const std::string& pluginUri);
// The key under which the framework's wrapper kept the state (base64 text), read on restore so that
// sessions saved with earlier builds reopen.
std::string legacyStateKeyUri(const std::string& pluginUri);
std::string presetUri(const std::string& pluginUri, int flavourIndex);

std::string manifest(const Lv2Identity& identity);
std::string plugin(const Lv2Identity& identity);
std::string ui(const Lv2Identity& identity);
std::string presets(const Lv2Identity& identity);
} // namespace Lv2Description
