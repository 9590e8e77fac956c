#!/usr/bin/env python3
"""Two small WAV helpers for the packaging tests, with nothing but the standard library.

  wav-tools.py make FILE                      writes a 1.5 s, 44.1 kHz, 16-bit stereo test signal:
                                              a sine burst on each side and a few clicks, enough
                                              for a delay to have something to repeat
  wav-tools.py compare EXPECTED ACTUAL LIMIT  compares two WAV files sample by sample; prints the
                                              largest difference and fails above LIMIT or when
                                              their lengths, rates or channel counts differ
"""
import math
import struct
import sys


def write_test_signal(path):
    rate, frames = 44100, 66150
    samples = []
    for n in range(frames):
        t = n / rate
        left = 0.5 * math.sin(2 * math.pi * 440 * t) if t < 0.25 else 0.0
        right = 0.4 * math.sin(2 * math.pi * 660 * t) if 0.5 <= t < 0.7 else 0.0
        if n % 11025 == 0:
            left = right = 0.9
        samples += [round(left * 32767), round(right * 32767)]
    data = struct.pack("<%dh" % len(samples), *samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 2, rate,
                         rate * 4, 4, 16, b"data", len(data))
    with open(path, "wb") as f:
        f.write(header + data)


def read_wav(path):
    """Returns (rate, channels, samples as floats in -1..1, interleaved)."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        chunk, size = struct.unpack_from("<4sI", blob, pos)
        body = blob[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
            if fmt[0] == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real format is the sub-format's first word
                fmt = (struct.unpack_from("<H", body, 24)[0],) + fmt[1:]
        elif chunk == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError("%s has no fmt or data chunk" % path)
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(data) // 4), data)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(data) - 2, 3)]
    else:
        raise ValueError("%s: format %d with %d bits is not read here" % (path, tag, bits))
    return rate, channels, values


def compare(expected_path, actual_path, limit):
    rate_e, channels_e, expected = read_wav(expected_path)
    rate_a, channels_a, actual = read_wav(actual_path)
    if (rate_e, channels_e, len(expected)) != (rate_a, channels_a, len(actual)):
        print("shapes differ: %d Hz, %d channels, %d samples against %d Hz, %d channels, %d samples"
              % (rate_e, channels_e, len(expected), rate_a, channels_a, len(actual)))
        return 1
    largest = max((abs(a - b) for a, b in zip(expected, actual)), default=0.0)
    peak = max((abs(a) for a in expected), default=0.0)
    print("%d frames, %d channels, peak %.3f, largest difference %.3g (limit %g)"
          % (len(expected) // channels_e, channels_e, peak, largest, limit))
    return 0 if largest <= limit and peak > 0.0 else 1


def main(argv):
    if len(argv) == 3 and argv[1] == "make":
        write_test_signal(argv[2])
        return 0
    if len(argv) == 5 and argv[1] == "compare":
        return compare(argv[2], argv[3], float(argv[4]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
