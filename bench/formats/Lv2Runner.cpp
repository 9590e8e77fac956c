/*
 * Loads one LV2 bundle into a private lilv world, finds the plug-in by URI, then instantiates and
 * wires it. The port loop gives the plug-in raw addresses into vectors the runner owns; these keep
 * their size afterwards, so nothing is reconnected between blocks. If lookup or instantiation
 * fails, the constructor stops early with a message and a null instance; control() then finds
 * nothing and run() must not be called.
 */
#include "formats/Lv2Runner.h"

#include "support/LilvPortDefault.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>

#include <cstdint>

LilvInstance* instantiateAsHost(const LilvPlugin* plugin, double sampleRate, int maxBlock, LV2_URID_Map& map)
{
    const auto id = [&](const char* u) { return map.map(map.handle, u); };
    static const std::int32_t minBlock = 0, sequenceSize = lv2SequenceSize;
    const std::int32_t maxBlockLength = maxBlock;
    // These entries point at maxBlockLength on this stack frame, so the plug-in can read them only
    // during the instantiate call. The zeroed last entry ends the list.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), id(LV2_ATOM__Int), &maxBlockLength},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), id(LV2_ATOM__Int), &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), id(LV2_ATOM__Int), &sequenceSize},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Holds the address of the caller's map, which therefore has to outlive the instance.
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    // Carries no data: its presence is the promise that no run exceeds the maximum block length.
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    return lilv_plugin_instantiate(plugin, sampleRate, features);
}

Lv2Runner::Lv2Runner(const std::string& bundle, const std::string& uri, double sampleRate, int maxBlock)
{
    world = lilv_world_new();
    // lilv expects a bundle URI to end in a slash, hence the one appended.
    LilvNode* bundleNode = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle(world, bundleNode);
    lilv_node_free(bundleNode);
    LilvNode* uriNode = lilv_new_uri(world, uri.c_str());
    // The world owns the plug-in found here, so it is never freed separately.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uriNode);
    lilv_node_free(uriNode);
    if (plugin == nullptr)
    {
        problem = "no plug-in " + uri + " in " + bundle;
        return;
    }

    instance = instantiateAsHost(plugin, sampleRate, maxBlock, urids->map);
    auto& map = urids->map;
    const auto id = [&](const char* u) { return map.map(map.handle, u); };
    constexpr std::int32_t sequenceSize = lv2SequenceSize;
    if (instance == nullptr)
    {
        problem = "lilv could not instantiate " + uri;
        return;
    }

    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports(plugin);
    // Sized for every port index before the loop takes addresses into it; growing it later would
    // leave ports pointing at freed memory.
    controls.assign(numPorts, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        in[c].assign(std::size_t(maxBlock), 0.0f);
        out[c].assign(std::size_t(maxBlock), 0.0f);
    }
    // 64-bit elements give the sequences the 8-byte alignment atoms need: 65536 / 8 = 8192
    // elements.
    eventsIn.assign(sequenceSize / 8, 0);
    eventsOut.assign(sequenceSize / 8, 0);
    int audioIn = 0, audioOut = 0;
    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass))
        {
            auto& buffers = isInput ? in : out;
            int& count = isInput ? audioIn : audioOut;
            // The first two audio ports in each direction get channels 0 and 1 in port order;
            // later ones get null and leave the count at 2.
            lilv_instance_connect_port(instance, p, count < 2 ? buffers[count++].data() : nullptr);
        }
        else if (lilv_port_is_a(plugin, port, controlClass))
        {
            controls[p] = lilvPortDefault(plugin, port);
            // Output control ports are entered too, since isInput is not consulted here.
            controlBySymbol[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = p;
            lilv_instance_connect_port(instance, p, &controls[p]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(isInput ? eventsIn.data() : eventsOut.data());
            sequence->atom.type = id(LV2_ATOM__Sequence);
            // A size covering just the body header means a sequence without events. Atom ports of
            // the same direction share one buffer.
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            if (!isInput)
                eventOutputs.push_back(p);
            lilv_instance_connect_port(instance, p, sequence);
        }
        else
            lilv_instance_connect_port(instance, p, nullptr);
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    lilv_instance_activate(instance);
}

Lv2Runner::~Lv2Runner()
{
    if (instance != nullptr)
    {
        // The instance goes before the world it came from; the URID table and port buffers are
        // members, so they outlive this body.
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    lilv_world_free(world);
}

float* Lv2Runner::control(const std::string& symbol)
{
    const auto found = controlBySymbol.find(symbol);
    // The pointer stays valid for the runner's lifetime, and a value written through it is what
    // the plug-in finds at its next run.
    return found == controlBySymbol.end() ? nullptr : &controls[found->second];
}

void Lv2Runner::run(int numFrames)
{
    // An output sequence is handed over empty with its whole capacity, as hosts do before each run.
    if (!eventOutputs.empty())
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut.data());
        // atom.size leaves out the 8-byte atom header: 65536 - 8 = 65528. It is set again each
        // time because the plug-in may have overwritten it with the size it wrote.
        sequence->atom.size = std::uint32_t(eventsOut.size() * 8 - sizeof(LV2_Atom));
    }
    // numFrames must not exceed the constructor's maxBlock, the length of the audio buffers;
    // nothing here checks it.
    lilv_instance_run(instance, std::uint32_t(numFrames));
}
