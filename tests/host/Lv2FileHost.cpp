// A minimal LV2 host on lilv: loads a plug-in bundle, sets parameters through patch:Set messages on
// the plug-in's atom control port (that is how JUCE-built LV2 plug-ins expose parameters), and runs
// a sound file through it block by block.
//
//   velmor-lv2-host BUNDLE_DIR PLUGIN_URI INPUT.wav OUTPUT.wav [PARAM_ID=VALUE ...] [options]
//
//   --block N            block size (default 512)
//   --bpm-once BPM       send a time:Position (tempo, rolling) in the first block only, as hosts do
//                        that report the transport only when it changes
//   --report FILE        write every patch:Set the plug-in sends, one "block property value" a line
//   --save-state-after K capture the plug-in's state (LV2 state interface) after block K
//   --set-at M ID=VALUE  send one more patch:Set before block M
//   --restore-at N       restore the captured state before block N
//
// Exit codes: 0 success, 1 I/O or plug-in loading failure, 2 usage error.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris{""};

    LV2_URID map(const char* uri)
    {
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

const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto* table = static_cast<UridTable*>(handle);
    return urid < table->uris.size() ? table->uris[urid].c_str() : nullptr;
}

int fail(int code, const std::string& message)
{
    std::fprintf(stderr, "velmor-lv2-host: %s\n", message.c_str());
    return code;
}

// An atom sequence buffer, 8-byte aligned as LV2 requires.
struct AtomBuffer
{
    std::vector<uint64_t> storage;
    explicit AtomBuffer(size_t bytes) : storage((bytes + 7) / 8) {}
    void* data() { return storage.data(); }
    uint32_t capacity() const { return uint32_t(storage.size() * 8); }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return fail(2,
                    "usage: velmor-lv2-host BUNDLE_DIR PLUGIN_URI INPUT OUTPUT [ID=VALUE ...] [--block N]");

    std::string bundle = argv[1];
    if (bundle.back() != '/')
        bundle += '/';
    const std::string pluginUri = argv[2];
    const char* inputPath = argv[3];
    const char* outputPath = argv[4];

    int blockSize = 512;
    float bpmOnce = 0.0f;
    const char* reportPath = nullptr;
    long saveStateAfter = -1, restoreAt = -1, setAt = -1;
    // (identifier, value): what the first block sets, and what --set-at sends later.
    std::vector<std::pair<std::string, float>> settings, laterSettings;
    for (int i = 5; i < argc; ++i)
    {
        std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--block" && hasValue)
            blockSize = std::atoi(argv[++i]);
        else if (arg == "--bpm-once" && hasValue)
            bpmOnce = std::strtof(argv[++i], nullptr);
        else if (arg == "--report" && hasValue)
            reportPath = argv[++i];
        else if (arg == "--save-state-after" && hasValue)
            saveStateAfter = std::atol(argv[++i]);
        else if (arg == "--restore-at" && hasValue)
            restoreAt = std::atol(argv[++i]);
        else if (arg == "--set-at" && i + 2 < argc)
        {
            setAt = std::atol(argv[++i]);
            const std::string setting = argv[++i];
            const auto eq = setting.find('=');
            if (eq == std::string::npos)
                return fail(2, "expected ID=VALUE after --set-at, got '" + setting + "'");
            laterSettings.emplace_back(setting.substr(0, eq), std::strtof(setting.c_str() + eq + 1, nullptr));
        }
        else
        {
            const auto eq = arg.find('=');
            if (eq == std::string::npos)
                return fail(2, "expected ID=VALUE, got '" + arg + "'");
            settings.emplace_back(arg.substr(0, eq), std::strtof(arg.c_str() + eq + 1, nullptr));
        }
    }
    if (blockSize <= 0)
        return fail(2, "block size must be positive");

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
    const int32_t maxBlock = blockSize, minBlock = 0, sequenceSize = 65536;
    const float rate = float(sampleRate);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), urids.map(LV2_ATOM__Int), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__sequenceSize), sizeof(int32_t), urids.map(LV2_ATOM__Int), &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float), urids.map(LV2_ATOM__Float), &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};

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
    AtomBuffer controlIn(65536), notifyOut(65536);
    bool haveControlIn = false, haveNotifyOut = false;

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            auto& list = isInput ? audioIn : audioOut;
            list.emplace_back(size_t(blockSize), 0.0f);
            lilv_instance_connect_port(instance, p, list.back().data());
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            if (isInput)
            {
                haveControlIn = true;
                lilv_instance_connect_port(instance, p, controlIn.data());
            }
            else
            {
                haveNotifyOut = true;
                lilv_instance_connect_port(instance, p, notifyOut.data());
            }
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
            controlValues[p] = def != nullptr ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            lilv_instance_connect_port(instance, p, &controlValues[p]);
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

    if (!settings.empty() && !haveControlIn)
        return fail(1, "the plug-in has no atom control port to receive parameters");

    const LV2_URID patchSet = urids.map(LV2_PATCH__Set);
    const LV2_URID patchProperty = urids.map(LV2_PATCH__property);
    const LV2_URID patchValue = urids.map(LV2_PATCH__value);
    const LV2_URID atomChunk = urids.map(LV2_ATOM__Chunk);
    const LV2_URID atomFloat = urids.map(LV2_ATOM__Float);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);

    // The plug-in names each parameter property <plugin URI>:<parameter id>.
    const std::string propertyPrefix = pluginUri + ":";
    auto forgeSettings = [&](long block)
    {
        lv2_atom_forge_set_buffer(&forge, static_cast<uint8_t*>(controlIn.data()), controlIn.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        const auto& now = block == 0 ? settings : laterSettings;
        if (block == 0 || block == setAt)
        {
            for (const auto& [id, value] : now)
            {
                lv2_atom_forge_frame_time(&forge, 0);
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_object(&forge, &objectFrame, 0, patchSet);
                lv2_atom_forge_key(&forge, patchProperty);
                lv2_atom_forge_urid(&forge, urids.map((propertyPrefix + id).c_str()));
                lv2_atom_forge_key(&forge, patchValue);
                lv2_atom_forge_float(&forge, value);
                lv2_atom_forge_pop(&forge, &objectFrame);
            }
        }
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

    // The patch:Set messages the plug-in sent in the block just run.
    std::FILE* report = reportPath != nullptr ? std::fopen(reportPath, "w") : nullptr;
    if (reportPath != nullptr && report == nullptr)
        return fail(1, std::string("cannot write ") + reportPath);
    auto reportPatchSets = [&](long block)
    {
        const auto* sequence = static_cast<const LV2_Atom_Sequence*>(notifyOut.data());
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            if (event->body.type != urids.map(LV2_ATOM__Object))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || value->type != atomFloat)
                continue;
            std::string name = unmapUri(&urids, reinterpret_cast<const LV2_Atom_URID*>(property)->body);
            if (name.rfind(propertyPrefix, 0) == 0)
                name.erase(0, propertyPrefix.size());
            std::fprintf(report, "%ld %s %g\n", block, name.c_str(),
                         double(reinterpret_cast<const LV2_Atom_Float*>(value)->body));
        }
    };

    // The plug-in's state as the LV2 state interface keeps it; the plug-in has no control ports
    // worth saving, so none are asked for.
    LilvState* savedState = nullptr;
    auto noPortValue = [](const char*, void*, uint32_t*, uint32_t*) -> const void* { return nullptr; };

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

        if (haveControlIn)
            forgeSettings(block);
        if (haveNotifyOut)
        {
            auto* seq = static_cast<LV2_Atom_Sequence*>(notifyOut.data());
            seq->atom.size = notifyOut.capacity() - sizeof(LV2_Atom);
            seq->atom.type = atomChunk;
        }
        if (block == restoreAt && savedState != nullptr)
            lilv_state_restore(savedState, instance, nullptr, nullptr, 0, features);

        lilv_instance_run(instance, uint32_t(frames));

        if (report != nullptr && haveNotifyOut)
            reportPatchSets(block);
        if (block == saveStateAfter)
            savedState = lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr,
                                                      nullptr, noPortValue, nullptr, 0, features);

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
