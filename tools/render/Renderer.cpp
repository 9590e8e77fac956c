/*
 * Runs an audio file through the plug-in's processor offline and writes the result, with an
 * optional plot and saved state. Text settings are split into identifier and value, then resolved
 * against the parameter's own texts or range into the normalised value the processor takes. A
 * render checks its options first, prepares a new processor, and pulls the input through it block
 * by block, followed by a tail of silence. Blocks are cut at timed changes so that each lands on
 * its exact sample. Audio goes to a temporary file that takes the target's place only at the end,
 * and problems come back as a failed result with a message.
 */
#include "tools/render/Renderer.h"

#include "processor/TemplateEffectAudioProcessor.h"
#include "tools/render/AudioFileLength.h"
#include "tools/render/RenderPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// A transport that is always playing at one tempo, for hosts' tempo-synced behaviour offline.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead(double tempo, double rate) : bpm(tempo), sampleRate(rate) {}

    // Time and musical position are both derived from the sample count, so they cannot drift
    // apart. At 120 bpm and 48000 Hz, sample 24000 is 0.5 s, which is 0.5 * 120 / 60 = 1 quarter
    // note.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(true);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(double(samplePosition) / sampleRate);
        info.setPpqPosition(double(samplePosition) / sampleRate * bpm / 60.0);
        return info;
    }

    // Call this after each processed block with that block's length, so that the position reported
    // during the next block is the one of its first sample.
    void advance(int numSamples) { samplePosition += numSamples; }

private:
    double bpm;
    double sampleRate;
    juce::int64 samplePosition = 0;
};

// Gives null for an identifier the processor does not have; callers turn that into a usage error.
juce::RangedAudioParameter* findParameter(TemplateEffectAudioProcessor& processor, const juce::String& id)
{
    return processor.getParameterManager().getValueTreeState().getParameter(id);
}

juce::String plainNumber(float v)
{
    // Integers print without decimals so the ranges read "0..6", not "0.00..6.00".
    if (v == std::floor(v))
        return juce::String(juce::roundToInt(v));
    return juce::String(v, 2);
}

// The texts of a parameter that has a short list of named values (choices and switches); empty
// for parameters whose texts are just their numbers.
juce::StringArray textsOf(const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    juce::StringArray texts;
    // An interval of 0 means a continuous range, which has no list. Otherwise up to 16 steps are
    // listed: 0..6 in steps of 1 gives seven texts, while 0..100 in steps of 1 counts as plain
    // numbers.
    if (range.interval <= 0.0f || (range.end - range.start) / range.interval > 16.0f)
        return texts;

    bool named = false;
    // The half interval of slack keeps the last value in the list when repeated float additions
    // end slightly above range.end.
    for (float v = range.start; v <= range.end + 0.5f * range.interval; v += range.interval)
    {
        const auto text = param.getText(range.convertTo0to1(v), 64);
        // One text with anything beyond digits, signs, dots and spaces makes the whole list named,
        // so "Off", "1", "2" is kept in full and the positions still match the steps.
        named = named || !text.containsOnly("0123456789.-+ ");
        texts.add(text);
    }
    return named ? texts : juce::StringArray();
}

juce::String rangeText(const juce::RangedAudioParameter& param)
{
    const auto& range = param.getNormalisableRange();
    auto text = plainNumber(range.start) + ".." + plainNumber(range.end);
    if (param.getLabel().isNotEmpty())
        text << " " << param.getLabel();
    // Only fractional steps are spelled out; a step of 1 or more is left out of the text.
    if (range.interval > 0.0f && range.interval < 1.0f)
        text << ", step " << plainNumber(range.interval);
    return text;
}

juce::String validValues(const juce::RangedAudioParameter& param)
{
    const auto texts = textsOf(param);
    juce::String text;
    if (!texts.isEmpty())
        text << "one of \"" << texts.joinIntoString("\", \"") << "\" or ";
    text << "a number in " << rangeText(param);
    return text;
}

// A number written out in full ("12", "-3.5", "1e2"); "1/8" and "12ms" are not numbers.
std::optional<float> strictNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character check comes first because strtod would also take "inf", "nan" and hexadecimal
    // such as "0x10".
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        return std::nullopt;
    const std::string s = trimmed.toStdString();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The number must use up the whole text: "1-2" passes the character check, but strtod stops
    // after the 1. A value too large for a double, such as "1e999", comes back infinite and is
    // refused too.
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return float(v);
}

} // namespace

// Splits at the first equals sign, so the value may itself contain one and may be empty, while the
// identifier may not. Whether the parameter exists and accepts the value is decided later, in
// render.
std::optional<std::pair<juce::String, juce::String>> Renderer::parseSetting(const std::string& argument,
                                                                            juce::String& error)
{
    // A zero byte is valid UTF-8 but ends a juce::String early, so it is refused here rather than
    // letting the rest of the argument vanish.
    if (!juce::CharPointer_UTF8::isValidString(argument.data(), int(argument.size())) ||
        std::memchr(argument.data(), 0, argument.size()) != nullptr)
    {
        error = "--set wants ID=VALUE as UTF-8 text, and this argument is not valid UTF-8";
        return std::nullopt;
    }
    const auto eq = argument.find('=');
    if (eq == std::string::npos || eq == 0)
    {
        error = "--set wants ID=VALUE, got \"" +
                juce::String::fromUTF8(argument.data(), int(argument.size())) + "\"";
        return std::nullopt;
    }
    return std::pair{juce::String::fromUTF8(argument.data(), int(eq)),
                     juce::String::fromUTF8(argument.data() + eq + 1, int(argument.size() - eq - 1))};
}

std::optional<RenderOptions::Change> Renderer::parseChange(const std::string& argument, juce::String& error)
{
    // The last @ is the separator, so a value that contains an @ itself still works.
    const auto at = argument.rfind('@');
    if (at == std::string::npos)
    {
        error = "--change wants ID=VALUE@SECONDS, got \"" +
                juce::String::fromUTF8(argument.data(), int(argument.size())) + "\"";
        return std::nullopt;
    }
    const auto setting = parseSetting(argument.substr(0, at), error);
    if (!setting)
    {
        // parseSetting words its errors for --set, so the option's name and form are swapped here
        // to match what the user typed. This depends on the exact wording over there.
        error = error.replace("--set wants ID=VALUE", "--change wants ID=VALUE@SECONDS");
        return std::nullopt;
    }
    const std::string time = argument.substr(at + 1);
    char* end = nullptr;
    const double seconds = std::strtod(time.c_str(), &end);
    // The empty text needs its own test: strtod consumes nothing from it, so the end pointer would
    // match and the time would pass as 0.
    if (time.empty() || end != time.c_str() + time.size() || !std::isfinite(seconds) || seconds < 0.0)
    {
        error = "--change wants a time in seconds, 0 or more, after the @; got \"" + juce::String(time) + "\"";
        return std::nullopt;
    }
    return RenderOptions::Change{setting->first, setting->second, seconds};
}

// Resolves the value as a text of the parameter first, then as a number in its range, and returns
// the normalised value to send, or an error naming the parameter.
std::optional<float> Renderer::normalisedValueFor(const juce::RangedAudioParameter& param,
                                                  const juce::String& value, juce::String& error)
{
    const auto& range = param.getNormalisableRange();
    const auto texts = textsOf(param);
    // The match is exact, including upper and lower case. For a parameter without named values the
    // list is empty, so the lookup fails and the value is tried as a number.
    const int index = texts.indexOf(value);
    // textsOf lists its texts from the start of the range one interval at a time, so the index
    // leads back to the value: with a start of 0 and an interval of 1, the third text has index 2
    // and means 2. The two must keep the same order.
    if (index >= 0)
        return range.convertTo0to1(range.start + float(index) * range.interval);

    if (const auto number = strictNumber(value))
    {
        // Only float rounding is forgiven: 2500.1 ms is outside a range that ends at 2500.
        const float tolerance = 1.0e-6f * (range.end - range.start);
        // For a range of 0..2500 the tolerance is 0.0025, so 2500.002 is accepted and then limited
        // to 2500 before it is normalised.
        if (*number >= range.start - tolerance && *number <= range.end + tolerance)
            return range.convertTo0to1(juce::jlimit(range.start, range.end, *number));
    }

    // Reached both by text that is neither a known name nor a number and by a number outside the
    // range; the message lists what would be accepted.
    error = param.getParameterID() + ": invalid value \"" + value + "\"; expected " + validValues(param);
    return std::nullopt;
}

namespace
{

juce::String knownIdentifiers(TemplateEffectAudioProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            ids.add(ranged->getParameterID());
    return ids.joinIntoString(", ");
}

// The deepest depth the format can write that is not deeper than the wanted one, so a float WAV
// converted to FLAC becomes 24-bit rather than failing.
int depthFor(juce::AudioFormat& format, int wanted)
{
    // Stays 0 when every depth the format offers is deeper than the wanted one, and callers treat
    // 0 as "cannot be written". With 16 and 24 on offer, 32 gives 24, 20 gives 16 and 8 gives 0.
    int best = 0;
    for (int depth : format.getPossibleBitDepths())
        if (depth <= wanted && depth > best)
            best = depth;
    return best;
}

bool writeFileAtomically(const juce::File& target, const juce::MemoryBlock& data)
{
    // If either step fails, the temporary file is deleted when this object goes away, and the old
    // target stays as it was.
    juce::TemporaryFile temp(target, juce::TemporaryFile::useHiddenFile);
    return temp.getFile().replaceWithData(data.getData(), data.getSize()) &&
           temp.overwriteTargetFileWithTemporary();
}
} // namespace

Renderer::Renderer()
{
    // The same registered formats serve to read the input and to pick the output writer by file
    // extension.
    formats.registerBasicFormats();
}

RenderResult Renderer::render(const RenderOptions& options)
{
    using R = RenderResult;

    if (options.blockSize < 1)
        return R::failure(R::usageError, "block size must be at least 1");

    auto* outputFormat = formats.findFormatForFileExtension(options.output.getFileExtension());
    if (outputFormat == nullptr || !outputFormat->canHandleFile(options.output))
        return R::failure(R::usageError, "unsupported output format \"" + options.output.getFileExtension() +
                                             "\" for " + options.output.getFullPathName() +
                                             " (use .wav, .aiff or .flac)");
    // A depth asked for by the user must be matched exactly; falling back to a lower one is only
    // for a depth taken over from the input.
    if (options.bits != 0 && depthFor(*outputFormat, options.bits) != options.bits)
        return R::failure(R::usageError, outputFormat->getFormatName() + " cannot be written with " +
                                             juce::String(options.bits) + " bits");

    // A new processor for each call, so no setting or sound left from an earlier render carries
    // over.
    TemplateEffectAudioProcessor processor;
    processor.setNonRealtime(true);

    // The state goes in before the individual settings, so that a setting given as well overrides
    // the value from the state file.
    if (options.stateIn != juce::File())
    {
        juce::MemoryBlock state;
        if (!options.stateIn.existsAsFile() || !options.stateIn.loadFileAsData(state))
            return R::failure(R::ioError, "cannot read state file " + options.stateIn.getFullPathName());
        // The processor ignores a state it does not recognise, so the envelope and the root tag are
        // checked here to report it rather than render with the defaults.
        if (TemplateEffectAudioProcessor::readStateXml(state.getData(), int(state.getSize())) == nullptr)
            return R::failure(R::ioError, "state file " + options.stateIn.getFullPathName() +
                                              " is not a Velmor state (corrupt or from another plug-in)");
        processor.setStateInformation(state.getData(), int(state.getSize()));
    }

    // Settings are applied in the order given, so the last one wins when a parameter is named
    // twice.
    for (const auto& [id, value] : options.parameterSettings)
    {
        auto* param = findParameter(processor, id);
        if (param == nullptr)
            return R::failure(R::usageError, "unknown parameter \"" + id +
                                                 "\"; valid identifiers: " + knownIdentifiers(processor));
        juce::String error;
        const auto normalised = normalisedValueFor(*param, value, error);
        if (!normalised)
            return R::failure(R::usageError, error);
        param->beginChangeGesture();
        param->setValueNotifyingHost(*normalised);
        param->endChangeGesture();
    }

    // Each change, resolved before anything is written: (frame, parameter, normalised value), in
    // time order; changes at the same frame keep the order they were given in.
    struct ScheduledChange
    {
        double seconds;
        juce::int64 frame;
        juce::RangedAudioParameter* param;
        float normalised;
    };
    std::vector<ScheduledChange> changes;
    for (const auto& change : options.changes)
    {
        auto* param = findParameter(processor, change.id);
        if (param == nullptr)
            return R::failure(R::usageError, "unknown parameter \"" + change.id +
                                                 "\"; valid identifiers: " + knownIdentifiers(processor));
        juce::String error;
        const auto normalised = normalisedValueFor(*param, change.value, error);
        if (!normalised)
            return R::failure(R::usageError, error);
        // The frame stays 0 for now, because the sample rate is known only once the input has been
        // opened.
        changes.push_back({change.seconds, 0, param, *normalised});
    }
    // Sorting by seconds also puts the frames in ascending order, which the render loop needs
    // because it only walks forward. The sort is stable so that of two changes to one parameter at
    // the same time, the later one given has the last word.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ScheduledChange& a, const ScheduledChange& b) { return a.seconds < b.seconds; });

    if (!options.input.existsAsFile())
        return R::failure(R::ioError, "input file not found: " + options.input.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    if (reader == nullptr)
        return R::failure(R::ioError, "cannot read " + options.input.getFullPathName() +
                                          " (unreadable or not a WAV, AIFF or FLAC file)");
    const int numChannels = int(reader->numChannels);
    if (numChannels < 1 || numChannels > 2)
        return R::failure(R::ioError, options.input.getFullPathName() + " has " + juce::String(numChannels) +
                                          " channels; only mono and stereo are supported");
    const double sampleRate = reader->sampleRate;

    const bool keepsFloat = options.bits == 0 && reader->usesFloatingPointData;
    const int wantedBits = options.bits != 0 ? options.bits : int(reader->bitsPerSample);
    const int bits = depthFor(*outputFormat, wantedBits);
    // A requested depth was already checked above, so this catches an input whose own depth is
    // below anything the output format can write.
    if (bits == 0)
        return R::failure(R::usageError, outputFormat->getFormatName() + " cannot hold " +
                                             juce::String(wantedBits) + "-bit samples");

    // The plot is written after the whole render, so its name and folder are checked now instead
    // of failing after the work is done.
    if (options.plot != juce::File() && !options.plot.hasFileExtension("png"))
        return R::failure(R::usageError, "the plot must be a .png file: " + options.plot.getFullPathName());
    if (options.plot != juce::File() && !options.plot.getParentDirectory().isDirectory())
        return R::failure(R::ioError, "plot folder does not exist: " +
                                          options.plot.getParentDirectory().getFullPathName());

    if (options.output.isDirectory())
        return R::failure(R::ioError, "output is a directory: " + options.output.getFullPathName());
    if (!options.output.getParentDirectory().isDirectory())
        return R::failure(R::ioError, "output folder does not exist: " +
                                          options.output.getParentDirectory().getFullPathName());

    // Rendering goes to a hidden file beside the target, which replaces the target only once the
    // render is complete; on any failure the temporary file is deleted and the target is untouched.
    juce::TemporaryFile temp(options.output, juce::TemporaryFile::useHiddenFile);
    // The stream and the writer are declared after temp and so are destroyed before it; on an
    // early return the file is closed by the time temp deletes it.
    auto stream = std::make_unique<juce::FileOutputStream>(temp.getFile());
    if (!stream->openedOk())
        return R::failure(R::ioError, "cannot write " + options.output.getFullPathName() + ": " +
                                          stream->getStatus().getErrorMessage());
    std::unique_ptr<juce::AudioFormatWriter> writer(outputFormat->createWriterFor(
        stream.get(), sampleRate, unsigned(numChannels), bits, juce::StringPairArray(), 0));
    if (writer == nullptr)
        return R::failure(R::ioError, "cannot write " + outputFormat->getFormatName() + " at " +
                                          juce::String(sampleRate) + " Hz, " + juce::String(bits) + " bits");
    // The writer owns the stream from here on. Releasing it before the null check would leak it on
    // failure, and not releasing it would delete it twice.
    stream.release();

    // Input and output get the file's own channel count, and this must be settled before
    // prepareToPlay, which prepares for the layout in force.
    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add(layout);
    buses.outputBuses.add(layout);
    if (!processor.setBusesLayout(buses))
        return R::failure(R::ioError,
                          "the processor does not accept " + juce::String(numChannels) + " channels");

    std::unique_ptr<FixedTempoPlayHead> playHead;
    if (options.bpm)
    {
        playHead = std::make_unique<FixedTempoPlayHead>(*options.bpm, sampleRate);
        processor.setPlayHead(playHead.get());
    }

    // The base class learns the rate and block size from this call, not from prepareToPlay, so it
    // comes first for code that asks the processor for them while preparing.
    processor.setRateAndBufferSizeDetails(sampleRate, options.blockSize);
    processor.prepareToPlay(sampleRate, options.blockSize);
    // Seeded between preparation and the first block, so that the render starts from the given
    // seed.
    if (options.noiseSeed)
        processor.getEngine().seedNoise(*options.noiseSeed);

    // A change lands on the first sample at or after its time. A time written with a few decimals
    // falls a hair beside its sample, which a millionth of a sample forgives.
    for (auto& change : changes)
        change.frame = (juce::int64)std::ceil(change.seconds * sampleRate - 1.0e-6);
    // Points at the first change not yet applied and only moves forward; changes that lie beyond
    // the end of the render are not applied.
    auto nextChange = changes.begin();

    // A file cut short holds less than its header promises; only what is there is rendered.
    juce::int64 inputFrames = reader->lengthInSamples;
    juce::String truncationWarning;
    // The header's length stands when the real count is unknown or not smaller.
    if (const auto present = framesPresentInFile(options.input); present && *present < inputFrames)
    {
        truncationWarning = options.input.getFullPathName() + " is truncated: its header promises " +
                            juce::String(double(inputFrames) / sampleRate, 2) + " s, it holds " +
                            juce::String(double(*present) / sampleRate, 2) + " s (" + juce::String(*present) +
                            " frames); rendering those";
        inputFrames = *present;
    }
    // A given tail length is rendered in full, and 0 means no tail. Without one, this is only the
    // upper limit, and silence may end the tail sooner.
    const juce::int64 tailLimit = (juce::int64)std::llround(
        (options.tailSeconds ? *options.tailSeconds : maximumTailSeconds) * sampleRate);
    const juce::int64 holdFrames = (juce::int64)std::llround(silenceHoldSeconds * sampleRate);
    const float silence = juce::Decibels::decibelsToGain(float(silenceDb), -200.0f);
    // The largest number of frames the render can reach, used for progress alone. It can be 0 for
    // an empty input without a tail, but then the loop ends before anything is divided by it.
    const double expectedFrames = double(inputFrames + tailLimit);

    juce::AudioBuffer<float> buffer(numChannels, options.blockSize);
    juce::MidiBuffer midi;
    // Counts frames of input and tail together, so it is both the read position and the number of
    // frames written.
    juce::int64 position = 0;
    juce::int64 quietFrames = 0;
    RenderResult result;
    result.warning = truncationWarning;

    while (true)
    {
        const bool inTail = position >= inputFrames;
        juce::int64 remaining = inputFrames - position;
        if (inTail)
        {
            const juce::int64 tailDone = position - inputFrames;
            remaining = tailLimit - tailDone;
            // Quiet output is counted while the input still plays as well, so a file whose output
            // has already been silent for the hold time gets no tail.
            if (remaining <= 0 || (!options.tailSeconds && quietFrames >= holdFrames))
                break;
        }
        // Automation arrives as a VST3 host sends it: the value, then the listeners, before the
        // block that starts at its sample; a block that would run past a change is cut there.
        for (; nextChange != changes.end() && nextChange->frame <= position; ++nextChange)
        {
            // The value is set before the listeners are told, so a listener that reads the
            // parameter sees the new value.
            nextChange->param->setValue(nextChange->normalised);
            nextChange->param->sendValueChangedMessageToListeners(nextChange->normalised);
        }
        // The loop above has used up every change due by now, so this difference is at least 1 and
        // a block is never empty. At position 512 with blocks of 512, a change at frame 700 cuts
        // the block to 188 frames, and the next one starts exactly on the change.
        if (nextChange != changes.end())
            remaining = std::min(remaining, nextChange->frame - position);
        // Since remaining stops at the end of the input, one block never mixes file samples with
        // tail silence.
        const int n = int(std::min<juce::int64>(options.blockSize, remaining));

        // The last argument keeps the allocated memory when a block is shorter, so cut blocks cost
        // no new allocation.
        buffer.setSize(numChannels, n, false, false, true);
        if (inTail)
            buffer.clear();
        else if (!reader->read(&buffer, 0, n, position, true, true))
            return R::failure(R::ioError, "read error in " + options.input.getFullPathName());

        // The input has to be recorded before processBlock, which overwrites the same buffer with
        // the output.
        result.inputOverview.add(buffer, n);
        processor.processBlock(buffer, midi);
        result.outputOverview.add(buffer, n);
        // Events the processor may have left in the buffer must not come back as input to the next
        // block.
        midi.clear();
        if (playHead)
            playHead->advance(n);

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return R::failure(R::ioError, "write error on " + options.output.getFullPathName());

        for (int i = 0; i < n; ++i)
        {
            float peak = 0.0f;
            for (int ch = 0; ch < numChannels; ++ch)
                peak = std::max(peak, std::abs(buffer.getSample(ch, i)));
            // A frame is quiet only if all its channels are below the threshold, and a single
            // louder frame starts the count again from 0.
            quietFrames = peak < silence ? quietFrames + 1 : 0;
        }

        position += n;
        if (options.progress)
            options.progress(std::min(1.0, double(position) / expectedFrames));
    }

    processor.releaseResources();
    // The processor holds a plain pointer to the play head, which belongs to this function, so the
    // link is cut once processing is over.
    processor.setPlayHead(nullptr);

    // Deleting the writer finishes the header and closes the file before the rename.
    writer.reset();

    // The plot goes first: if it cannot be written, the temporary audio file is dropped too.
    if (options.plot != juce::File())
    {
        const auto image =
            RenderPlot::drawRender(result.inputOverview, result.outputOverview, sampleRate,
                                   options.input.getFileName() + " -> " + options.output.getFileName());
        if (!RenderPlot::writePng(image, options.plot))
            return R::failure(R::ioError, "cannot write plot " + options.plot.getFullPathName());
    }

    // Needs the writer closed first, since Windows does not normally let an open file be moved.
    if (!temp.overwriteTargetFileWithTemporary())
        return R::failure(R::ioError, "cannot replace " + options.output.getFullPathName());

    // Taken after the render, so the saved state includes the timed changes that were applied. The
    // audio is already in place by now, and a failure here does not undo it.
    if (options.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        if (!writeFileAtomically(options.stateOut, state))
            return R::failure(R::ioError, "cannot write state file " + options.stateOut.getFullPathName());
    }

    // An automatic tail usually ends before its limit, so the last block may have reported less
    // than 1.
    if (options.progress)
        options.progress(1.0);

    result.framesWritten = position;
    result.sampleRate = sampleRate;
    result.numChannels = numChannels;
    result.bitsPerSample = bits;
    result.floatingPoint = keepsFloat || (options.bits == 32);
    return result;
}

juce::String Renderer::parameterTable()
{
    TemplateEffectAudioProcessor processor;
    struct Row
    {
        juce::String id, name, range, defaultText, texts;
    };
    // The headings are an ordinary first row, so they count towards the column widths and are
    // padded like the rest.
    std::vector<Row> rows{{"identifier", "name", "range", "default", "texts"}};
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (param == nullptr)
            continue;
        // Both the default and the argument of getText are normalised values, so no conversion
        // through the range is needed.
        const float def = param->getDefaultValue();
        const auto defaultText = param->getText(def, 64);
        rows.push_back({param->getParameterID(), param->getName(64), rangeText(*param), defaultText,
                        textsOf(*param).joinIntoString(", ")});
    }

    // The texts column comes last and needs no padding, so it has no width here. The others are as
    // wide as their longest entry plus two spaces.
    int widths[4] = {};
    for (const auto& r : rows)
    {
        widths[0] = std::max(widths[0], r.id.length());
        widths[1] = std::max(widths[1], r.name.length());
        widths[2] = std::max(widths[2], r.range.length());
        widths[3] = std::max(widths[3], r.defaultText.length());
    }
    juce::String table;
    for (const auto& r : rows)
        table << r.id.paddedRight(' ', widths[0] + 2) << r.name.paddedRight(' ', widths[1] + 2)
              << r.range.paddedRight(' ', widths[2] + 2) << r.defaultText.paddedRight(' ', widths[3] + 2)
              << r.texts << "\n";
    return table;
}
