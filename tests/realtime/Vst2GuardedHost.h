// The VST 2-compatible plug-in in a host of the tests' and benchmarks' own, on the plug-in's C
// interface (declared by FST): the framework's version-2 hosting fills the transport the plug-in
// asks for only inside its own process call, which would put the host's work into the guard's
// region. Here the region holds exactly what a version-2 host calls on its audio thread:
// setParameter for the block's automation, then processReplacing.
#pragma once

#include "host/PluginPaths.h"

#include <pluginterfaces/fst/aeffectx.h>

#include "realtime/AudioThreadGuard.h"
#include "realtime/GuardedSession.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace velmor::realtime
{

class Vst2GuardedHost final : public GuardedHost
{
public:
    explicit Vst2GuardedHost(_XDisplay* display = nullptr) : display(display)
    {
        const auto path = velmor::hosttest::pluginPath("VELMOR_VST2_LIBRARY", VELMOR_VST2_LIBRARY);
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        using Entry = AEffect* (*)(audioMasterCallback);
        auto entry = library != nullptr ? reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain")) : nullptr;
        if (entry == nullptr)
            return;
        // The plug-in may call back before the entry returns; there is one host at a time here.
        current = this;
        effect = entry(&Vst2GuardedHost::hostCallback);
        if (effect != nullptr)
            dispatch(effOpen);
    }

    ~Vst2GuardedHost() override
    {
        if (effect != nullptr)
        {
            closeEditor();
            suspend();
            dispatch(effClose);
        }
        if (parent != 0)
            destroyParentWindow(display, parent);
        if (library != nullptr)
            dlclose(library);
        current = nullptr;
    }

    bool isReady() const { return effect != nullptr && effect->numParams >= SessionScript::numParameters; }

    void prepare(double sampleRate, int maximumBlockLength) override
    {
        suspend();
        timeInfo.sampleRate = sampleRate;
        dispatch(effSetSampleRate, 0, 0, nullptr, float(sampleRate));
        dispatch(effSetBlockSize, 0, maximumBlockLength);
        dispatch(effMainsChanged, 0, 1);
        dispatch(effStartProcess);
        active = true;
    }

    void process(const SessionBlock& block, const float* const* in, float* const* out) override
    {
        timeInfo.tempo = block.bpm;
        timeInfo.timeSigNumerator = timeInfo.timeSigDenominator = 4;
        timeInfo.ppqPos = timeInfo.samplePos / timeInfo.sampleRate * block.bpm / 60.0;
        timeInfo.flags = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid |
                         (block.playing ? kVstTransportPlaying : 0);
        positionKnown = block.hasPosition;

        {
            const AudioThreadRegion audioThread;
            for (int k = 0; k < block.numChanges; ++k)
            {
                const auto [index, plain] = block.changes[std::size_t(k)];
                effect->setParameter(effect, index, SessionScript::normalised(index, plain));
            }
            // The soft bypass, switched where hosts switch it: just before the block it applies to.
            // The header marks the opcode deprecated, though hosts still send it and the plug-in
            // answers canDo("bypass") with yes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            if (block.bypass)
                dispatch(effSetBypass, 0, *block.bypass ? 1 : 0);
#pragma GCC diagnostic pop
            effect->processReplacing(effect, const_cast<float**>(in), const_cast<float**>(out), block.numFrames);
        }
        if (block.playing)
            timeInfo.samplePos += block.numFrames;
    }

    std::vector<char> saveState() override
    {
        void* data = nullptr;
        const auto size = dispatch(effGetChunk, 0, 0, &data);
        if (data == nullptr || size <= 0)
            return {};
        return {static_cast<const char*>(data), static_cast<const char*>(data) + size};
    }

    void restoreState(const std::vector<char>& state) override
    {
        dispatch(effSetChunk, 0, VstIntPtr(state.size()), const_cast<char*>(state.data()));
    }

    void editFromHost(int index, float normalised) override { effect->setParameter(effect, index, normalised); }

    unsigned long openEditor() override
    {
        parent = createParentWindow(display, 780, 240);
        dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parent));
        editorOpen = true;
        runEventLoop(200);
        return parent;
    }

    void closeEditor() override
    {
        if (editorOpen)
            dispatch(effEditClose);
        editorOpen = false;
    }

    // Version-2 hosts on Linux drive the plug-in's events from their own loop, by idle calls.
    void runEventLoop(int milliseconds) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do
        {
            if (editorOpen)
                dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    bool sawGestureFromEditor() const override { return gestures > 0; }

private:
    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float option = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, option);
    }

    void suspend()
    {
        if (!active)
            return;
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0, 0);
        active = false;
    }

    // What a host answers the plug-in. It runs on whatever thread the plug-in calls from, the
    // audio thread included, so it only reads and counts.
    static VstIntPtr hostCallback(AEffect*, int opcode, int, VstIntPtr, void*, float)
    {
        Vst2GuardedHost* host = current;
        switch (opcode)
        {
            case audioMasterVersion:
                return 2400;
            case audioMasterGetTime:
                return host != nullptr && host->positionKnown ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
            case audioMasterGetSampleRate:
                return host != nullptr ? VstIntPtr(host->timeInfo.sampleRate) : 0;
            case audioMasterBeginEdit:
                if (host != nullptr)
                    ++host->gestures;
                return 0;
            case audioMasterSizeWindow:
                return 1;
            default:
                return 0;
        }
    }

    static inline Vst2GuardedHost* current = nullptr;

    _XDisplay* display;
    void* library = nullptr;
    AEffect* effect = nullptr;
    bool active = false, editorOpen = false;
    unsigned long parent = 0;
    VstTimeInfo timeInfo{};
    bool positionKnown = false;
    std::atomic<int> gestures{0};
};
} // namespace velmor::realtime
