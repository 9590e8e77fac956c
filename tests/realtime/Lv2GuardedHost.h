// The LV2 plug-in in a lilv host of the tests' and benchmarks' own: URID map and unmap, options
// with the block length as a 64-bit integer, its control ports set from the block's changes and its
// tempo and transport sent as a time:Position on its atom input.
#pragma once

#include "realtime/AudioThreadGuard.h"
#include "realtime/GuardedSession.h"
#include "support/LilvPortDefault.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmor::realtime
{
// Turns URIs into small integers and back, for the plug-in, lilv and the host alike. The host
// holds it by reference, so ids stay the same when prepare() replaces the instance.
struct Urids
{
    std::map<std::string, LV2_URID> ids;
    // An id is an index into this table. Slot 0 is filled from the start because LV2 reserves URID
    // 0 as invalid, so the first URI mapped gets 1.
    std::vector<std::string> names{""};
    std::mutex lock;

    LV2_URID map(const char* uri)
    {
        const std::lock_guard<std::mutex> hold(lock);
        // For a known URI emplace changes nothing and yields its old id. The name is appended only
        // when the id is new, which keeps names.size() equal to the next free id.
        const auto [it, added] = ids.emplace(uri, LV2_URID(names.size()));
        if (added)
            names.emplace_back(uri);
        return it->second;
    }
    const char* unmap(LV2_URID id)
    {
        const std::lock_guard<std::mutex> hold(lock);
        return id < names.size() ? names[id].c_str() : nullptr;
    }
};

// One instance in a lilv host, with the host's buffers for it. The editor is not shown here: the
// LV2 UI is a program of the host's, not the plug-in's audio path.
class Lv2GuardedHost final : public GuardedHost
{
public:
    // The world, the plug-in description and the ids are borrowed and must outlive this object,
    // whose destructor still frees an instance made from them.
    Lv2GuardedHost(LilvWorld* world, const LilvPlugin* plugin, Urids& urids, double sampleRate)
        : world(world), plugin(plugin), urids(urids)
    {
        instantiate(sampleRate);
    }

    ~Lv2GuardedHost() override { release(); }

    // False when instantiation failed, and also when no port has the symbol "enabled", since
    // process() would then drop the script's bypass switches.
    bool isReady() const { return instance != nullptr && enabledPort.has_value(); }

    // LV2 has no separate prepare: a new rate is a new instance, which takes up the old one's state.
    void prepare(double sampleRate, int) override
    {
        if (instance != nullptr && sampleRate == rate)
            return;
        // The state has to be read while the old instance still exists, so this comes before
        // release().
        const auto state = instance != nullptr ? saveState() : std::vector<char>();
        release();
        instantiate(sampleRate);
        if (!state.empty())
            restoreState(state);
    }

    // The host's work for one block, then the plug-in's run() inside the guard.
    void process(const SessionBlock& block, const float* const* input, float* const* output) override
    {
        for (int c = 0; c < 2; ++c)
        {
            // The plug-in reads its input from buffers connected once in instantiate(), so the
            // block is copied there; numFrames must not exceed their 4096 frames. The outputs are
            // the caller's own buffers and are connected anew for each block.
            std::copy(input[c], input[c] + block.numFrames, in[c].begin());
            lilv_instance_connect_port(instance, outputPorts[std::size_t(c)], output[c]);
        }
        // The script's index serves directly as the port index, so the parameters must be the
        // plug-in's first ports, in the script's order. The change {3, 0.0} writes controls[3],
        // which port 3 is connected to, and the next run() reads it.
        for (int k = 0; k < block.numChanges; ++k)
            controls[std::size_t(block.changes[std::size_t(k)].first)] = block.changes[std::size_t(k)].second;
        // Hosts that offer a bypass drive the plug-in's enabled port with it: 0 is bypassed.
        if (block.bypass && enabledPort)
            controls[*enabledPort] = *block.bypass ? 0.0f : 1.0f;

        // Starts again at the front of the buffer for each block, so the last block's event is
        // overwritten. The size is in bytes: 16384 floats make 65536.
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(events.data()), sizeof(float) * events.size());
        LV2_Atom_Forge_Frame sequence;
        // Written even when the block has no position, so that the plug-in finds a valid, empty
        // sequence and not the last block's event.
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (block.hasPosition)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, position);
            lv2_atom_forge_key(&forge, beatsPerMinute);
            lv2_atom_forge_float(&forge, float(block.bpm));
            lv2_atom_forge_key(&forge, speed);
            lv2_atom_forge_float(&forge, block.playing ? 1.0f : 0.0f);
            lv2_atom_forge_pop(&forge, &object);
        }
        // Frames are popped innermost first. Whatever is forged while a frame is open adds to its
        // size, which is how the sequence comes to cover the position object.
        lv2_atom_forge_pop(&forge, &sequence);

        // Opened only after the host's own work, and closed when the function returns: anything
        // added below would be held to the guard's rules too.
        const AudioThreadRegion audioThread;
        lilv_instance_run(instance, std::uint32_t(block.numFrames));
    }

    std::vector<char> saveState() override
    {
        // With no callback to read port values, the state holds only what the plug-in itself
        // saves, not the contents of controls.
        LilvState* state = lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, 0, features);
        char* text = lilv_state_to_string(world, &map, &unmap, state, "urn:velmor:session-state", nullptr);
        // Keeps the terminating zero, because restoreState() hands the bytes to lilv as a C
        // string.
        std::vector<char> saved(text, text + std::strlen(text) + 1);
        lilv_free(text);
        lilv_state_free(state);
        return saved;
    }

    void restoreState(const std::vector<char>& saved) override
    {
        // Text that lilv cannot parse gives no state, and the instance is left as it was.
        LilvState* state = lilv_state_new_from_string(world, &map, saved.data());
        if (state == nullptr)
            return;
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features);
        lilv_state_free(state);
    }

    // Like a host's generic slider: the port's value, seen by the next run().
    void editFromHost(int index, float normalised) override
    {
        // For index 3, 0.5 becomes 50; for index 1, whose range is skewed, it becomes 0.5^4 * 2500
        // = 156.25.
        controls[std::size_t(index)] = SessionScript::plain(index, normalised);
    }

    unsigned long openEditor() override { return 0; }
    void closeEditor() override {}
    void runEventLoop(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    bool sawGestureFromEditor() const override { return false; }

private:
    void instantiate(double sampleRate)
    {
        rate = sampleRate;
        map = {&urids, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->map(uri); }};
        unmap = {&urids, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*>(h)->unmap(id); }};
        const auto id = [&](const char* uri) { return urids.map(uri); };
        // The plug-in gets a pointer to the value, not the value, so maxBlock is a member that
        // lives as long as the instance.
        options[0] = {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int64_t), id(LV2_ATOM__Long),
                      &maxBlock};
        // A zeroed entry ends the option list.
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        mapFeature = {LV2_URID__map, &map};
        unmapFeature = {LV2_URID__unmap, &unmap};
        optionsFeature = {LV2_OPTIONS__options, options};
        instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        // Sized before any address is taken: the plug-in keeps pointers to the elements, so the
        // vector must not grow while the instance lives. Each new instance starts from the ports'
        // defaults.
        controls.assign(lilv_plugin_get_num_ports(plugin), 0.0f);
        // Count the audio ports in port order, so the first input is channel 0. There is room for
        // two each way.
        int ins = 0, outs = 0;
        for (std::uint32_t p = 0; p < controls.size(); ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass) && input)
                lilv_instance_connect_port(instance, p, in[ins++].data());
            else if (lilv_port_is_a(plugin, port, audioClass))
                outputPorts[std::size_t(outs++)] = p;
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                controls[p] = lilvPortDefault(plugin, port);
                lilv_instance_connect_port(instance, p, &controls[p]);
            }
            else
                lilv_instance_connect_port(instance, p, events.data());
        }
        LilvNode* enabledSymbol = lilv_new_string(world, "enabled");
        if (const LilvPort* enabled = lilv_plugin_get_port_by_symbol(plugin, enabledSymbol))
            enabledPort = lilv_port_get_index(plugin, enabled);
        lilv_node_free(enabledSymbol);
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        // Looks up the atom types through map, which must be set by now. The URIDs below are kept
        // so that process() needs no lookup.
        lv2_atom_forge_init(&forge, &map);
        position = urids.map(LV2_TIME__Position);
        beatsPerMinute = urids.map(LV2_TIME__beatsPerMinute);
        speed = urids.map(LV2_TIME__speed);
        lilv_instance_activate(instance);
    }

    void release()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        // Cleared so that a second release(), or one after a failed instantiation, does nothing.
        instance = nullptr;
    }

    LilvWorld* world;
    const LilvPlugin* plugin;
    Urids& urids;
    double rate = 0.0;
    LV2_URID position = 0, beatsPerMinute = 0, speed = 0;
    std::array<std::uint32_t, 2> outputPorts{};
    std::optional<std::uint32_t> enabledPort;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    const std::int64_t maxBlock = 4096;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{};
    // These point at members of this object, as the connected control ports do, so it must stay at
    // the address where it was built.
    const LV2_Feature* features[4] = {&mapFeature, &unmapFeature, &optionsFeature, nullptr};
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> in[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    std::vector<float> events = std::vector<float>(16384);
    LV2_Atom_Forge forge{};
};
} // namespace velmor::realtime
