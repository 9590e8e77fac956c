/*
 * Turns a command line into a RenderOptions, runs one render with it and reports the outcome as
 * text and an exit code. Options are parsed and range-checked in a single left-to-right pass that
 * stops at the first mistake. After that JUCE is started, the file arguments are resolved and
 * Renderer does the audio work. While it runs, a callback may feed a progress bar on stderr;
 * results go to stdout, and errors and warnings to stderr.
 */
#include "tools/render/Renderer.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace
{
// Written by hand, so it has to be kept in step with the code: the block size default and the
// 32-bit format with RenderOptions, and the -90 dBFS, one second and 30 s of --tail with the
// silence constants in Renderer.
const char* const usage = R"(usage: velmor-render [options] INPUT OUTPUT

Runs an audio file (WAV, AIFF or FLAC; mono or stereo) through the Velmor delay and writes the
result. The output format follows OUTPUT's extension; the sample rate, channel count and sample
format of INPUT are kept.

options:
  --set ID=VALUE     set a parameter by its text ("Psy delay", "1/8", "Dotted", "On") or by a
                     number in its range; repeatable, applied after --state
  --change ID=VALUE@SECONDS
                     move a parameter during the render, as host automation does, from the
                     first sample at or after SECONDS; repeatable
  --bpm X            host tempo (transport playing); without it there is no play head
  --block N          block size in samples (default 512)
  --seed N           seed Psy delay's noise with N (0 to 4294967295), so that two renders of it
                     are the same; without it the noise is seeded from the clock, as in a host
  --tail SECONDS     silence rendered after the input (default: until the output has stayed
                     below -90 dBFS for one second, at most 30 s)
  --bits 16|24|32f   output sample format instead of the input's
  --state FILE       load a saved state before rendering
  --save-state FILE  write the state after rendering
  --plot FILE.png    draw the input and output waveforms and the output level over time
  --list-parameters  print the parameters with their ranges, defaults and texts
  --quiet            print nothing but errors
  --help             show this text
  --version          print the version

exit codes: 0 done, 1 file error, 2 usage error
)";

// Hands the code back so that a caller can print and leave main in one statement. It prints
// whether or not --quiet was given.
int fail(int code, const juce::String& message)
{
    std::cerr << "velmor-render: " << message << std::endl;
    return code;
}

// Accepts text only if strtod consumes all of it: "12x" stops at the x and is refused, while "1e3"
// gives 1000. Range and whole-number checks are left to the caller.
std::optional<double> number(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, because there the end pointer equals the end of the string
    // and would pass as fully parsed. The isfinite test refuses "inf", "nan" and overflowing input
    // such as "1e999", which strtod does parse.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The bar redraws itself with carriage returns, which would only clutter a log when stderr is
// redirected.
bool stderrIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The arguments in UTF-8. Windows hands main() its arguments in the local code page, where a name
// outside it (a Cyrillic file name on a Western system) arrives as question marks; the wide command
// line holds them all.
std::vector<std::string> utf8Arguments(int argc, char** argv)
{
#ifdef _WIN32
    juce::ignoreUnused(argc, argv);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(juce::String(wide[i]).toStdString());
    // The pointer array and its strings are one allocation, so a single LocalFree releases them;
    // the loop has copied each string by then.
    LocalFree(wide);
    return arguments;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

// Draws the bar only after half a second, so quick renders leave the terminal alone.
class ProgressBar
{
public:
    // The fraction must lie between 0 and 1, since a larger one would make the count of dots
    // negative. For example, 0.5 draws 20 hashes, 20 dots and 50%.
    void update(double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Redraws are at least 100 ms apart, except that a finished fraction skips this wait so
        // the bar can end at 100%. The half-second rule still applies to it.
        if (now - start < 500.0 || (fraction < 1.0 && now - lastDraw < 100.0))
            return;
        lastDraw = now;
        const int width = 40;
        const int filled = int(fraction * width);
        std::string bar(size_t(filled), '#');
        bar.append(size_t(width - filled), '.');
        std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), int(fraction * 100.0));
        std::fflush(stderr);
        drawn = true;
    }

    ~ProgressBar()
    {
        // Moves off the line the carriage returns kept reusing, so that later output starts on a
        // fresh one.
        if (drawn)
            std::fprintf(stderr, "\n");
    }

private:
    double start = juce::Time::getMillisecondCounterHiRes();
    double lastDraw = 0.0;
    bool drawn = false;
};
} // namespace

// Parsing comes before the JUCE start-up, so --help, --version and errors in single options return
// without it.
int main(int argc, char** argv)
{
    const auto args = utf8Arguments(argc, argv);
    // The count must match the converted list, which on Windows is built from the wide command
    // line and not from argv.
    argc = int(args.size());
    RenderOptions options;
    bool quiet = false;
    bool listParameters = false;
    // Whatever is not an option, in the order given; a lone "-" lands here too.
    std::vector<std::string> positional;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = args[size_t(i)];
        const bool takesValue = arg == "--set" || arg == "--change" || arg == "--bpm" || arg == "--block" ||
                                arg == "--seed" || arg == "--tail" || arg == "--bits" || arg == "--state" ||
                                arg == "--save-state" || arg == "--plot";
        if (takesValue && i + 1 >= argc)
            return fail(2, arg + " needs a value (see --help)");
        // Advancing i consumes the value, so one that starts with a dash is not taken for an
        // option: "--tail -1" reaches the range check of --tail.
        const std::string value = takesValue ? args[size_t(++i)] : std::string();

        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--version")
        {
            std::cout << "velmor-render " << JucePlugin_VersionString << std::endl;
            return 0;
        }
        if (arg == "--quiet")
            quiet = true;
        else if (arg == "--list-parameters")
            listParameters = true;
        else if (arg == "--set")
        {
            juce::String error;
            const auto setting = Renderer::parseSetting(value, error);
            if (!setting)
                return fail(2, error);
            options.parameterSettings.push_back(*setting);
        }
        else if (arg == "--change")
        {
            juce::String error;
            const auto change = Renderer::parseChange(value, error);
            if (!change)
                return fail(2, error);
            options.changes.push_back(*change);
        }
        else if (arg == "--bpm")
        {
            const auto v = number(value);
            if (!v || *v < 1.0 || *v > 999.0)
                return fail(2, "--bpm wants a tempo from 1 to 999, got \"" + value + "\"");
            options.bpm = *v;
        }
        else if (arg == "--block")
        {
            const auto v = number(value);
            // The floor comparison refuses fractions such as 512.5 but lets "1e3" through as 1000.
            if (!v || *v < 1.0 || *v > 65536.0 || *v != std::floor(*v))
                return fail(2,
                            "--block wants a whole number of samples from 1 to 65536, got \"" + value + "\"");
            options.blockSize = int(*v);
        }
        else if (arg == "--seed")
        {
            const auto v = number(value);
            if (!v || *v < 0.0 || *v > 4294967295.0 || *v != std::floor(*v))
                return fail(2, "--seed wants a whole number from 0 to 4294967295, got \"" + value + "\"");
            // A double holds every 32-bit whole number exactly, so the cast loses nothing. Seed 0
            // is a real seed, distinct from unset.
            options.noiseSeed = static_cast<std::uint32_t>(*v);
        }
        else if (arg == "--tail")
        {
            const auto v = number(value);
            if (!v || *v < 0.0 || *v > 3600.0)
                return fail(2, "--tail wants seconds from 0 to 3600, got \"" + value + "\"");
            // Zero is stored as a set value and means no added silence, unlike leaving the option
            // out.
            options.tailSeconds = *v;
        }
        else if (arg == "--bits")
        {
            if (value == "16" || value == "24")
                options.bits = std::stoi(value);
            else if (value == "32f" || value == "32")
                options.bits = 32;
            else
                return fail(2, "--bits wants 16, 24 or 32f, got \"" + value + "\"");
        }
        else if (arg == "--state")
            options.stateIn = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--save-state")
            options.stateOut = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg == "--plot")
            options.plot = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else if (arg.size() > 1 && arg[0] == '-')
            return fail(2, "unknown option \"" + arg + "\" (see --help)");
        else
            positional.push_back(arg);
    }

    // The processor's value-tree state posts to the message manager, which needs JUCE set up here.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The table may accompany a render: with no file arguments the run ends here, otherwise it
    // goes on.
    if (listParameters)
    {
        std::cout << Renderer::parameterTable();
        if (positional.empty())
            return 0;
    }

    if (positional.size() != 2)
        return fail(2, "expected INPUT and OUTPUT, got " + std::to_string(positional.size()) +
                           " file argument(s) (see --help)");

    // Relative names are resolved against the working directory; getChildFile takes an absolute
    // path as it is.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.input = cwd.getChildFile(juce::String(positional[0]));
    options.output = cwd.getChildFile(juce::String(positional[1]));

    std::optional<ProgressBar> bar;
    if (!quiet && stderrIsTerminal())
    {
        bar.emplace();
        // The callback holds a reference to bar, so bar must stay engaged until render returns.
        options.progress = [&bar](double fraction) { bar->update(fraction); };
    }

    Renderer renderer;
    const auto result = renderer.render(options);
    // Destroying the bar here ends its line before any message is printed.
    bar.reset();
    if (result.code != RenderResult::ok)
        return fail(result.code, result.message);
    if (result.warning.isNotEmpty())
        std::cerr << "velmor-render: " << result.warning << std::endl;

    // Length is frames over rate: 96000 frames at 48000 Hz print as 2.00 s.
    if (!quiet)
        std::cout << "velmor-render: " << options.output.getFullPathName() << ": "
                  << juce::String(double(result.framesWritten) / result.sampleRate, 2) << " s, "
                  << juce::String(result.sampleRate, 0) << " Hz, "
                  << (result.numChannels == 1 ? "mono" : "stereo") << ", " << result.bitsPerSample << "-bit"
                  << (result.floatingPoint ? " float" : "") << std::endl;
    return 0;
}
