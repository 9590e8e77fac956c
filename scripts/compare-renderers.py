#!/usr/bin/env python3
"""The same sound from two builds of the renderer: renders one set of cases with both and compares them.

  compare-renderers.py RENDERER REFERENCE WORK_DIR [LIMIT]

RENDERER and REFERENCE are commands that run a velmor-render, with any words before it: the arm64
build under qemu against the build machine's own, or this machine's build under qemu's emulation of
an older x86-64 processor (which makes the engine take its AVX2 or its baseline build of the hot
functions) against the same build run natively. The cases: every flavour at 44.1, 48 and 96 kHz, the
highest feedback with ping-pong, a mono file, and automation through --change (flavour, time,
feedback, ducking and levels moved during the render). Psy delay's noise is seeded, so that its two
renders can be compared. The inputs and outputs are 32-bit float WAV, so nothing is rounded to a
coarser format in between. Prints the largest difference per case and per flavour, in full-scale
units, and fails when any exceeds LIMIT (1e-6 unless given) or when a render fails.
"""
import concurrent.futures
import importlib.util
import math
import os
import struct
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("wav_tools", os.path.join(here, "wav-tools.py"))
wav_tools = importlib.util.module_from_spec(spec)
spec.loader.exec_module(wav_tools)

FLAVOURS = ["Clean", "Wide", "Long tail", "Psy delay", "Dub"]
SEED = "12345"
# Enough of the engine's own tail to hear every flavour's repeats and reverb decay; a fixed length,
# so that both renders have the same number of frames whatever their levels at the end.
TAIL_SECONDS = "2"


def write_float_wav(path, rate, channels):
    """An impulse, three plucked notes panned apart and one noise hit from a fixed generator, then
    silence: 1 s of input."""
    frames = rate
    left, right = [0.0] * frames, [0.0] * frames
    left[0] = right[0] = 1.0
    phrase_end = int(0.65 * rate)
    for onset, frequency, pan in ((0.10, 220.0, 0.2), (0.25, 329.63, 0.8), (0.40, 523.25, 0.5)):
        for n in range(int(onset * rate), phrase_end):
            t = n / rate - onset
            v = sum(math.sin(2 * math.pi * frequency * k * t) * math.exp(-t * 6 * k) / k for k in (1, 2, 3))
            v *= 0.4 * (1 - math.exp(-t / 0.002))
            left[n] += v * (1 - pan)
            right[n] += v * pan
    state = 0x9E3779B9
    start, end = int(0.55 * rate), int(0.57 * rate)
    for n in range(start, end):
        envelope = 0.4 * math.exp(-(n - start) / rate / 0.005)
        for channel in (left, right):
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            channel[n] += envelope * (state / 2147483648.0 - 1.0)
    samples = []
    for n in range(frames):
        samples += [left[n]] if channels == 1 else [left[n], right[n]]
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def cases():
    """(name, flavour, rate, channels, renderer options)"""
    for flavour in FLAVOURS:
        for rate in (44100, 48000, 96000):
            yield ("%s %d" % (flavour, rate), flavour, rate, 2, [])
        # Moved while it plays, as a host's automation does: the free time (the delay line's read
        # position swept), then the feedback, the ducker and both levels.
        yield ("%s 48000 automated" % flavour, flavour, 48000, 2,
               ["--set", "delayFeelId=Free", "--set", "delayTimeMsId=180",
                "--change", "delayTimeMsId=330@0.3", "--change", "delayFeedbackId=85@0.45",
                "--change", "delayDuckingId=60@0.6", "--change", "delayWetOutId=140@0.8",
                "--change", "delayDryOutId=40@1.2"])
    yield ("Clean 48000 ping-pong, feedback 100 %", "Clean", 48000, 2,
           ["--set", "delayPingPongId=On", "--set", "delayFeedbackId=100"])
    yield ("Wide 44100 mono", "Wide", 44100, 1, [])
    yield ("Wide 96000 ping-pong", "Wide", 96000, 2, ["--set", "delayPingPongId=On"])
    # One flavour switched into another mid-render: the crossfade between the two engines' states.
    yield ("Clean to Dub 44100 automated", "Clean", 44100, 2, ["--change", "delayFlavorId=Dub@0.5"])
    yield ("Long tail to Psy delay 96000 automated", "Long tail", 96000, 2,
           ["--change", "delayFlavorId=Psy delay@0.35", "--change", "delayTimeId=1/4@0.7"])


def render(renderer, source, target, flavour, options):
    command = renderer + ["--quiet", "--bpm", "120", "--seed", SEED, "--tail", TAIL_SECONDS,
                          "--set", "delayFlavorId=" + flavour] + options + [source, target]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(command), result.returncode, result.stderr.strip()))


def largest_difference(a_path, b_path):
    rate_a, channels_a, a = wav_tools.read_wav(a_path)
    rate_b, channels_b, b = wav_tools.read_wav(b_path)
    if (rate_a, channels_a, len(a)) != (rate_b, channels_b, len(b)):
        raise RuntimeError("%s and %s differ in shape" % (a_path, b_path))
    peak = max(abs(v) for v in a)
    differences = [abs(x - y) for x, y in zip(a, b)]
    largest = max(differences)
    where = differences.index(largest) // channels_a
    return largest, peak, sum(1 for d in differences if d != 0.0), len(a), where / rate_a


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    tested, reference, work = argv[1].split(), argv[2].split(), argv[3]
    limit = float(argv[4]) if len(argv) == 5 else 1e-6
    os.makedirs(work, exist_ok=True)
    inputs = {}
    for rate in (44100, 48000, 96000):
        for channels in (1, 2):
            inputs[rate, channels] = os.path.join(work, "input-%d-%s.wav" % (rate, "mono" if channels == 1 else "stereo"))
            write_float_wav(inputs[rate, channels], rate, channels)

    def run(index_and_case):
        index, (name, flavour, rate, channels, options) = index_and_case
        outputs = [os.path.join(work, "case%02d-%s.wav" % (index, side)) for side in ("tested", "reference")]
        render(tested, inputs[rate, channels], outputs[0], flavour, options)
        render(reference, inputs[rate, channels], outputs[1], flavour, options)
        return name, flavour, largest_difference(*outputs)

    jobs = int(os.environ.get("JOBS", "3"))
    failed = False
    per_flavour = {}
    print("%-42s %12s %7s %18s %s" % ("case", "largest", "peak", "samples differing", "at"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, flavour, (largest, peak, differing, total, at) in pool.map(run, enumerate(cases())):
            per_flavour[flavour] = max(per_flavour.get(flavour, 0.0), largest)
            bad = largest > limit or peak == 0.0
            failed |= bad
            print("%-42s %12.3g %7.3f %9d of %-7d %s%s" % (name, largest, peak, differing, total,
                  "%.4f s" % at if largest > 0 else "-", "  FAIL" if bad else ""))
    print()
    print("largest difference per flavour (limit %g of full scale):" % limit)
    for flavour in FLAVOURS:
        print("  %-10s %.3g" % (flavour, per_flavour[flavour]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
