#include "processor/TemplateEffectAudioProcessor.h"

#include "editor/TemplateEffectAudioProcessorEditor.h"

#include "processor/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
// Shortest-form UTF-8, as every writer of our states produces it, up to the text's terminator.
// JUCE's own check looks at the byte structure only and lets overlong forms through (0xC1 0xAC for
// "l"), on which its XML reader and writer then disagree: a state holding one came back one
// character shorter from every save.
bool isShortestFormUtf8(const char* text, int numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < numBytes;)
    {
        const unsigned char lead = bytes[i];
        if (lead == 0)
            return true;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int following = 0;
        std::uint32_t codePoint = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)
            following = 1, codePoint = lead & 0x1fu, smallest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            following = 2, codePoint = lead & 0x0fu, smallest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            following = 3, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false;
        if (numBytes - i <= following)
            return false;
        for (int k = 1; k <= following; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += following + 1;
    }
    return true;
}

// Whether a processing instruction ("<?...?>") comes after the first element has begun. JUCE's XML
// reader, given one inside an element with text after it, rolls back to it for ever and never
// returns, which would hang the host while it opens a project. No writer of our states puts one
// there: only the declaration, ahead of the root.
bool hasInstructionInsideAnElement(const char* text, int numBytes)
{
    bool insideAnElement = false;
    for (int i = 0; i + 1 < numBytes && text[i] != 0; ++i)
    {
        if (text[i] != '<')
            continue;
        if (text[i + 1] == '?')
        {
            if (insideAnElement)
                return true;
        }
        else if (text[i + 1] != '!')
            insideAnElement = true;
    }
    return false;
}

// What JUCE's ScopedNoDenormals does (flush-to-zero and denormals-are-zero for the block, the
// host's setting back afterwards), inline, and without writing the control register when the host
// already runs its audio thread with both set: each write costs a fair part of a sleeping block.
class ScopedFlushDenormals
{
public:
#if defined(__SSE2__) || defined(_M_X64)
    ScopedFlushDenormals() noexcept : saved(_mm_getcsr())
    {
        if ((saved & flushBits) != flushBits)
            _mm_setcsr(saved | flushBits);
    }
    ~ScopedFlushDenormals() noexcept
    {
        if ((saved & flushBits) != flushBits)
            _mm_setcsr(saved);
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned flushBits = 0x8040;
    const unsigned saved;
#else
private:
    const juce::ScopedNoDenormals scope;
#endif
};

// The feedback and the two gains as the engine wants them. The feedback is scaled in single
// precision so 100 % reaches the engine as the float nearest 99.5, keeping the loop below unity.
double feedbackPercentFor(float v)
{
    return double(v * 0.995f);
}

// Outputs are set as 0..200 % and act as the square of their fraction: 100 % is unity, 200 % about
// +12 dB.
double gainFor(float percent)
{
    const double fraction = double(percent) / 100.0;
    return fraction * fraction;
}
} // namespace

TemplateEffectAudioProcessor::TemplateEffectAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterManager(*this, this)
{
    const auto rows = ParameterTable::makeRows();
    ParameterInfo* records[] = {&delayTime,   &delayTimeMs,  &delayFeel,   &delayFeedback, &delayPingPong,
                                &delayFlavor, &delayDucking, &delayDryOut, &delayWetOut,   &backgroundTheme};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        *records[i] = rows[i].info;
        parameterManager.addParameter(rows[i].info, rows[i].isMetaParameter);
    }

    parameterManager.getValueTreeState().state = juce::ValueTree(juce::Identifier(stateType));
}

TemplateEffectAudioProcessor::~TemplateEffectAudioProcessor() = default;

const juce::String TemplateEffectAudioProcessor::getName() const
{
    return "Velmor";
}

void TemplateEffectAudioProcessor::prepareToPlay(double sampleRate, int)
{
    engine.setSampleRate(sampleRate);
    bypass.setSampleRate(sampleRate);
    parameterManager.dispatchPendingChanges();
    // The first block would otherwise fetch the whole engine's code at once.
    AudioDevEffect::warmUpCode();
}

void TemplateEffectAudioProcessor::releaseResources() {}

void TemplateEffectAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process(buffer, false);
}

void TemplateEffectAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process(buffer, true);
}

void TemplateEffectAudioProcessor::process(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();

    // A block without position information says nothing about the transport either: it neither
    // stops nor starts it, so the repeats ring on.
    std::optional<double> reportedBpm;
    if (position.hasValue())
        if (const auto bpm = position->getBpm())
            reportedBpm = *bpm;

    if (passQuietBlock(buffer, bypassed, position, reportedBpm))
        return;

    const ScopedFlushDenormals noDenormals;

    parameterManager.dispatchPendingChanges();
    engine.setTempo(hostTempo.update(reportedBpm));
    if (position.hasValue())
        engine.notifyTransport(position->getIsPlaying());

    bypass.setBypassed(bypassed);
    if (bypass.restsOnProcessed())
        engine.processBlock(buffer);
    else if (bypass.restsOnDry())
        // The input passes untouched; the engine hears silence, so its tails die away and it
        // sleeps, as it would over silence.
        engine.processSilence(buffer.getNumSamples(), buffer.getNumChannels());
    else
        processWhileFading(buffer);
}

// A block in which nothing changes, whose silence the engine sleeps through without meeting a
// subnormal number (see AudioDevEffect::sleepsWithoutSubnormals): no parameter waits, the tempo is
// the one applied, the transport does not start, and the bypass rests. Such a block is passed as
// process would pass it, but without setting and restoring the flush-to-zero mode, which writes a
// control register twice and costs a fair part of a sleeping block. Anything else, or a block with
// a sound in it, is left to process, none of its work done here but what it does again unchanged.
bool TemplateEffectAudioProcessor::passQuietBlock(juce::AudioBuffer<float>& buffer, bool bypassed,
                                                  const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                                                  const std::optional<double>& reportedBpm)
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || !engine.sleepsWithoutSubnormals(buffer.getNumSamples()) ||
        parameterManager.mayHavePendingChanges() ||
        !engine.tempoIsApplied(hostTempo.peek(reportedBpm)) ||
        (position.hasValue() && position->getIsPlaying() && !engine.getWasPlaying()))
        return false;
    bypass.setBypassed(bypassed);
    if (bypass.restsOnProcessed())
    {
        float* right = numChannels == 2 ? buffer.getWritePointer(1) : nullptr;
        if (!engine.sleepThroughSilentBlock(buffer.getWritePointer(0), right, buffer.getNumSamples(), numChannels))
            return false;
    }
    else if (bypass.restsOnDry())
        engine.sleepThroughSilence(buffer.getNumSamples());
    else
        return false;
    hostTempo.update(reportedBpm);
    if (position.hasValue())
        engine.notifyTransport(position->getIsPlaying());
    return true;
}

// The engine runs on its channels as in any block, and the crossfade mixes its output with the
// input kept beside it. Once the fade has reached the dry input, the repeats of before are
// silenced: a plug-in switched back on starts from an empty loop, not from where it was left.
void TemplateEffectAudioProcessor::processWhileFading(juce::AudioBuffer<float>& buffer)
{
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;
    // The channels the engine writes: the left one, and the right one in a stereo block.
    const int processedChannels = numChannels == 2 ? 2 : 1;
    float* channels[2] = {buffer.getWritePointer(0), processedChannels == 2 ? buffer.getWritePointer(1) : nullptr};
    constexpr int stretch = 256;
    float dryLeft[stretch], dryRight[stretch];
    for (int start = 0; start < buffer.getNumSamples(); start += stretch)
    {
        const int count = std::min(stretch, buffer.getNumSamples() - start);
        float* processed[2] = {channels[0] + start, channels[1] != nullptr ? channels[1] + start : nullptr};
        const float* dry[2] = {dryLeft, dryRight};
        std::copy(processed[0], processed[0] + count, dryLeft);
        if (processed[1] != nullptr)
            std::copy(processed[1], processed[1] + count, dryRight);
        engine.processFloatBlock(processed[0], processed[1], count, numChannels);
        bypass.apply(processed, dry, processedChannels, count);
    }
    if (bypass.restsOnDry())
        engine.silenceLoop();
}

double TemplateEffectAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool TemplateEffectAudioProcessor::acceptsMidi() const
{
    return false;
}

bool TemplateEffectAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* TemplateEffectAudioProcessor::createEditor()
{
    return new TemplateEffectAudioProcessorEditor(*this);
}

bool TemplateEffectAudioProcessor::hasEditor() const
{
    return true;
}

int TemplateEffectAudioProcessor::getNumPrograms()
{
    return 1;
}

int TemplateEffectAudioProcessor::getCurrentProgram()
{
    return 0;
}

void TemplateEffectAudioProcessor::setCurrentProgram(int) {}

const juce::String TemplateEffectAudioProcessor::getProgramName(int)
{
    return {};
}

void TemplateEffectAudioProcessor::changeProgramName(int, const juce::String&) {}

void TemplateEffectAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = parameterManager.getValueTreeState().copyState();
    std::unique_ptr<juce::XmlElement> xml(state.createXml());
    if (xml == nullptr)
        return;
    xml->setAttribute("PRESET_NAME", presetName);
    copyXmlToBinary(*xml, destData);
}

std::unique_ptr<juce::XmlElement> TemplateEffectAudioProcessor::readStateXml(const void* data,
                                                                             int sizeInBytes)
{
    // JUCE's XML reader steps over multi-byte characters without checking where the text ends, so
    // text that is not valid UTF-8 (a lead byte in the last bytes of a damaged state) makes it read
    // past the buffer. Such text is corrupt anyway and is refused before it reaches the reader.
    if (data != nullptr && sizeInBytes > 8)
    {
        const auto length = int(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
        const auto* text = static_cast<const char*>(data) + 8;
        const int textBytes = juce::jmin(sizeInBytes - 8, length);
        if (length > 0 && (!isShortestFormUtf8(text, textBytes) || hasInstructionInsideAnElement(text, textBytes)))
            return {};
    }

    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(stateTypeName))
        return {};
    return xml;
}

namespace
{
// Removes every spelling of an attribute that JUCE's tree would read as `name` (a repeat, or the
// base64 form it decodes) and returns the text of the first plain one, so that the element is left
// holding at most the one value a reader of the file would see first.
std::optional<juce::String> takeAttribute(juce::XmlElement& element, const juce::String& name)
{
    std::optional<juce::String> first;
    if (element.hasAttribute(name))
        first = element.getStringAttribute(name);
    const auto encoded = "base64:" + name;
    while (element.hasAttribute(name))
        element.removeAttribute(name);
    while (element.hasAttribute(encoded))
        element.removeAttribute(encoded);
    return first;
}
} // namespace

void TemplateEffectAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = readStateXml(data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto& valueTreeState = parameterManager.getValueTreeState();
    presetName = takeAttribute(*xml, "PRESET_NAME").value_or(juce::String());

    // JUCE's tree takes every child as a parameter entry whatever its tag, keeps repeated
    // attributes side by side and applies repeated entries one after another, so each entry is
    // reduced to one id and one value before the tree sees it. A value that is missing or not a
    // finite number (a damaged file) is replaced by the current one: handed on, it would become a
    // parameter that is not a number, and from there the engine's gains.
    for (auto* child : xml->getChildIterator())
    {
        const auto id = takeAttribute(*child, "id");
        auto value = takeAttribute(*child, "value");
        if (id.has_value())
            child->setAttribute("id", *id);
        if (id.has_value() && valueTreeState.getParameter(*id) != nullptr
            && (!value.has_value() || !std::isfinite(value->getDoubleValue())))
            child->setAttribute("value", parameterManager.getParameterValue(*id));
        else if (value.has_value())
            child->setAttribute("value", *value);
    }

    // A parameter the saved state does not mention keeps its current value. JUCE 7's tree restore
    // would reset it to its default, so the missing entries are filled in with the current values.
    for (const char* id : ParameterIds::all)
    {
        if (xml->getChildByAttribute("id", id) != nullptr)
            continue;
        auto* param = xml->createNewChildElement("PARAM");
        param->setAttribute("id", id);
        param->setAttribute("value", parameterManager.getParameterValue(id));
    }

    // The restored values go to the parameters directly, without the notice a host takes for a
    // user's edit: a host that records automation would otherwise write the whole state into its
    // lanes, and one that tracks changes would mark a project modified just by opening it. The
    // engine still hears of every change through the queue, and the editor reads the values on its
    // next refresh. The tree, replaced next, then finds every parameter already at its value and
    // notifies no one. Like the tree, the first entry of an identifier is the one that counts.
    for (const char* id : ParameterIds::all)
    {
        auto* param = valueTreeState.getParameter(id);
        auto* child = xml->getChildByAttribute("id", id);
        const float normalised = param->convertTo0to1(float(child->getDoubleAttribute("value")));
        if (normalised != param->getValue())
            param->setValue(normalised);
        child->setAttribute("value", param->convertFrom0to1(param->getValue()));
    }

    valueTreeState.replaceState(juce::ValueTree::fromXml(*xml));

    // The tree keeps the text it was given wherever the parameter itself did not move: a value out
    // of range whose clamped value is already the current one, or a repeated attribute or entry,
    // would be saved again as it came. Writing back what each parameter now holds makes the next
    // save describe the plug-in as it is, so it restores to the same state byte for byte.
    auto state = valueTreeState.state;
    for (auto child : state)
    {
        const auto id = child.getProperty("id").toString();
        if (auto* param = valueTreeState.getParameter(id))
            child.setProperty("value", param->convertFrom0to1(param->getValue()), nullptr);
    }
}

void TemplateEffectAudioProcessor::handleParameterChange(const juce::String& paramID)
{
    const float v = parameterManager.getParameterValue(paramID);

    if (paramID == ParameterIds::delayTime)
        engine.setSyncNote(int(v));
    else if (paramID == ParameterIds::delayTimeMs)
        engine.setDelayTimeMs(double(v));
    else if (paramID == ParameterIds::delayFeel)
        engine.setDelayFeel(int(v));
    else if (paramID == ParameterIds::delayFeedback)
        engine.setFeedback(feedbackPercentFor(v));
    else if (paramID == ParameterIds::delayPingPong)
        engine.setPingPong(v >= 0.5f);
    else if (paramID == ParameterIds::delayFlavor)
        engine.setFlavour(int(v));
    else if (paramID == ParameterIds::delayDucking)
        engine.setDucking(double(v));
    else if (paramID == ParameterIds::delayDryOut)
        engine.setDryGain(gainFor(v));
    else if (paramID == ParameterIds::delayWetOut)
        engine.setWetGain(gainFor(v));
    // backgroundThemeId belongs to the editor alone; unknown identifiers change nothing.
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TemplateEffectAudioProcessor();
}
