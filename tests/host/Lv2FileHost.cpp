// A minimal LV2 host on lilv: loads a plug-in bundle, sets its control ports by symbol, and runs a
// sound file through it block by block, as a command-line LV2 host does.
//
//   velmor-lv2-host BUNDLE_DIR PLUGIN_URI INPUT.wav OUTPUT.wav [SYMBOL=VALUE ...] [options]
//
//   --block N            block size (default 512)
//   --no-features        instantiate with no host features at all (no URID map, no options)
//   --bpm-once BPM       send a time:Position (tempo, rolling) in the first block only, as hosts do
//                        that report the transport only when it changes
//   --set-at M SYM=VALUE set one more control port before block M (repeatable)
//   --report FILE        write the output control ports after every block: "block symbol value"
//   --save-state-after K capture the plug-in's state (LV2 state interface, with the port values)
//                        after block K
//   --save-state-at K    capture it before block K instead, once that block's ports are set, as a
//                        host saving a session right after a change does
//   --save-state FILE    also write that state to FILE (Turtle, beside it a manifest)
//   --load-state FILE    a state read from FILE to restore (before block 0 unless --restore-at)
//   --restore-at N       restore the captured or loaded state before block N
//   --state-only         restore only the plug-in's own state, leaving the control ports as they are
//
// Exit codes: 0 success, 1 I/O or plug-in loading failure, 2 usage error.

#include "support/LilvPortDefault.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Assigns URIs consecutive integer ids and can turn an id back into its text. Slot 0 of uris is
// occupied from the start because LV2 reserves URID 0 as invalid, so the first URI mapped gets 1,
// the second 2. ids and uris must grow together: the id is the index into uris.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris{""};

    LV2_URID map(const char* uri)
    {
        // The same URI must give the same number for the whole run, since options, atoms and state
        // properties are compared by id alone.
        auto it = ids.find(uri);
        if (it != ids.end())
            return it->second;
        uris.emplace_back(uri);
        return ids[uri] = LV2_URID(uris.size() - 1);
    }
};

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<UridTable*>(handle)->map(uri);
}

// The inverse lookup for the plug-in and lilv. An id beyond the table gives null rather than an
// out-of-range read.
const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto* table = static_cast<UridTable*>(handle);
    return urid < table->uris.size() ? table->uris[urid].c_str() : nullptr;
}

// Hands the code back so that main can print the reason and leave in a single return statement.
int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "velmor-lv2-host: %s\n", message.c_str());
    return code;
}

// An atom sequence buffer, 8-byte aligned as LV2 requires.
struct AtomBuffer
{
    std::vector<uint64_t> storage;
    // Rounds the byte count up to whole 8-byte words: 65536 bytes become 8192 words, while 10
    // bytes would become 2 words and a capacity of 16. The uint64_t elements are what give the
    // alignment.
    explicit AtomBuffer(size_t bytes) : storage((bytes + 7) / 8) {}
    void* data() { return storage.data(); }
    uint32_t capacity() const { return uint32_t(storage.size() * 8); }
};

struct Setting
{
    std::string symbol;
    float value;
};

// Splits at the first '=' and requires the whole remainder to be a number. "gain=0.5" gives gain
// and 0.5; "gain", "=1", "gain=" and "gain=1x" are refused. The symbol is stored before the number
// has been checked, so use the setting only when this returns true.
bool parseSetting(const std::string& text, Setting& setting)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        return false;
    char* end = nullptr;
    setting.symbol = text.substr(0, eq);
    setting.value = std::strtof(text.c_str() + eq + 1, &end);
    return end != text.c_str() + eq + 1 && *end == '\0';
}

// Port values for lilv's state functions: the host's control values, by symbol.
struct PortValues
{
    // Borrowed pointers, handed to lilv's callbacks as userData; the plug-in, world and vector
    // must outlive the state calls. values is indexed by port index, not by the order of the
    // symbols.
    const LilvPlugin* plugin;
    LilvWorld* world;
    std::vector<float>* values;
    LV2_URID floatType;
};

// Called by lilv while it captures a state. The result points into the host's live control values,
// so it holds whatever the port has at that moment. For an unknown symbol it returns null and
// leaves size and type unwritten.
const void* portValueOf(const char* symbol, void* userData, uint32_t* size, uint32_t* type)
{
    auto* ports = static_cast<PortValues*>(userData);
    LilvNode* node = lilv_new_string(ports->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(ports->plugin, node);
    lilv_node_free(node);
    if (port == nullptr)
        return nullptr;
    *size = sizeof(float);
    *type = ports->floatType;
    return &(*ports->values)[lilv_port_get_index(ports->plugin, port)];
}

// Called by lilv while it restores a state. Writing to the vector is enough to reach the plug-in,
// because its control ports are connected to those same floats and it reads them at the next run.
void setPortValue(const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type)
{
    auto* ports = static_cast<PortValues*>(userData);
    // A value stored as another type, such as a double or an integer, is skipped and the port
    // keeps what it had; copying its bytes into a float would give a wrong number.
    if (size != sizeof(float) || type != ports->floatType)
        return;
    LilvNode* node = lilv_new_string(ports->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(ports->plugin, node);
    lilv_node_free(node);
    if (port != nullptr)
        std::memcpy(&(*ports->values)[lilv_port_get_index(ports->plugin, port)], value, sizeof(float));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return fail(2, "usage: velmor-lv2-host BUNDLE_DIR PLUGIN_URI INPUT OUTPUT [SYMBOL=VALUE ...] [options]");

    std::string bundle = argv[1];
    if (bundle.back() != '/')
        bundle += '/';
    const std::string pluginUri = argv[2];
    const char* inputPath = argv[3];
    const char* outputPath = argv[4];

    int blockSize = 512;
    float bpmOnce = 0.0f;
    bool noFeatures = false, stateOnly = false;
    const char* reportPath = nullptr;
    const char* saveStatePath = nullptr;
    const char* loadStatePath = nullptr;
    long saveStateAfter = -1, saveStateAt = -1, restoreAt = -1;
    std::vector<Setting> settings, laterSettings;
    std::vector<long> laterBlocks; // the block before which each of laterSettings is set
    for (int i = 5; i < argc; ++i)
    {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        Setting setting;
        if (arg == "--block" && hasValue)
            blockSize = std::atoi(argv[++i]);
        else if (arg == "--no-features")
            noFeatures = true;
        else if (arg == "--state-only")
            stateOnly = true;
        else if (arg == "--bpm-once" && hasValue)
            bpmOnce = std::strtof(argv[++i], nullptr);
        else if (arg == "--report" && hasValue)
            reportPath = argv[++i];
        else if (arg == "--save-state-after" && hasValue)
            saveStateAfter = std::atol(argv[++i]);
        else if (arg == "--save-state-at" && hasValue)
            saveStateAt = std::atol(argv[++i]);
        else if (arg == "--save-state" && hasValue)
            saveStatePath = argv[++i];
        else if (arg == "--load-state" && hasValue)
            loadStatePath = argv[++i];
        else if (arg == "--restore-at" && hasValue)
            restoreAt = std::atol(argv[++i]);
        else if (arg == "--set-at" && i + 2 < argc)
        {
            laterBlocks.push_back(std::atol(argv[++i]));
            if (!parseSetting(argv[++i], setting))
                return fail(2, std::string("expected SYMBOL=VALUE after --set-at, got '") + argv[i] + "'");
            laterSettings.push_back(setting);
        }
        else if (parseSetting(arg, setting))
            settings.push_back(setting);
        else
            return fail(2, "expected SYMBOL=VALUE or an option, got '" + arg + "'");
    }
    if (blockSize <= 0)
        return fail(2, "block size must be positive");
    if (loadStatePath != nullptr && restoreAt < 0)
        restoreAt = 0;

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(inputPath, SFM_READ, &inInfo);
    if (in == nullptr)
        return fail(1, std::string("cannot read ") + inputPath + ": " + sf_strerror(nullptr));
    const int channels = inInfo.channels;
    const double sampleRate = inInfo.samplerate;

    LilvWorld* world = lilv_world_new();
    LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, bundle.c_str());
    lilv_world_load_bundle(world, bundleNode);
    LilvNode* uriNode = lilv_new_uri(world, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    if (plugin == nullptr)
        return fail(1, "no plug-in " + pluginUri + " in " + bundle);

    UridTable urids;
    LV2_URID_Map map{&urids, mapUri};
    LV2_URID_Unmap unmap{&urids, unmapUri};
    // 64-bit block lengths, as Audacity passes them.
    const int64_t maxBlock = blockSize, minBlock = 0;
    const int32_t sequenceSize = 65536;
    const float rate = float(sampleRate);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int64_t), urids.map(LV2_ATOM__Long), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int64_t), urids.map(LV2_ATOM__Long), &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), urids.map(LV2_ATOM__Int), &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), urids.map(LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* allFeatures[] = {&mapFeature, &unmapFeature, &optionsFeature, nullptr};
    const LV2_Feature* none[] = {nullptr};
    const LV2_Feature* const* features = noFeatures ? none : allFeatures;

    LilvInstance* instance = lilv_plugin_instantiate(plugin, sampleRate, features);
    if (instance == nullptr)
        return fail(1, "could not instantiate " + pluginUri);

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports(plugin);
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controlValues(numPorts, 0.0f);
    std::vector<uint32_t> controlOutputs;
    std::map<std::string, uint32_t> controlInputs;
    AtomBuffer events(65536);
    bool haveEvents = false;

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            auto& list = isInput ? audioIn : audioOut;
            list.emplace_back(size_t(blockSize), 0.0f);
            lilv_instance_connect_port(instance, p, list.back().data());
        }
        else if (lilv_port_is_a(plugin, port, atomClass) && isInput && !noFeatures)
        {
            haveEvents = true;
            lilv_instance_connect_port(instance, p, events.data());
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            controlValues[p] = lilvPortDefault(plugin, port);
            lilv_instance_connect_port(instance, p, &controlValues[p]);
            if (isInput)
                controlInputs[symbol] = p;
            else
                controlOutputs.push_back(p);
        }
        else
        {
            lilv_instance_connect_port(instance, p, nullptr);
        }
    }

    if (audioIn.size() != size_t(channels) || audioOut.size() != size_t(channels))
    {
        // LV2 ports are fixed by the bundle, so the file's channel count must match them.
        return fail(1, "the plug-in has " + std::to_string(audioIn.size()) + " inputs, the file has " +
                           std::to_string(channels) + " channels");
    }

    auto known = [&](const std::vector<Setting>& list)
    { return std::all_of(list.begin(), list.end(), [&](const Setting& s) { return controlInputs.count(s.symbol) > 0; }); };
    if (!known(settings) || !known(laterSettings))
        return fail(2, "the plug-in has no control input of a symbol given");
    auto apply = [&](const std::vector<Setting>& list)
    {
        for (const auto& setting : list)
            controlValues[controlInputs[setting.symbol]] = setting.value;
    };
    apply(settings);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    auto forgeEvents = [&](long block)
    {
        lv2_atom_forge_set_buffer(&forge, static_cast<uint8_t*>(events.data()), events.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        if (block == 0 && bpmOnce > 0.0f)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame objectFrame;
            lv2_atom_forge_object(&forge, &objectFrame, 0, urids.map(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, bpmOnce);
            lv2_atom_forge_key(&forge, urids.map(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, 1.0f);
            lv2_atom_forge_key(&forge, urids.map(LV2_TIME__frame));
            lv2_atom_forge_long(&forge, 0);
            lv2_atom_forge_pop(&forge, &objectFrame);
        }
        lv2_atom_forge_pop(&forge, &sequenceFrame);
    };

    std::FILE* report = reportPath != nullptr ? std::fopen(reportPath, "w") : nullptr;
    if (reportPath != nullptr && report == nullptr)
        return fail(1, std::string("cannot write ") + reportPath);

    PortValues portValues{plugin, world, &controlValues, urids.map(LV2_ATOM__Float)};
    LilvState* savedState = nullptr;
    if (loadStatePath != nullptr)
    {
        // From text, which lilv searches for the state's own subject (a file's subject is its URI).
        std::ifstream file(loadStatePath);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        savedState = text.empty() ? nullptr : lilv_state_new_from_string(world, &map, text.c_str());
        if (savedState == nullptr)
            return fail(1, std::string("cannot read a state from ") + loadStatePath);
    }

    SF_INFO outInfo = inInfo;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(outputPath, SFM_WRITE, &outInfo);
    if (out == nullptr)
        return fail(1, std::string("cannot write ") + outputPath + ": " + sf_strerror(nullptr));

    lilv_instance_activate(instance);
    std::vector<float> interleaved(size_t(blockSize) * size_t(channels));
    for (long block = 0;; ++block)
    {
        const sf_count_t frames = sf_readf_float(in, interleaved.data(), blockSize);
        if (frames <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            for (sf_count_t i = 0; i < frames; ++i)
                audioIn[size_t(c)][size_t(i)] = interleaved[size_t(i) * size_t(channels) + size_t(c)];

        for (std::size_t k = 0; k < laterSettings.size(); ++k)
            if (laterBlocks[k] == block)
                controlValues[controlInputs[laterSettings[k].symbol]] = laterSettings[k].value;
        if (haveEvents)
            forgeEvents(block);
        if (block == restoreAt && savedState != nullptr)
            lilv_state_restore(savedState, instance, stateOnly ? nullptr : setPortValue, &portValues, 0, features);

        auto saveState = [&]() -> bool
        {
            if (savedState != nullptr)
                lilv_state_free(savedState);
            savedState = lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr,
                                                      portValueOf, &portValues, 0, features);
            if (saveStatePath == nullptr)
                return true;
            const std::filesystem::path path(saveStatePath);
            const auto dir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
            return savedState != nullptr &&
                   lilv_state_save(world, &map, &unmap, savedState, "urn:velmor:test:saved-state", dir.c_str(),
                                   path.filename().c_str()) == 0;
        };
        if (block == saveStateAt && !saveState())
            return fail(1, std::string("cannot save the state to ") + saveStatePath);

        lilv_instance_run(instance, uint32_t(frames));

        if (report != nullptr)
            for (uint32_t p : controlOutputs)
                std::fprintf(report, "%ld %s %.9g\n", block,
                             lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, p))),
                             double(controlValues[p]));
        if (block == saveStateAfter && !saveState())
            return fail(1, std::string("cannot save the state to ") + saveStatePath);

        for (int c = 0; c < channels; ++c)
            for (sf_count_t i = 0; i < frames; ++i)
                interleaved[size_t(i) * size_t(channels) + size_t(c)] = audioOut[size_t(c)][size_t(i)];
        sf_writef_float(out, interleaved.data(), frames);
    }
    lilv_instance_deactivate(instance);
    if (savedState != nullptr)
        lilv_state_free(savedState);
    if (report != nullptr)
        std::fclose(report);
    lilv_instance_free(instance);
    sf_close(out);
    sf_close(in);

    lilv_node_free(audioClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_node_free(controlClass);
    lilv_node_free(uriNode);
    lilv_node_free(bundleNode);
    lilv_world_free(world);
    return 0;
}
