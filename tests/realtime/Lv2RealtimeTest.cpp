// The LV2 plug-in through a session's worth of work (SessionScript) in a lilv host, every run()
// inside the audio-thread guard, while another thread saves and restores its state. Whatever the
// plug-in does on the audio thread that can allocate, wait or call the system fails the test, with
// its stack.
#include "realtime/AudioThreadGuard.h"
#include "realtime/SessionScript.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Urids
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names{""};
    std::mutex lock;

    LV2_URID map(const char* uri)
    {
        const std::lock_guard<std::mutex> hold(lock);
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

// One instance and the host's buffers for it.
class Lv2Session
{
public:
    Lv2Session(LilvWorld* world, const LilvPlugin* plugin, Urids& urids, double sampleRate)
        : plugin(plugin), urids(urids)
    {
        map = {&urids, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->map(uri); }};
        unmap = {&urids, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*>(h)->unmap(id); }};
        const auto id = [&](const char* uri) { return urids.map(uri); };
        options[0] = {LV2_OPTIONS_INSTANCE, 0, id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int64_t), id(LV2_ATOM__Long),
                      &maxBlock};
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
        controls.assign(lilv_plugin_get_num_ports(plugin), 0.0f);
        int ins = 0, outs = 0;
        for (std::uint32_t p = 0; p < controls.size(); ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
                lilv_instance_connect_port(instance, p, input ? in[ins++].data() : out[outs++].data());
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                LilvNode* def = nullptr;
                lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
                controls[p] = def != nullptr ? lilv_node_as_float(def) : 0.0f;
                lilv_node_free(def);
                lilv_instance_connect_port(instance, p, &controls[p]);
            }
            else
                lilv_instance_connect_port(instance, p, events.data());
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        lv2_atom_forge_init(&forge, &map);
        lilv_instance_activate(instance);
    }

    ~Lv2Session()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
    }

    bool isReady() const { return instance != nullptr; }

    // The host's work for one block, then the plug-in's run() inside the guard.
    void run(const SessionBlock& block, std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.numFrames; ++i)
                in[c][std::size_t(i)] = block.silent ? 0.0f : noise(random);
        for (int k = 0; k < block.numChanges; ++k)
            controls[std::size_t(block.changes[std::size_t(k)].first)] = block.changes[std::size_t(k)].second;

        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(events.data()), sizeof(float) * events.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        if (block.hasPosition)
        {
            lv2_atom_forge_frame_time(&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
            lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float(&forge, float(block.bpm));
            lv2_atom_forge_key(&forge, urids.map(LV2_TIME__speed));
            lv2_atom_forge_float(&forge, block.playing ? 1.0f : 0.0f);
            lv2_atom_forge_pop(&forge, &object);
        }
        lv2_atom_forge_pop(&forge, &sequence);

        const AudioThreadRegion audioThread;
        lilv_instance_run(instance, std::uint32_t(block.numFrames));
    }

    bool outputIsFinite(int numFrames) const
    {
        for (const auto& channel : out)
            for (int i = 0; i < numFrames; ++i)
                if (!std::isfinite(channel[std::size_t(i)]))
                    return false;
        return true;
    }

    LilvState* save()
    {
        return lilv_state_new_from_instance(plugin, instance, &map, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            0, features);
    }

    void restore(const LilvState* state) { lilv_state_restore(state, instance, nullptr, nullptr, 0, features); }

private:
    const LilvPlugin* plugin;
    Urids& urids;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    const std::int64_t maxBlock = 4096;
    LV2_Options_Option options[2]{};
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{};
    const LV2_Feature* features[4] = {&mapFeature, &unmapFeature, &optionsFeature, nullptr};
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<float> in[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    std::vector<float> out[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    std::vector<float> events = std::vector<float>(16384);
    LV2_Atom_Forge forge{};
};
} // namespace

TEST(Lv2AudioThread, ASessionNeitherAllocatesNorWaitsNorCallsTheSystem)
{
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, (std::string(VELMOR_LV2_BUNDLE) + "/").c_str());
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, VELMOR_LV2_URI);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    ASSERT_NE(plugin, nullptr);

    // The framework's parameters tell their own listeners under a lock of their own, which the
    // plug-in cannot reach; it waits only while another thread changes that same parameter at that
    // very moment, for as long as the change queue takes to note it (a few atomic operations).
    velmorGuardAllow("pthread_mutex_lock", "AudioProcessorValueTreeState::ParameterAdapter",
                     "the framework's parameter tells its listeners under its own lock");

    Urids urids;
    std::mt19937 random(11);
    auto session = std::make_unique<Lv2Session>(world, plugin, urids, 48000.0);
    ASSERT_TRUE(session->isReady());

    // Saves run beside the audio; the host pauses the audio for a restore, as LV2 hosts do.
    std::mutex running, swapping;
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, restores{0};
    std::thread stateThread(
        [&]
        {
            LilvState* kept = nullptr;
            while (!stop)
            {
                {
                    const std::lock_guard<std::mutex> holdInstance(swapping);
                    LilvState* state = session->save();
                    ++saves;
                    if (kept != nullptr && saves % 4 == 0)
                    {
                        const std::lock_guard<std::mutex> hold(running);
                        session->restore(kept);
                        ++restores;
                    }
                    if (kept != nullptr)
                        lilv_state_free(kept);
                    kept = state;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            lilv_state_free(kept);
        });

    SessionScript script(VELMOR_SESSION_SECONDS, 48000.0);
    SessionBlock block;
    bool finite = true, rateChanged = false;
    while (script.next(block))
    {
        // Half way, in the silence, the host moves to another rate: a new instance, outside the guard.
        if (!rateChanged && script.framesDone() > std::int64_t(VELMOR_SESSION_SECONDS * 48000.0 * 0.55))
        {
            rateChanged = true;
            const std::lock_guard<std::mutex> holdInstance(swapping);
            const std::lock_guard<std::mutex> hold(running);
            LilvState* state = session->save();
            session = std::make_unique<Lv2Session>(world, plugin, urids, 44100.0);
            session->restore(state);
            lilv_state_free(state);
        }
        const std::lock_guard<std::mutex> hold(running);
        session->run(block, random);
        finite = finite && session->outputIsFinite(block.numFrames);
    }
    stop = true;
    stateThread.join();

    EXPECT_TRUE(finite);
    EXPECT_GT(restores.load(), 0);
    EXPECT_EQ(velmorGuardReport(stderr), 0);

    session.reset();
    lilv_node_free(uri);
    lilv_node_free(bundle);
    lilv_world_free(world);
}
