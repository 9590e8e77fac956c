// velmor-render run as a user would: real files in a scratch folder, the exit code, standard error
// and whatever is left in the folder afterwards.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct CommandResult
{
    // Keeps a value that no test expects until run has a real exit code to put here.
    int exitCode = -1;
    std::string err;
    std::string out;
};

// What read found in a file. If the file could not be opened the fields keep these zeros, so later
// checks on rate or length fail too.
struct AudioFile
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bits = 0;
    bool isFloat = false;
    juce::AudioBuffer<float> samples;
};

juce::AudioFormatManager& formats()
{
    // One manager serves all the tests in the program, and the check on its count keeps the basic
    // formats from being registered twice.
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives each test a scratch folder of its own and the helpers to write inputs, run the command and
// read back what it made. As the folder starts empty, a test can compare its whole contents.
class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Picks a name that is not taken yet, so a folder left by an earlier run is not reused.
        dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getNonexistentChildFile("velmor-render-test", "", false);
        ASSERT_TRUE(dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file(const char* name) const { return dir.getChildFile(name); }

    // The packaged renderer is tried with these same tests by naming it in VELMOR_RENDER_BINARY.
    static const char* renderBinary()
    {
        const char* packaged = std::getenv("VELMOR_RENDER_BINARY");
        // A variable that is set but empty counts as not set, and the renderer from the build is
        // used.
        return packaged != nullptr && *packaged != 0 ? packaged : VELMOR_RENDER_BINARY;
    }

    // Runs the command through the shell and waits for it to end, then collects its exit code and
    // both output streams. The binary can be replaced, which the demo's test does.
    CommandResult run(const std::vector<std::string>& args, const char* binary = renderBinary()) const
    {
        std::string command = quoted(binary);
        for (const auto& a : args)
            command += " " + quoted(a);
        // The captured streams go beside the scratch folder and not into it, so that listing()
        // shows only what the test and the command put there.
        const auto out = dir.getSiblingFile(dir.getFileName() + ".out");
        const auto err = dir.getSiblingFile(dir.getFileName() + ".err");
        // Both streams are files, so the command never sees a terminal there, and reading standard
        // input ends at once instead of waiting for someone to type.
        command += " >" + quoted(out.getFullPathName().toStdString()) + " 2>" +
                   quoted(err.getFullPathName().toStdString()) + " </dev/null";
        const int status = std::system(command.c_str());
        CommandResult r;
        // std::system returns a wait status and not the exit code itself. If the shell did not
        // exit normally the result is -1, which matches none of the codes the tests ask for.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = err.loadFileAsString().toStdString();
        r.out = out.loadFileAsString().toStdString();
        out.deleteFile();
        err.deleteFile();
        return r;
    }

    // Writes an impulse (1 at frame 0, silence after) in the format the extension names.
    juce::File writeImpulse(const char* name, double sampleRate, int numChannels, int bits,
                            double seconds = 1.0) const
    {
        // The length is cut to whole frames: 0.05 s at 48 kHz gives 2400, and 0.1 s at 44.1 kHz
        // gives 4410.
        juce::AudioBuffer<float> buffer(numChannels, int(seconds * sampleRate));
        buffer.clear();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample(ch, 0, 1.0f);
        return write(name, buffer, sampleRate, bits);
    }

    // Writes the buffer as a file whose format follows from the name's extension, so the extension
    // must belong to one of the registered formats.
    juce::File write(const char* name, const juce::AudioBuffer<float>& buffer, double sampleRate,
                     int bits) const
    {
        const auto target = file(name);
        auto* format = formats().findFormatForFileExtension(target.getFileExtension());
        // A FileOutputStream on an existing file writes on from its end, so an input needs a name
        // not yet used in the scratch folder.
        auto stream = std::make_unique<juce::FileOutputStream>(target);
        std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
            stream.get(), sampleRate, unsigned(buffer.getNumChannels()), bits, {}, 0));
        EXPECT_NE(writer, nullptr);
        // The writer now owns the stream and deletes it, so the unique_ptr must let go or it would
        // be deleted twice. The writer is destroyed on return, which completes the file before the
        // command opens it.
        stream.release();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
        return target;
    }

    static AudioFile read(const juce::File& f)
    {
        AudioFile a;
        std::unique_ptr<juce::AudioFormatReader> reader(formats().createReaderFor(f));
        EXPECT_NE(reader, nullptr) << f.getFullPathName();
        // The expectation above records the failure without stopping the test, so the function has
        // to return before it uses the null reader.
        if (reader == nullptr)
            return a;
        a.sampleRate = reader->sampleRate;
        a.numChannels = int(reader->numChannels);
        a.bits = int(reader->bitsPerSample);
        a.isFloat = reader->usesFloatingPointData;
        // The buffer takes the file's own channel count and length, so tests can check both on the
        // samples alone.
        a.samples.setSize(a.numChannels, int(reader->lengthInSamples));
        reader->read(&a.samples, 0, int(reader->lengthInSamples), 0, true, true);
        return a;
    }

    // The names of everything directly inside the scratch folder, not of what lies in its
    // subfolders.
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& f :
             dir.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add(f.getFileName());
        // The first search leaves hidden files out, so those whose names start with a dot are
        // gathered here. A temporary file left under such a name would therefore show up.
        for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, ".*"))
            names.add(f.getFileName());
        // A directory is listed in no fixed order; sorting lets the tests compare against a
        // written list.
        names.sort(false);
        return names;
    }

    // The plain values recorded in a saved state, by identifier.
    static std::map<std::string, double> savedValues(const juce::File& state)
    {
        juce::MemoryBlock data;
        state.loadFileAsData(data);
        std::map<std::string, double> values;
        // Gives null unless the data has the envelope JUCE puts around XML, so this also checks
        // that the saved state can be read back.
        auto xml = juce::AudioProcessor::getXmlFromBinary(data.getData(), int(data.getSize()));
        EXPECT_NE(xml, nullptr);
        if (xml != nullptr)
            for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
                values[param->getStringAttribute("id").toStdString()] = param->getDoubleAttribute("value");
        return values;
    }

    juce::File dir;
};

// The outer loop goes over frames, so the result is the earliest sound in any channel. It compares
// with exactly zero, and -1 means the buffer is silent throughout.
int firstNonZeroFrame(const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (b.getSample(ch, i) != 0.0f)
                return i;
    return -1;
}

// Options for a single clean echo, shared by several tests. Each test copies the list and appends
// its own options and the two paths.
const std::vector<std::string> quarterNoteEcho{
    "--set", "delayFlavorId=Clean", "--set", "delayDryOutId=0",
    "--set", "delayFeedbackId=0",   "--bpm", "120",
    "--set", "delayTimeId=1/4",     "--set", "delayFeelId=Straight"};

struct EchoCase
{
    // The block size is kept as text because it goes to the command line unchanged.
    int numChannels;
    const char* blockSize;
};

class QuarterNoteEcho : public RenderCommand, public ::testing::WithParamInterface<EchoCase>
{
};

// A quarter note at 120 bpm is 0.5 s: with the dry path shut and no feedback, the impulse comes
// back exactly 24000 frames later at 48 kHz, whatever the block size (512 does not divide 24000).
TEST_P(QuarterNoteEcho, FirstOutputSampleIsTheEchoAt24000)
{
    const auto in = writeImpulse("impulse.wav", 48000.0, GetParam().numChannels, 32);
    auto args = quarterNoteEcho;
    // The input path comes before the output path, and both follow the options.
    args.insert(args.end(), {"--block", GetParam().blockSize, in.getFullPathName().toStdString(),
                             file("out.wav").getFullPathName().toStdString()});

    const auto r = run(args);
    // A failed render stops the test here, so the checks below never run on a missing file.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "nothing on standard error when it is not a terminal";

    const auto out = read(file("out.wav"));
    EXPECT_EQ(out.numChannels, GetParam().numChannels);
    EXPECT_EQ(firstNonZeroFrame(out.samples), 24000);
    // Looks at one sample, frame 24000 of the first channel: the echo must be clearly audible
    // there and not just a rounding residue.
    EXPECT_GT(out.samples.getMagnitude(0, 24000, 1), 0.1f);
}

// In blocks of 512 the echo falls inside a block, as 24000 is 46 blocks and 448 frames. In blocks
// of 100 it falls on the first frame of block 240, counting from 0.
INSTANTIATE_TEST_SUITE_P(ChannelsAndBlocks, QuarterNoteEcho,
                         ::testing::Values(EchoCase{2, "512"}, EchoCase{1, "512"}, EchoCase{2, "100"}));

// Without --tail the render stops once the output has been quiet for a second; with it, exactly
// that much silence follows the input.
// A change made during the render lands on the first sample at or after its time, whatever the
// block size: the output is the unchanged render's up to that sample, and another from there on.
// A dry-gain change shows at once; 0.25 s at 44.1 kHz is 11025 samples, inside a block of 512.
TEST_F(RenderCommand, ChangeLandsOnItsSample)
{
    // Noise and not an impulse, because a change of gain can only be seen where the input is not
    // zero. The fixed seed makes the same noise in every run.
    juce::AudioBuffer<float> noise(2, 44100);
    juce::Random random(3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(ch, i, random.nextFloat() - 0.5f);
    // A 32-bit WAV is float, and the output keeps the input's format, so samples can be compared
    // exactly without integer rounding in between.
    const auto in = write("noise.wav", noise, 44100.0, 32).getFullPathName().toStdString();

    const auto render = [&](const char* out, std::vector<std::string> extra)
    {
        // With the wet path shut the output is the dry signal alone, and without a tail it ends
        // with the input.
        std::vector<std::string> args{"--tail", "0", "--set", "delayWetOutId=0"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {in, file(out).getFullPathName().toStdString()});
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return read(file(out)).samples;
    };
    const auto unchanged = render("unchanged.wav", {});
    const auto changed = render("changed.wav", {"--change", "delayDryOutId=50@0.25"});
    const auto smallBlocks =
        render("small-blocks.wav", {"--change", "delayDryOutId=50@0.25", "--block", "7"});

    // Stays -1 if the two renders are the same, which fails the check below as surely as a wrong
    // position does.
    int firstDifference = -1;
    for (int i = 0; i < unchanged.getNumSamples() && firstDifference < 0; ++i)
        if (unchanged.getSample(0, i) != changed.getSample(0, i))
            firstDifference = i;
    // 11025 is 21 blocks of 512 and 273 samples, so a change applied only at block boundaries
    // would show up at 10752 or 11264 instead.
    EXPECT_EQ(firstDifference, 11025);
    // In blocks of 7 the same change falls exactly on a boundary, as 11025 is 1575 times 7. Both
    // ways of reaching that sample must give identical output in both channels.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < changed.getNumSamples(); ++i)
            ASSERT_EQ(changed.getSample(ch, i), smallBlocks.getSample(ch, i)) << "channel " << ch << ", sample " << i;
}

TEST_F(RenderCommand, TailLength)
{
    const auto in = writeImpulse("impulse.wav", 48000.0, 2, 32, 1.0);
    // No --tail among these options, so the command decides for itself when to stop.
    auto args = quarterNoteEcho;
    args.insert(args.end(),
                {in.getFullPathName().toStdString(), file("auto.wav").getFullPathName().toStdString()});
    ASSERT_EQ(run(args).exitCode, 0);
    const int automatic = read(file("auto.wav")).samples.getNumSamples();
    // The echo at 0.5 s is the last sound; one quiet second later (to the next block) it stops.
    EXPECT_GE(automatic, 24000 + 48000);
    // The upper bound is 120512 frames: 72000 for the echo and the quiet second, one block of 512,
    // and another second to spare.
    EXPECT_LE(automatic, 24000 + 48000 + 512 + 48000) << "at least a second of tail was not needed";

    args = quarterNoteEcho;
    args.insert(args.end(), {"--tail", "2", in.getFullPathName().toStdString(),
                             file("fixed.wav").getFullPathName().toStdString()});
    ASSERT_EQ(run(args).exitCode, 0);
    // One second of input and the two seconds asked for make 144000 frames, however early the
    // output falls quiet.
    EXPECT_EQ(read(file("fixed.wav")).samples.getNumSamples(), 3 * 48000);
}

// Psy delay's noise follows the seed: the same seed renders the same samples, another seed others.
TEST_F(RenderCommand, SeedRepeatsPsyDelay)
{
    const auto in = writeImpulse("impulse.wav", 48000.0, 2, 32, 1.0);
    auto render = [&](const char* seed, const char* out)
    {
        const auto r = run({"--set", "delayFlavorId=Psy delay", "--seed", seed, "--tail", "1",
                            in.getFullPathName().toStdString(), file(out).getFullPathName().toStdString()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return read(file(out)).samples;
    };
    const auto first = render("42", "a.wav");
    const auto again = render("42", "b.wav");
    // The largest seed a 32-bit unsigned number can hold; the next one, 4294967296, is among the
    // rejected values further down.
    const auto other = render("4294967295", "c.wav");
    // The lengths are compared first because the loop below uses the first render's length to
    // index all three.
    ASSERT_EQ(first.getNumSamples(), again.getNumSamples());
    ASSERT_EQ(first.getNumSamples(), other.getNumSamples());
    int differing = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
        {
            ASSERT_EQ(first.getSample(ch, i), again.getSample(ch, i)) << "channel " << ch << ", sample " << i;
            // The comparison adds 0 or 1, so this counts differing samples over both channels.
            // Input and tail make 96000 frames, or 192000 samples in all.
            differing += first.getSample(ch, i) != other.getSample(ch, i);
        }
    EXPECT_GT(differing, 1000) << "another seed should give other noise";
}

// A value as typed on the command line, and the plain number the saved state must then hold for
// that parameter.
struct AcceptedValue
{
    const char* id;
    const char* value;
    double plain;
};

class AcceptedValues : public RenderCommand, public ::testing::WithParamInterface<AcceptedValue>
{
};

// Each value, as text or number, reaches the processor's parameter: the saved state shows it.
TEST_P(AcceptedValues, ReachTheParameter)
{
    // A twentieth of a second is enough, as the test is about the parameter and not the sound.
    const auto in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05);
    const auto p = GetParam();
    const auto r = run({"--set", std::string(p.id) + "=" + p.value, "--tail", "0", "--save-state",
                        file("state.bin").getFullPathName().toStdString(), in.getFullPathName().toStdString(),
                        file("out.wav").getFullPathName().toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(file("out.wav").existsAsFile());
    // A small tolerance is enough for choices, which are a whole step apart, and for values such
    // as 1234.5 that may be rounded on the way.
    EXPECT_NEAR(savedValues(file("state.bin"))[p.id], p.plain, 1e-3);
}

// A choice is saved as its position in the list, so Dub is 4 and 1/1 is 6, and the position itself
// is accepted as input too. The 2500 ms and the zero wet level are accepted ends of their ranges.
INSTANTIATE_TEST_SUITE_P(
    TextsAndNumbers, AcceptedValues,
    ::testing::Values(
        AcceptedValue{"delayFlavorId", "Psy delay", 3}, AcceptedValue{"delayFlavorId", "Dub", 4},
        AcceptedValue{"delayFlavorId", "0", 0}, AcceptedValue{"delayTimeId", "1/64", 0},
        AcceptedValue{"delayTimeId", "1/1", 6}, AcceptedValue{"delayFeelId", "Triplet", 2},
        AcceptedValue{"delayFeelId", "Free", 3}, AcceptedValue{"delayPingPongId", "On", 1},
        AcceptedValue{"backgroundThemeId", "Light", 0}, AcceptedValue{"delayFeedbackId", "37", 37},
        AcceptedValue{"delayTimeMsId", "1234.5", 1234.5}, AcceptedValue{"delayTimeMsId", "2500", 2500},
        AcceptedValue{"delayDryOutId", "200", 200}, AcceptedValue{"delayWetOutId", "0", 0},
        AcceptedValue{"delayDuckingId", "100", 100}));

struct RejectedCase
{
    std::vector<std::string> options;
    // Text that must appear in the error. It may be the parameter's name or one of the values that
    // would have been accepted, as when Psy has to bring up Psy delay.
    const char* named;
};

class UsageErrors : public RenderCommand, public ::testing::WithParamInterface<RejectedCase>
{
};

// Bad options fail with exit code 2, one line naming what is wrong, and no file of any kind left.
TEST_P(UsageErrors, ExitTwoNameTheProblemAndLeaveNothing)
{
    // The input is valid, so the bad option is the only reason for the run to fail.
    const auto in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05);
    auto args = GetParam().options;
    args.insert(args.end(),
                {in.getFullPathName().toStdString(), file("out.wav").getFullPathName().toStdString()});

    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(GetParam().named), std::string::npos) << r.err;
    // Exactly one line end, so a usage text or a second message after the error would fail the
    // test.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The listing includes names that start with a dot, so a hidden temporary file would be caught
    // as well.
    EXPECT_EQ(listing(), juce::StringArray("in.wav"));
}

// Many cases miss by little: a wrong capital, position 5 where the last flavour is 4, 100.5 in a
// range that ends at 100. In UTF-8 the byte E9 opens a sequence of three bytes, and the space
// after it cannot continue one.
INSTANTIATE_TEST_SUITE_P(
    BadValues, UsageErrors,
    ::testing::Values(RejectedCase{{"--set", "delayFlavourId=Clean"}, "delayFlavourId"},
                      RejectedCase{{"--set", "delayFlavorId=Psy"}, "Psy delay"},
                      RejectedCase{{"--set", "delayFlavorId=clean"}, "delayFlavorId"},
                      RejectedCase{{"--set", "delayFlavorId=5"}, "delayFlavorId"},
                      RejectedCase{{"--set", "delayTimeId=1/3"}, "1/64"},
                      RejectedCase{{"--set", "delayFeedbackId=100.5"}, "delayFeedbackId"},
                      RejectedCase{{"--set", "delayFeedbackId=-1"}, "0..100"},
                      RejectedCase{{"--set", "delayTimeMsId=2500.1"}, "delayTimeMsId"},
                      RejectedCase{{"--set", "delayPingPongId=Yes"}, "Off"},
                      RejectedCase{{"--set", "delayDryOutId=12ms"}, "delayDryOutId"},
                      RejectedCase{{"--set", "delayDryOutId"}, "ID=VALUE"},
                      RejectedCase{{"--set", "delayFlavorId=Psy\xe9" " delay"}, "not valid UTF-8"},
                      RejectedCase{{"--change", "delayFeedbackId=20"}, "ID=VALUE@SECONDS"},
                      RejectedCase{{"--change", "delayFeedbackId=20@soon"}, "seconds"},
                      RejectedCase{{"--change", "delayFeedbackId=20@-1"}, "seconds"},
                      RejectedCase{{"--change", "delayFeedbackId=120@1"}, "delayFeedbackId"},
                      RejectedCase{{"--change", "delayFeedback=20@1"}, "delayFeedback"},
                      RejectedCase{{"--bits", "12"}, "--bits"}, RejectedCase{{"--block", "0"}, "--block"},
                      RejectedCase{{"--bpm", "fast"}, "--bpm"}, RejectedCase{{"--tail", "-1"}, "--tail"},
                      RejectedCase{{"--seed", "-1"}, "--seed"}, RejectedCase{{"--seed", "1.5"}, "--seed"},
                      RejectedCase{{"--seed", "4294967296"}, "--seed"},
                      RejectedCase{{"--colour", "red"}, "--colour"}));

TEST_F(RenderCommand, UnknownOutputExtensionIsAUsageError)
{
    const auto in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05);
    const auto r = run({in.getFullPathName().toStdString(), file("out.mp4").getFullPathName().toStdString()});
    // The extension is part of the command line, so this counts as a usage error with code 2 and
    // not as a file problem with code 1.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("mp4"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), juce::StringArray("in.wav"));
}

// File problems fail with exit code 1 and leave nothing behind; the folder keeps exactly what it had.
TEST_F(RenderCommand, FileErrorsExitOneAndLeaveNothing)
{
    const auto in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05);
    // A folder with an audio file's name, used below as an output path that exists but cannot be
    // written as a file.
    ASSERT_TRUE(file("folder.wav").createDirectory());
    file("notes.wav").replaceWithText("not audio at all");
    // Taken once all the preparations are in place, so it holds folder.wav, in.wav and notes.wav.
    const auto before = listing();
    const std::string input = in.getFullPathName().toStdString();

    // Each case pairs the arguments with the text the error must contain. The first two have a bad
    // input; the others have a good input and an output that cannot be created. Linux does not let
    // ordinary files be made in /proc, not even by root.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{file("missing.wav").getFullPathName().toStdString(),
          file("out.wav").getFullPathName().toStdString()},
         "missing.wav"},
        {{file("notes.wav").getFullPathName().toStdString(), file("out.wav").getFullPathName().toStdString()},
         "notes.wav"},
        {{input, file("folder.wav").getFullPathName().toStdString()}, "folder.wav"},
        {{input, file("nowhere/out.wav").getFullPathName().toStdString()}, "nowhere"},
        {{input, "/proc/velmor.wav"}, "/proc/velmor.wav"},
    };
    for (const auto& [args, named] : cases)
    {
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, 1) << named;
        EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
        EXPECT_EQ(listing(), before) << named;
        // listing() does not look inside subfolders, so a temporary file left in this one has to
        // be looked for separately.
        EXPECT_TRUE(
            file("folder.wav").findChildFiles(juce::File::findFilesAndDirectories, false, "*").isEmpty());
    }
    EXPECT_FALSE(juce::File("/proc/velmor.wav").exists());
}

TEST_F(RenderCommand, MoreThanTwoChannelsIsRejected)
{
    writeImpulse("three.wav", 48000.0, 3, 16, 0.05);
    const auto r = run(
        {file("three.wav").getFullPathName().toStdString(), file("out.wav").getFullPathName().toStdString()});
    // The options are fine and the trouble is in the file, hence code 1 and not 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("3 channels"), std::string::npos) << r.err;
    EXPECT_FALSE(file("out.wav").exists());
}

// A failing run, whatever the cause, leaves an existing output byte for byte as it was; a complete
// render replaces it.
TEST_F(RenderCommand, ExistingOutputIsReplacedOnlyByACompleteRender)
{
    const auto in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05);
    const auto out = file("out.wav");
    // The old output need not be audio: plain text is easy to compare afterwards.
    out.replaceWithText("the previous render");
    file("bad.state").replaceWithText("garbage");
    const std::string input = in.getFullPathName().toStdString(),
                      output = out.getFullPathName().toStdString();

    // One failure each from an option, the state file and the input file. All three name the
    // existing output, so each has the chance to damage it.
    const std::vector<std::vector<std::string>> failing{
        {"--set", "delayFlavorId=Loud", input, output},
        {"--state", file("bad.state").getFullPathName().toStdString(), input, output},
        {file("missing.wav").getFullPathName().toStdString(), output},
    };
    for (const auto& args : failing)
    {
        EXPECT_NE(run(args).exitCode, 0);
        EXPECT_EQ(out.loadFileAsString(), "the previous render");
        // Checked after each run, so a temporary file left by one failure is not blamed on the
        // next.
        EXPECT_EQ(listing(), juce::StringArray({"bad.state", "in.wav", "out.wav"}));
    }

    ASSERT_EQ(run({"--tail", "0", input, output}).exitCode, 0);
    // The 0.05 s of input at 48 kHz and no tail. The file can now be read as audio, which shows
    // that the text has been replaced.
    EXPECT_EQ(read(out).samples.getNumSamples(), 2400);
    EXPECT_EQ(listing(), juce::StringArray({"bad.state", "in.wav", "out.wav"}));
}

// A state saved by one render loads into the next unchanged, and --set still wins over it.
TEST_F(RenderCommand, StateRoundTripsAndSetAppliesAfterIt)
{
    const std::string in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05).getFullPathName().toStdString();
    const std::string out = file("out.wav").getFullPathName().toStdString();
    const auto first = file("first.state"), second = file("second.state"), third = file("third.state");

    // Sets two choices, a number and the theme, so that the state holds several values worth
    // following through the next runs.
    ASSERT_EQ(run({"--set", "delayFlavorId=Long tail", "--set", "delayTimeMsId=321.5", "--set",
                   "delayFeelId=Free", "--set", "backgroundThemeId=Light", "--tail", "0", "--save-state",
                   first.getFullPathName().toStdString(), in, out})
                  .exitCode,
              0);
    ASSERT_EQ(run({"--state", first.getFullPathName().toStdString(), "--tail", "0", "--save-state",
                   second.getFullPathName().toStdString(), in, out})
                  .exitCode,
              0);
    EXPECT_EQ(first.loadFileAsString(), second.loadFileAsString());
    auto values = savedValues(second);
    // Long tail is the third flavour, counted from 0, and Free is the fourth feel.
    EXPECT_EQ(values["delayFlavorId"], 2);
    EXPECT_NEAR(values["delayTimeMsId"], 321.5, 1e-3);
    EXPECT_EQ(values["delayFeelId"], 3);
    EXPECT_EQ(values["backgroundThemeId"], 0);

    ASSERT_EQ(run({"--state", first.getFullPathName().toStdString(), "--set", "delayFlavorId=Dub", "--tail",
                   "0", "--save-state", third.getFullPathName().toStdString(), in, out})
                  .exitCode,
              0);
    values = savedValues(third);
    // Only the flavour was set again: it moves from 2 to 4, while the time below must still be the
    // one from the loaded state.
    EXPECT_EQ(values["delayFlavorId"], 4);
    EXPECT_NEAR(values["delayTimeMsId"], 321.5, 1e-3);
}

// A state the processor would silently ignore (not JUCE's envelope, or another plug-in's root) is
// reported instead of rendering with the defaults.
TEST_F(RenderCommand, CorruptStateIsRejected)
{
    const std::string in = writeImpulse("in.wav", 48000.0, 2, 16, 0.05).getFullPathName().toStdString();
    // Starts with the four bytes that open JUCE's envelope, so a check of those alone would let it
    // through; what follows is not XML.
    file("random.state").replaceWithText("VC2!\x01\x02 definitely not a state");
    juce::MemoryBlock foreign;
    // A sound envelope around readable XML, wrong only in the name of its root element.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OtherPlugin"), foreign);
    file("foreign.state").replaceWithData(foreign.getData(), foreign.getSize());
    juce::MemoryBlock cut;
    juce::XmlElement velmor("Velmor_1");
    velmor.createNewChildElement("PARAM")->setAttribute("id", "delayFlavorId");
    juce::AudioProcessor::copyXmlToBinary(velmor, cut);
    // The root's name is right here, but with half of the bytes gone the XML stops before its end.
    file("cut.state").replaceWithData(cut.getData(), cut.getSize() / 2);

    // The last name is never created, so a state file that does not exist is tried along with the
    // damaged ones.
    for (const char* name : {"random.state", "foreign.state", "cut.state", "absent.state"})
    {
        // Asks for a saved state as well, so the test can show that neither of the two output
        // files appears when loading fails.
        const auto r = run({"--state", file(name).getFullPathName().toStdString(), "--save-state",
                            file("saved.state").getFullPathName().toStdString(), in,
                            file("out.wav").getFullPathName().toStdString()});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        EXPECT_FALSE(file("out.wav").exists()) << name;
        EXPECT_FALSE(file("saved.state").exists()) << name;
    }
}

// An input to write, the output to ask for and the format expected of it. The bits option is text
// because 32f, which asks for float samples, is not a number.
struct FormatCase
{
    const char* inName;
    double sampleRate;
    int numChannels;
    int bits;
    const char* outName;
    const char* bitsOption;
    int expectedBits;
    bool expectedFloat;
};

class FormatKept : public RenderCommand, public ::testing::WithParamInterface<FormatCase>
{
};

// The output keeps the input's rate, channel count and sample format unless --bits says otherwise.
TEST_P(FormatKept, RateChannelsAndDepth)
{
    const auto p = GetParam();
    const auto in = writeImpulse(p.inName, p.sampleRate, p.numChannels, p.bits, 0.1);
    std::vector<std::string> args{"--tail", "0.1"};
    // The option is passed only if the case gives one; otherwise the command has to take the depth
    // from the input.
    if (*p.bitsOption != 0)
        args.insert(args.end(), {"--bits", p.bitsOption});
    args.insert(args.end(),
                {in.getFullPathName().toStdString(), file(p.outName).getFullPathName().toStdString()});

    const auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = read(file(p.outName));
    EXPECT_EQ(out.sampleRate, p.sampleRate);
    EXPECT_EQ(out.numChannels, p.numChannels);
    EXPECT_EQ(out.bits, p.expectedBits);
    EXPECT_EQ(out.isFloat, p.expectedFloat);
    // A tenth of a second of input and a tenth of tail: 8820 frames at 44.1 kHz, 9600 at 48 kHz
    // and 19200 at 96 kHz.
    EXPECT_EQ(out.samples.getNumSamples(), int(0.2 * p.sampleRate));
}

// The early cases keep format and depth, one goes from WAV to FLAC, and the last three change the
// depth with --bits, down as well as up. Of the depths used here only 32 bits is stored as float.
INSTANTIATE_TEST_SUITE_P(Formats, FormatKept,
                         ::testing::Values(FormatCase{"in.wav", 44100.0, 1, 16, "out.wav", "", 16, false},
                                           FormatCase{"in.wav", 44100.0, 2, 16, "out.wav", "", 16, false},
                                           FormatCase{"in.wav", 48000.0, 2, 32, "out.wav", "", 32, true},
                                           FormatCase{"in.wav", 96000.0, 1, 24, "out.wav", "", 24, false},
                                           FormatCase{"in.aiff", 44100.0, 2, 24, "out.aiff", "", 24, false},
                                           FormatCase{"in.flac", 48000.0, 1, 16, "out.flac", "", 16, false},
                                           FormatCase{"in.wav", 48000.0, 2, 16, "out.flac", "", 16, false},
                                           FormatCase{"in.wav", 48000.0, 2, 32, "out.wav", "16", 16, false},
                                           FormatCase{"in.wav", 44100.0, 2, 16, "out.wav", "32f", 32, true},
                                           FormatCase{"in.wav", 44100.0, 1, 16, "out.aiff", "24", 24,
                                                      false}));

TEST_F(RenderCommand, VersionIsTheProductVersion)
{
    const auto r = run({"--version"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compared as a whole, line end included, so extra text on standard output fails the test.
    EXPECT_EQ(r.out, std::string("velmor-render ") + VELMOR_EXPECTED_VERSION + "\n");
    EXPECT_NE(run({"--help"}).out.find("--version"), std::string::npos);
}

TEST_F(RenderCommand, ListParametersShowsAllTenWithTheirTexts)
{
    const auto r = run({"--list-parameters"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The ten identifiers come first, then samples of the texts: a flavour's name, the start of
    // one list of choices, a whole list and a range with its unit.
    for (const char* expected :
         {"delayTimeId", "delayTimeMsId", "delayFeelId", "delayFeedbackId", "delayPingPongId",
          "delayFlavorId", "delayDuckingId", "delayDryOutId", "delayWetOutId", "backgroundThemeId",
          "Psy delay", "1/64, 1/32", "Light, Dark", "0..2500 ms"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
}
} // namespace

TEST_F(RenderCommand, PlotShowsInputOutputAndLevel)
{
    // With the dry path shut below, the impulse at the start appears only in the input, and what
    // the output shows is the echoes.
    const auto in = writeImpulse("in.wav", 48000.0, 2, 24, 0.5);
    const auto r = run({"--quiet", "--bpm", "120", "--set", "delayDryOutId=0", "--tail", "1", "--plot",
                        file("plot.png").getFullPathName().toStdString(), in.getFullPathName().toStdString(),
                        file("out.wav").getFullPathName().toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto image = juce::ImageFileFormat::loadFrom(file("plot.png"));
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 1200);
    EXPECT_GT(image.getHeight(), 400);

    // The output lane and the level curve are drawn in their own colours somewhere.
    int outputPixels = 0, levelPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The output lane's colour must match exactly, so pixels blended with the background
            // at an edge do not count.
            outputPixels += c == juce::Colour(0xff3fb6a8) ? 1 : 0;
            // The level curve is recognised by a range of strong red and green with little blue,
            // which allows for blended pixels. The output's colour cannot fall into it, as its red
            // is only 63.
            levelPixels += c.getRed() > 200 && c.getGreen() > 140 && c.getBlue() < 100 ? 1 : 0;
        }
    // Low limits for a picture 1200 pixels wide: they show that something was drawn, without
    // fixing its shape.
    EXPECT_GT(outputPixels, 50);
    EXPECT_GT(levelPixels, 50);

    // A plot that is not a PNG is refused before anything is written.
    const auto bad = run({"--plot", file("plot.jpg").getFullPathName().toStdString(),
                          in.getFullPathName().toStdString(), file("other.wav").getFullPathName().toStdString()});
    // Refused as a usage error, although the input and the audio output are both fine.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("plot.jpg"), std::string::npos) << bad.err;
    EXPECT_FALSE(file("other.wav").exists());
    EXPECT_FALSE(file("plot.jpg").exists());
}

TEST_F(RenderCommand, DemoRendersEveryFlavourAndDrawsThem)
{
    const auto folder = file("demo");
    // Runs the demo program in place of the renderer. Its one argument is a folder that does not
    // exist yet and that it has to create.
    const auto r = run({folder.getFullPathName().toStdString()}, VELMOR_DEMO_BINARY);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const char* renders[] = {"velmor-clean.wav", "velmor-wide.wav", "velmor-long-tail.wav", "velmor-psy-delay.wav",
                             "velmor-dub.wav"};
    std::vector<AudioFile> files;
    for (const char* name : renders)
    {
        // Kept in the order of the names, so an index into files also finds the name for the
        // failure messages below.
        files.push_back(read(folder.getChildFile(name)));
        EXPECT_EQ(files.back().sampleRate, 48000.0) << name;
        EXPECT_EQ(files.back().numChannels, 2) << name;
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
    }
    // Every flavour sounds different from every other.
    for (size_t a = 0; a < files.size(); ++a)
        for (size_t b = a + 1; b < files.size(); ++b)
        {
            // The second index starts one past the first, so the five files make ten pairs and
            // none is compared with itself.
            const auto& x = files[a].samples;
            const auto& y = files[b].samples;
            double difference = 0;
            // Adds up the differences in the first channel over the length the two files share,
            // since their tails need not be equally long.
            for (int i = 0; i < std::min(x.getNumSamples(), y.getNumSamples()); ++i)
                difference += std::abs(x.getSample(0, i) - y.getSample(0, i));
            EXPECT_GT(difference, 1.0) << renders[a] << " vs " << renders[b];
        }
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(folder.getChildFile("flavours.png")).isValid());
    EXPECT_TRUE(folder.getChildFile("phrase.wav").existsAsFile());
}

// A file cut short (its header promising more than it holds) is rendered for what it holds, and
// the user is told; it is not padded with silence to the length the header claims.
struct TruncationCase
{
    // The extension chooses the format to write and also becomes the name of the test case.
    const char* name;
    int bits;
    // Whether the frames kept can be told exactly: from the file size for uncompressed formats,
    // and only to within a compressed frame for FLAC.
    bool exact;
};

class TruncatedInput : public RenderCommand, public ::testing::WithParamInterface<TruncationCase>
{
};

TEST_P(TruncatedInput, RendersWhatIsThereAndSaysSo)
{
    const auto& p = GetParam();
    // The input is 6 s long, or 288000 frames, and is cut to about 2 s, or 96000.
    constexpr int rate = 48000, seconds = 6, kept = 2 * rate;
    // Quiet noise: every compressed frame is about as large as every other.
    juce::AudioBuffer<float> noise(2, seconds * rate);
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(ch, i, 0.1f * (random.nextFloat() - 0.5f));
    const auto in = write(p.name, noise, rate, p.bits);
    const auto whole = in.getSize();

    // Uncompressed: the header is whatever comes before the samples, which the writer puts last;
    // cut in the middle of a frame, which counts as not there.
    const juce::int64 bytesPerFrame = 2 * p.bits / 8;
    // For the 16-bit WAV a frame is 4 bytes: dropping 192000 frames and 2 bytes more leaves 95999
    // whole frames and half of one. For FLAC a third of the file is kept, which relies on the even
    // size of its compressed frames.
    const juce::int64 cut =
        p.exact ? whole - juce::int64(seconds * rate - kept) * bytesPerFrame - bytesPerFrame / 2
                : whole * kept / (seconds * rate);
    // Only the end of the file is removed. The header stays as written and goes on promising 6 s,
    // which is the length the warning must quote.
    ASSERT_EQ(truncate(in.getFullPathName().toRawUTF8(), cut), 0);

    const auto out = file("out.wav");
    const auto r = run({"--tail", "0", "--set", "delayDryOutId=100", in.getFullPathName().toStdString(),
                        out.getFullPathName().toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("6.00 s"), std::string::npos) << r.err;
    const int frames = read(out).samples.getNumSamples();
    if (p.exact)
    {
        // One less than kept, because the frame that was cut in half does not count.
        EXPECT_EQ(frames, kept - 1);
        EXPECT_NE(r.err.find("(" + std::to_string(kept - 1) + " frames)"), std::string::npos) << r.err;
    }
    else
    {
        // Half a second either way, so between 72000 and 120000 frames. This still rules out a
        // render padded to the full 288000.
        EXPECT_GT(frames, kept - rate / 2);
        EXPECT_LT(frames, kept + rate / 2);
    }
    // Standard output must give the length really rendered, to two decimals: 95999 frames at 48
    // kHz read as 2.00 s.
    EXPECT_NE(r.out.find(juce::String(double(frames) / rate, 2).toStdString() + " s"), std::string::npos)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, TruncatedInput,
                         ::testing::Values(TruncationCase{"cut.wav", 16, true},
                                           TruncationCase{"cut.aiff", 24, true},
                                           TruncationCase{"cut.flac", 16, false}),
                         [](const auto& info) {
                             // Names the cases wav, aiff and flac. The dot is dropped because
                             // GoogleTest allows only letters, digits and underscores in such a
                             // name.
                             return juce::File(info.param.name).getFileExtension().substring(1).toStdString();
                         });

// An intact file is rendered whole and without a warning.
TEST_F(RenderCommand, WholeFileHasNoTruncationWarning)
{
    // The same three formats as in the truncation cases, so a reader that misjudges the length of
    // a sound file in one of them is noticed.
    for (const char* name : {"whole.wav", "whole.aiff", "whole.flac"})
    {
        const auto in = writeImpulse(name, 48000.0, 2, 16, 1.0);
        const auto r = run({"--tail", "0", in.getFullPathName().toStdString(),
                            file("out.wav").getFullPathName().toStdString()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Searches for the one word and does not ask for an empty stream, so only a truncation
        // warning fails this check.
        EXPECT_EQ(r.err.find("truncated"), std::string::npos) << name << ": " << r.err;
        // Every round writes to the same output file, and the full second of input must come back
        // with nothing added or lost.
        EXPECT_EQ(read(file("out.wav")).samples.getNumSamples(), 48000) << name;
    }
}
