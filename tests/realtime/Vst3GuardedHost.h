// The VST3 plug-in in a host of the tests' and benchmarks' own. JUCE's VST3 hosting loads it,
// prepares it, saves and restores its state and shows its editor, all on the message thread; the
// audio thread calls the plug-in's IAudioProcessor::process itself, with the host's parameter
// changes and transport in the process data, so that the guard's region holds the plug-in's call
// and nothing of the host's.
#pragma once

#include "host/PluginHostSupport.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "realtime/AudioThreadGuard.h"
#include "realtime/GuardedSession.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace juce
{
// The framework's own step of its message loop on Linux (what its modal loops call), here so that
// the host can run the loop for a while without switching modal loops on for the whole program.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace velmor::realtime
{
using namespace Steinberg;

// A host's parameter changes for one block, in fixed storage: the host side of the call must not
// allocate either, or the guard could not tell whose allocation it saw.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    // Starts a slot over for another parameter. Zeroing the count is enough to hide the last
    // block's points; the array keeps them until addPoint writes over them.
    void reset(Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // The bound is count and not the array's size, since entries past count may still hold
        // points from an earlier block.
        if (index < 0 || index >= count)
            return kResultFalse;
        sampleOffset = points[std::size_t(index)].first;
        value = points[std::size_t(index)].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // Eight points fill the queue and a ninth is refused, because growing the storage would
        // allocate.
        if (count == int32(points.size()))
            return kResultFalse;
        // Points stay in the order they are added, with no sorting by offset, so a caller adds
        // them in rising offset as Vst3GuardedHost::process does.
        index = count++;
        points[std::size_t(index)] = {sampleOffset, value};
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The count is a constant because the queue is an element of the array in ParameterChanges: no
    // release may ever delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id = 0;
    int32 count = 0;
    std::array<std::pair<int32, Vst::ParamValue>, 8> points{};
};

// Holds up to 16 queues by value, one for each parameter changed in the block. The array never
// moves, so the pointers handed out stay good until clear() lets the slots be claimed again.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    // Only the number of used slots goes back to zero. A slot's old ID and points are dropped
    // later, by reset, when addParameterData claims it.
    void clear() { used = 0; }

    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < used ? &queues[std::size_t(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        // A parameter already in the list gets its existing queue, so two changes of one parameter
        // in a block share a queue. The out parameter is itself the loop counter, so on a match it
        // already holds the queue's position.
        for (index = 0; index < used; ++index)
            if (queues[std::size_t(index)].getParameterId() == id)
                return &queues[std::size_t(index)];
        // A seventeenth distinct parameter gets null, and process then leaves that change out.
        if (used == int32(queues.size()))
            return nullptr;
        index = used++;
        queues[std::size_t(index)].reset(id);
        return &queues[std::size_t(index)];
    }

    tresult PLUGIN_API queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::array<ParameterQueue, 16> queues;
    int32 used = 0;
};

// Call isReady first, then prepare, then process. The listener base is there to count the gestures
// that start in the editor.
class Vst3GuardedHost final : public GuardedHost, private juce::AudioProcessorParameter::Listener
{
public:
    Vst3GuardedHost()
    {
        juce::VST3PluginFormat format;
        plugin = velmor::hosttest::loadFirstPlugin(
            format, velmor::hosttest::pluginPath("VELMOR_VST3_BUNDLE", VELMOR_VST3_BUNDLE));
        if (plugin == nullptr)
            return;
        struct Visitor : juce::ExtensionsVisitor
        {
            // Stays null if the instance turns out not to be a VST3 client; processor then stays
            // null too and isReady answers false.
            Vst::IComponent* component = nullptr;
            void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        } visitor;
        plugin->getExtensions(visitor);
        // A successful queryInterface hands over a reference of its own, which the destructor
        // gives back.
        if (visitor.component != nullptr)
            visitor.component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        for (auto* parameter : plugin->getParameters())
        {
            // The IDs are gathered in the order of the parameter list, so that the script's index
            // can look up the ID a VST3 process call needs.
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                ids.push_back(Vst::ParamID(hosted->getParameterID().getLargeIntValue()));
            parameter->addListener(this);
        }
        // With no bypass parameter the cast gives null and bypassId stays empty, which isReady
        // reports.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(plugin->getBypassParameter()))
            bypassId = Vst::ParamID(hosted->getParameterID().getLargeIntValue());
    }

    ~Vst3GuardedHost() override
    {
        // The editor must go while the plug-in instance it was created from still exists.
        closeEditor();
        // Released here, in the destructor's body, because the plugin member is destroyed only
        // after the body ends.
        if (processor != nullptr)
            processor->release();
        if (plugin != nullptr)
        {
            for (auto* parameter : plugin->getParameters())
                parameter->removeListener(this);
            plugin->releaseResources();
        }
    }

    bool isReady() const
    {
        // process indexes ids and dereferences bypassId without checking, so all three conditions
        // must hold before a session runs.
        return processor != nullptr && ids.size() >= std::size_t(SessionScript::numParameters) && bypassId.has_value();
    }
    juce::String nameOf(int index) const { return plugin->getParameters()[index]->getName(100); }

    void prepare(double sampleRate, int maximumBlockLength) override
    {
        // A second prepare first takes the plug-in out of its prepared state. The transport's
        // position is left alone and runs on from where it was.
        plugin->releaseResources();
        plugin->prepareToPlay(sampleRate, maximumBlockLength);
        rate = sampleRate;
    }

    void process(const SessionBlock& block, const float* const* in, float* const* out) override
    {
        changes.clear();
        for (int k = 0; k < block.numChanges; ++k)
        {
            const auto [index, plain] = block.changes[std::size_t(k)];
            int32 queueIndex = 0, pointIndex = 0;
            // Spreads the changes evenly over the block: 4 changes in 512 frames land at 0, 128,
            // 256 and 384. As k is below numChanges, the offset stays below numFrames.
            if (auto* queue = changes.addParameterData(ids[std::size_t(index)], queueIndex))
                queue->addPoint(k * block.numFrames / block.numChanges, SessionScript::normalised(index, plain),
                                pointIndex);
        }
        // The bypass is a parameter like any other to a VST3 host: one point at the block's start.
        if (block.bypass)
        {
            int32 queueIndex = 0, pointIndex = 0;
            if (auto* queue = changes.addParameterData(*bypassId, queueIndex))
                queue->addPoint(0, *block.bypass ? 1.0 : 0.0, pointIndex);
        }

        context = {};
        context.sampleRate = rate;
        // Read before the position advances below, so it is the time of the block's first sample.
        context.projectTimeSamples = position;
        context.tempo = block.bpm;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid |
                        (block.playing ? uint32(Vst::ProcessContext::kPlaying) : 0u);
        if (block.playing)
            position += block.numFrames;

        Vst::AudioBusBuffers inputs{}, outputs{};
        inputs.numChannels = outputs.numChannels = 2;
        // One bit for each channel: 3 marks both left and right as silent.
        inputs.silenceFlags = block.silent ? 3u : 0u;
        inputs.channelBuffers32 = const_cast<float**>(in);
        outputs.channelBuffers32 = const_cast<float**>(out);

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block.numFrames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputs;
        data.outputs = &outputs;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        // A null context is how a VST3 host says it has no transport to give. The position still
        // advances while playing.
        data.processContext = block.hasPosition ? &context : nullptr;

        // Emptied ahead of the region. What the plug-in reports during the call goes into fixed
        // storage, so the host's side does not allocate there.
        outputChanges.clear();
        // Declared last, so the region opens right before the plug-in's call and is the first
        // thing to end when the function returns.
        const AudioThreadRegion audioThread;
        processor->process(data);
    }

    std::vector<char> saveState() override
    {
        juce::MemoryBlock block;
        plugin->getStateInformation(block);
        return {static_cast<const char*>(block.getData()), static_cast<const char*>(block.getData()) + block.getSize()};
    }

    void restoreState(const std::vector<char>& state) override
    {
        plugin->setStateInformation(state.data(), int(state.size()));
    }

    void editFromHost(int index, float normalised) override
    {
        plugin->getParameters()[index]->setValueNotifyingHost(normalised);
    }

    unsigned long openEditor() override
    {
        editor.reset(plugin->createEditor());
        if (editor == nullptr)
            return 0;
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // Gives the new window a fifth of a second of messages before its native handle is read.
        runEventLoop(200);
        auto* peer = editor->getPeer();
        return peer != nullptr ? reinterpret_cast<unsigned long>(peer->getNativeHandle()) : 0;
    }

    void closeEditor() override
    {
        editor.reset();
    }

    void runEventLoop(int milliseconds) override
    {
        const auto end = juce::Time::getMillisecondCounter() + juce::uint32(milliseconds);
        // Sleeps only when no message was waiting, so a busy queue is drained without pauses and
        // an idle one does not spin.
        while (juce::Time::getMillisecondCounter() < end)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }

    bool sawGestureFromEditor() const override { return gestures > 0; }

private:
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override
    {
        // The end of a gesture arrives here as well; counting only starts makes one drag count
        // once.
        if (starting)
            ++gestures;
    }

    // Declared before the editor: members are destroyed in reverse order, so the editor goes
    // first.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Vst::IAudioProcessor* processor = nullptr;
    std::vector<Vst::ParamID> ids;
    std::optional<Vst::ParamID> bypassId;
    ParameterChanges changes, outputChanges;
    Vst::ProcessContext context{};
    double rate = 48000.0;
    Vst::TSamples position = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<int> gestures{0};
};
} // namespace velmor::realtime
