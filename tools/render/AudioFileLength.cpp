#include "tools/render/AudioFileLength.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
struct Chunk
{
    char id[4];
    juce::int64 size = 0;
    juce::int64 dataStart = 0;
};

// The next chunk header of a RIFF (little-endian sizes) or IFF (big-endian sizes) file.
std::optional<Chunk> readChunk(juce::InputStream& in, bool bigEndian)
{
    Chunk chunk;
    if (in.read(chunk.id, 4) != 4)
        return std::nullopt;
    const auto size = bigEndian ? juce::uint32(in.readIntBigEndian()) : juce::uint32(in.readInt());
    chunk.size = juce::int64(size);
    chunk.dataStart = in.getPosition();
    return chunk;
}

bool is(const char (&id)[4], const char* name)
{
    return std::memcmp(id, name, 4) == 0;
}

// Chunks are padded to an even length in both families.
void skipChunk(juce::InputStream& in, const Chunk& chunk)
{
    in.setPosition(chunk.dataStart + chunk.size + (chunk.size & 1));
}

std::optional<juce::int64> framesInRiff(juce::InputStream& in)
{
    // "RIFF" or "RF64", a size, "WAVE"; RF64 keeps the real sizes in its ds64 chunk, but only where
    // the samples start matters here.
    in.setPosition(12);
    int blockAlign = 0;
    while (auto chunk = readChunk(in, false))
    {
        if (is(chunk->id, "fmt "))
        {
            in.setPosition(chunk->dataStart + 12);
            blockAlign = in.readShort();
        }
        else if (is(chunk->id, "data"))
        {
            if (blockAlign <= 0)
                return std::nullopt;
            return std::max<juce::int64>(0, in.getTotalLength() - chunk->dataStart) / blockAlign;
        }
        skipChunk(in, *chunk);
    }
    return std::nullopt;
}

std::optional<juce::int64> framesInIff(juce::InputStream& in)
{
    in.setPosition(12);
    int bytesPerFrame = 0;
    while (auto chunk = readChunk(in, true))
    {
        if (is(chunk->id, "COMM"))
        {
            const int channels = in.readShortBigEndian();
            in.readIntBigEndian(); // the frame count the header promises
            const int bitsPerSample = in.readShortBigEndian();
            bytesPerFrame = channels * ((bitsPerSample + 7) / 8);
        }
        else if (is(chunk->id, "SSND"))
        {
            if (bytesPerFrame <= 0)
                return std::nullopt;
            const auto offset = juce::int64(juce::uint32(in.readIntBigEndian()));
            const auto samplesStart = chunk->dataStart + 8 + offset;
            return std::max<juce::int64>(0, in.getTotalLength() - samplesStart) / bytesPerFrame;
        }
        skipChunk(in, *chunk);
    }
    return std::nullopt;
}

// Decodes the whole stream, counting the frames that decode; a cut-off stream ends early.
std::optional<juce::int64> framesInFlac(const juce::File& file)
{
    struct Count
    {
        juce::int64 frames = 0;
    } count;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return std::nullopt;
    const auto write =
        [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* data)
    {
        static_cast<Count*>(data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    std::optional<juce::int64> result;
#ifdef _WIN32
    // libFLAC opens a file by a name in the local code page, which cannot spell every name; a handle
    // opened by the wide name reaches them all (the decoder closes it).
    FILE* handle = _wfopen(file.getFullPathName().toWideCharPointer(), L"rb");
    const auto status = handle == nullptr
                            ? FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE
                            : FLAC__stream_decoder_init_FILE(decoder, handle, write, nullptr, error, &count);
#else
    const auto status = FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), write,
                                                       nullptr, error, &count);
#endif
    if (status == FLAC__STREAM_DECODER_INIT_STATUS_OK)
    {
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
        result = count.frames;
    }
    FLAC__stream_decoder_delete(decoder);
    return result;
}
} // namespace

std::optional<juce::int64> framesPresentInFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;
    char magic[12] = {};
    if (in.read(magic, 12) != 12)
        return std::nullopt;
    if ((std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0) &&
        std::memcmp(magic + 8, "WAVE", 4) == 0)
        return framesInRiff(in);
    if (std::memcmp(magic, "FORM", 4) == 0 &&
        (std::memcmp(magic + 8, "AIFF", 4) == 0 || std::memcmp(magic + 8, "AIFC", 4) == 0))
        return framesInIff(in);
    if (std::memcmp(magic, "fLaC", 4) == 0)
        return framesInFlac(file);
    return std::nullopt;
}
