#include "formats/lv2/Lv2Description.h"

#include "formats/lv2/Lv2Ports.h"
#include "processor/ParameterTable.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace
{
const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                             "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A number as a Turtle decimal literal: the shortest text that reads back as the same float, with a
// decimal point so that readers take it as a number with a fraction rather than an integer.
std::string decimal(float value)
{
    // Fixed notation avoids an exponent, which a Turtle decimal may not have. The longest finite
    // floats need about fifty characters in this form, so the buffer holds them.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    std::string out(text, result.ptr);
    // A whole value such as 100 is written as "100" and becomes "100.0" here; 0.5 already has its
    // point and stays as it is.
    if (out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

// Puts text in double quotes as a Turtle string, with a backslash before each quote or backslash.
// Other characters pass unchanged, and this short string form cannot hold a raw line break, so the
// text has to be a single line.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Presets and URIs need a name without spaces: "Long tail" becomes "LongTail".
std::string withoutSpaces(const std::string& label)
{
    std::string out;
    bool upperNext = false;
    for (char c : label)
    {
        // A space is dropped and only remembered, so a run of spaces acts like one and trailing
        // spaces vanish.
        if (c == ' ')
        {
            upperNext = true;
            continue;
        }
        // Only the letters a to z are raised; a digit or other character after a space is kept as
        // it is, and still ends the wait for a capital.
        out += upperNext && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        upperNext = false;
    }
    return out;
}

// Matches the label exactly; null means that the port is written without a unit.
const char* unitFor(const juce::String& label)
{
    if (label == "ms")
        return "units:ms";
    if (label == "%")
        return "units:pc";
    if (label == "dB")
        return "units:db";
    return nullptr;
}

void writeParameterPort(std::ostream& out, std::uint32_t index, const ParameterRow& row)
{
    const auto& info = row.info;
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(info.paramID.toStdString()) << " ;\n"
        << "        lv2:name " << quoted(info.name.toStdString()) << " ;\n"
        << "        lv2:default " << decimal(info.defaultValue) << " ;\n"
        << "        lv2:minimum " << decimal(info.range.start) << " ;\n"
        << "        lv2:maximum " << decimal(info.range.end);
    if (const char* unit = unitFor(info.label))
        out << " ;\n        units:unit " << unit;
    // A range that moves in whole steps is played in whole steps (the percentages): hosts that know
    // it show and send whole values, which is what is heard. The free time's curve (a power of the
    // host position) has no LV2 property: logarithmic would need a minimum above 0, so it is
    // declared linear, as hosts would show it anyway.
    if (row.kind == ParameterKind::continuous && info.range.interval == 1.0f)
        out << " ;\n        lv2:portProperty lv2:integer";
    if (row.kind == ParameterKind::toggle)
        out << " ;\n        lv2:portProperty lv2:toggled";
    if (row.kind == ParameterKind::choice)
        out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
    if (row.kind != ParameterKind::continuous)
    {
        // Every whole value in the range, labelled with the text the plug-in shows for it.
        out << " ;\n        lv2:scalePoint ";
        for (int value = int(info.range.start); value <= int(info.range.end); ++value)
            out << (value > int(info.range.start) ? " , " : "") << "[ rdfs:label "
                << quoted(info.valueToText(float(value)).toStdString()) << " ; rdf:value " << value << " ]";
    }
    out << "\n";
}

// The audio ports form a stereo input and a stereo output group, with the channels designated:
// hosts that pair ports into one stereo connection (GStreamer's lv2 element among them) need both.
std::string groupUri(const std::string& pluginUri, bool input)
{
    return pluginUri + (input ? "#stereo_in" : "#stereo_out");
}

void writeAudioPort(std::ostream& out, const std::string& pluginUri, std::uint32_t index, bool input, bool left,
                    const char* symbol, const char* name)
{
    out << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "        pg:group <" << groupUri(pluginUri, input) << "> ;\n"
        << "        lv2:designation " << (left ? "pg:left" : "pg:right") << "\n";
}

void writeAudioGroup(std::ostream& out, const std::string& pluginUri, bool input)
{
    out << "<" << groupUri(pluginUri, input) << ">\n"
        << "    a pg:StereoGroup , " << (input ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
        << "    lv2:symbol " << quoted(input ? "stereo_in" : "stereo_out") << " ;\n"
        << "    rdfs:label " << quoted(input ? "Stereo input" : "Stereo output") << " .\n\n";
}

// Stops right after the maximum, without a semicolon or line break, so that the caller can either
// close the port or add further properties, as the latency port does.
void writeOutputControlPort(std::ostream& out, std::uint32_t index, const char* symbol, const char* name,
                            float maximum)
{
    out << "        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum " << decimal(maximum);
}

std::string projectUri(const std::string& pluginUri)
{
    return pluginUri + "#project";
}

// Returns one dot-separated part, counted from 0: for "1.4.2", part 1 is "4". If the version has
// too few parts, reading fails and "0" comes back, as for part 2 of "1.4". The part is written
// unquoted as a number, so it must consist of digits.
std::string versionPart(const std::string& version, int which)
{
    std::istringstream in(version);
    std::string part;
    for (int i = 0; i <= which && std::getline(in, part, '.'); ++i)
        if (i == which)
            return part;
    return "0";
}
} // namespace

namespace Lv2Description
{
std::string uiUri(const std::string& pluginUri)
{
    return pluginUri + "#ui";
}

std::string stateKeyUri(const std::string& pluginUri)
{
    return pluginUri + "#state";
}

// Joined with a colon instead of a hash, so it can never equal the key from stateKeyUri for the
// same plug-in.
std::string legacyStateKeyUri(const std::string& pluginUri)
{
    return pluginUri + ":StateString";
}

// The index is not checked and must lie within flavourLabels. The URI is built from the label, so
// renaming a flavour also changes its preset's URI; labels that differ only in their spaces could
// end up with the same one.
std::string presetUri(const std::string& pluginUri, int flavourIndex)
{
    return pluginUri + "#preset-" + withoutSpaces(ParameterTable::flavourLabels[std::size_t(flavourIndex)]);
}

// The documents named here as dsp.ttl, ui.ttl and presets.ttl carry the details, so the texts of
// plugin, ui and presets have to be stored under those names.
std::string manifest(const Lv2Identity& identity)
{
    std::ostringstream out;
    out << prefixes;
    out << "<" << identity.pluginUri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << identity.binary << "> ;\n"
        << "    rdfs:seeAlso <dsp.ttl> .\n\n";
    out << "<" << uiUri(identity.pluginUri) << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << identity.binary << "> ;\n"
        << "    rdfs:seeAlso <ui.ttl> .\n";
    // Runs over the same flavours as presets does, so each preset announced here has its body
    // there.
    for (int flavour = 0; flavour < int(ParameterTable::flavourLabels.size()); ++flavour)
        out << "\n<" << presetUri(identity.pluginUri, flavour) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << identity.pluginUri << "> ;\n"
            << "    rdfs:seeAlso <presets.ttl> .\n";
    return out.str();
}

std::string plugin(const Lv2Identity& identity)
{
    const auto rows = ParameterTable::makeRows();
    std::ostringstream out;
    out << prefixes;
    // The maker belongs to the project, not to the plug-in: hosts find it through lv2:project.
    out << "<" << projectUri(identity.pluginUri) << ">\n"
        << "    a doap:Project ;\n"
        << "    doap:name " << quoted(identity.name) << " ;\n"
        << "    doap:license <https://www.gnu.org/licenses/gpl-3.0.html> ;\n"
        << "    doap:maintainer [\n"
        << "        a foaf:Person ;\n"
        << "        foaf:name " << quoted(identity.maker) << " ;\n"
        << "        foaf:mbox <mailto:" << identity.makerEmail << "> ;\n"
        << "        foaf:homepage <" << identity.makerWebsite << ">\n"
        << "    ] .\n\n";
    writeAudioGroup(out, identity.pluginUri, true);
    writeAudioGroup(out, identity.pluginUri, false);
    out << "<" << identity.pluginUri << ">\n"
        << "    a lv2:Plugin , lv2:DelayPlugin ;\n"
        << "    lv2:project <" << projectUri(identity.pluginUri) << "> ;\n"
        << "    doap:name " << quoted(identity.name) << " ;\n"
        << "    doap:license <https://www.gnu.org/licenses/gpl-3.0.html> ;\n"
        << "    lv2:minorVersion " << versionPart(identity.version, 1) << " ;\n"
        << "    lv2:microVersion " << versionPart(identity.version, 2) << " ;\n"
        // Nothing is required: a host without a URID map still gets the ports and the sound.
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    ui:ui <" << uiUri(identity.pluginUri) << "> ;\n"
        << "    pg:mainInput <" << groupUri(identity.pluginUri, true) << "> ;\n"
        << "    pg:mainOutput <" << groupUri(identity.pluginUri, false) << "> ;\n"
        << "    lv2:port [\n";

    std::uint32_t index = Lv2Ports::firstParameter;
    for (const auto& row : rows)
    {
        writeParameterPort(out, index++, row);
        out << "    ] , [\n";
    }
    const auto& uri = identity.pluginUri;
    writeAudioPort(out, uri, Lv2Ports::audioInLeft, true, true, "in_left", "Left in");
    out << "    ] , [\n";
    writeAudioPort(out, uri, Lv2Ports::audioInRight, true, false, "in_right", "Right in");
    out << "    ] , [\n";
    writeAudioPort(out, uri, Lv2Ports::audioOutLeft, false, true, "out_left", "Left out");
    out << "    ] , [\n";
    writeAudioPort(out, uri, Lv2Ports::audioOutRight, false, false, "out_right", "Right out");
    out << "    ] , [\n"
        << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports time:Position ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:portProperty lv2:connectionOptional ;\n"
        << "        lv2:index " << Lv2Ports::events << " ;\n"
        << "        lv2:symbol \"events\" ;\n"
        << "        lv2:name \"Transport\"\n"
        << "    ] , [\n";
    writeOutputControlPort(out, Lv2Ports::dryLevel, "dryLevel", "Dry level", 1.0f);
    out << "\n    ] , [\n";
    writeOutputControlPort(out, Lv2Ports::wetLevel, "wetLevel", "Wet level", 1.0f);
    out << "\n    ] , [\n";
    writeOutputControlPort(out, Lv2Ports::latency, "latency", "Latency", 0.0f);
    out << " ;\n"
        << "        lv2:designation lv2:latency ;\n"
        << "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
        << "        units:unit units:frame\n"
        << "    ] , [\n"
        // Hosts that know the designation switch it in place of their own bypass, which would cut
        // the plug-in off hard; the plug-in fades instead. A whole number rather than a toggle:
        // GStreamer's lv2 element starts every toggle at off, whatever its default, and would
        // bypass Velmor unless told otherwise.
        << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << Lv2Ports::enabled << " ;\n"
        << "        lv2:symbol \"enabled\" ;\n"
        << "        lv2:name \"Enabled\" ;\n"
        << "        lv2:designation lv2:enabled ;\n"
        << "        lv2:portProperty lv2:integer ;\n"
        << "        lv2:default 1.0 ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0\n"
        << "    ] .\n";
    return out.str();
}

std::string ui(const Lv2Identity& identity)
{
    std::ostringstream out;
    out << prefixes;
    out << "<" << uiUri(identity.pluginUri) << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << identity.binary << "> ;\n"
        << "    lv2:requiredFeature ui:idleInterface , ui:parent ;\n"
        << "    lv2:optionalFeature ui:resize , ui:noUserResize , ui:touch , opts:options , urid:map ;\n"
        << "    lv2:extensionData ui:idleInterface , opts:interface ;\n"
        << "    opts:supportedOption ui:scaleFactor";
    // Every control port's value reaches the editor: the parameters to move its controls, the meters
    // to move its needles.
    const auto rows = ParameterTable::makeRows();
    std::vector<std::string> symbols;
    for (const auto& row : rows)
        symbols.push_back(row.info.paramID.toStdString());
    // The meters are not in the parameter table, so their symbols are added by hand and must match
    // those that plugin gives their ports.
    symbols.push_back("dryLevel");
    symbols.push_back("wetLevel");
    // Each entry starts with a semicolon because it continues the editor's statement opened above;
    // the full stop after the loop ends it.
    for (const auto& symbol : symbols)
        out << " ;\n    ui:portNotification [ ui:plugin <" << identity.pluginUri << "> ; lv2:symbol " << quoted(symbol)
            << " ; ui:protocol ui:floatProtocol ]";
    out << " .\n";
    return out.str();
}

// Writes one preset per flavour. Each lists the defaults of the other parameters too, so the
// result does not depend on what was set before it was loaded.
std::string presets(const Lv2Identity& identity)
{
    const auto rows = ParameterTable::makeRows();
    std::ostringstream out;
    out << prefixes;
    for (int flavour = 0; flavour < int(ParameterTable::flavourLabels.size()); ++flavour)
    {
        out << "<" << presetUri(identity.pluginUri, flavour) << ">\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << identity.pluginUri << "> ;\n"
            << "    rdfs:label " << quoted(ParameterTable::flavourLabels[std::size_t(flavour)]) << " ;\n"
            << "    lv2:port ";
        // A flag rather than the row's position decides on the comma, since the skipped theme row
        // could be the first.
        bool first = true;
        for (const auto& row : rows)
        {
            // The theme is how the user likes the window to look, not a sound: a preset leaves it alone.
            if (row.info.paramID == ParameterIds::backgroundTheme)
                continue;
            // The flavour's index is itself the parameter value, so the third label is stored as
            // 2.0. This relies on the parameter's choices counting from 0 in the order of
            // flavourLabels.
            const float value =
                row.info.paramID == ParameterIds::delayFlavor ? float(flavour) : row.info.defaultValue;
            out << (first ? "" : " , ") << "[\n        lv2:symbol " << quoted(row.info.paramID.toStdString())
                << " ;\n        pset:value " << decimal(value) << "\n    ]";
            first = false;
        }
        out << " .\n\n";
    }
    return out.str();
}
} // namespace Lv2Description
