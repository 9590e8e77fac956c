// The LV2 plug-in through a session's worth of work (SessionScript) in a lilv host, every run()
// inside the audio-thread guard, while another thread saves and restores its state. Whatever the
// plug-in does on the audio thread that can allocate, wait or call the system fails the test, with
// its stack.
#include "realtime/FrameworkAllowances.h"
#include "realtime/Lv2GuardedHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using velmor::realtime::Lv2GuardedHost;
using velmor::realtime::Urids;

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
    // The port's value reaches the parameter in the plug-in's own run, before any processing.
    velmor::realtime::allowAlong(
        "pthread_mutex_lock",
        velmor::realtime::along(velmor::realtime::adapterToldOfNewValue,
                                {"Lv2Plugin::applyChangedParameterPorts", "Lv2Plugin::run(", "Lv2Entry.cpp"}),
        "the framework's parameter tells its listeners under its own lock");

    Urids urids;
    std::mt19937 random(11);
    auto session = std::make_unique<Lv2GuardedHost>(world, plugin, urids, 48000.0);
    ASSERT_TRUE(session->isReady());

    // Saves run beside the audio; the host pauses the audio for a restore, as LV2 hosts do.
    std::mutex running, swapping;
    std::atomic<bool> stop{false};
    std::atomic<int> saves{0}, restores{0};
    std::thread stateThread(
        [&]
        {
            std::vector<char> kept;
            while (!stop)
            {
                {
                    const std::lock_guard<std::mutex> holdInstance(swapping);
                    auto state = session->saveState();
                    ++saves;
                    if (!kept.empty() && saves % 4 == 0)
                    {
                        const std::lock_guard<std::mutex> hold(running);
                        session->restoreState(kept);
                        ++restores;
                    }
                    kept = std::move(state);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });

    SessionScript script(VELMOR_SESSION_SECONDS, 48000.0);
    SessionBlock block;
    std::vector<float> in[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    std::vector<float> out[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    bool finite = true, rateChanged = false;
    while (script.next(block))
    {
        // Half way, in the silence, the host moves to another rate: a new instance, outside the guard.
        if (!rateChanged && script.framesDone() > std::int64_t(VELMOR_SESSION_SECONDS * 48000.0 * 0.55))
        {
            rateChanged = true;
            const std::lock_guard<std::mutex> holdInstance(swapping);
            const std::lock_guard<std::mutex> hold(running);
            session->prepare(44100.0, 4096);
        }
        for (auto& channel : in)
            for (int i = 0; i < block.numFrames; ++i)
                channel[std::size_t(i)] = block.silent ? 0.0f : noise(random);
        const std::lock_guard<std::mutex> hold(running);
        session->process(block, inputs, outputs);
        for (const auto& channel : out)
            for (int i = 0; i < block.numFrames; ++i)
                finite = finite && std::isfinite(channel[std::size_t(i)]);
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
