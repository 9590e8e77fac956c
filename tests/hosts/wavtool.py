#!/usr/bin/env python3
"""Small WAV helper for the host scripts, standard library only (the machines have no numpy).

  wavtool.py gen OUT.wav [--seconds S | --frames N] [--lead N] [--rate R] [--bits 16|32f]
      a stereo test signal, after N frames of silence (default 0): clicks at known places on each side and two short noise bursts, so a
      delay shows up as repeats and channel-dependent processing (ping-pong) stays visible
  wavtool.py sine OUT.wav --frames N [--lead N] [--hz F] [--level A] [--rate R]
      a steady tone after N frames of silence, a sine on the left and a cosine on the right (where
      one crosses zero the other peaks), faded in over 10 ms so that its first samples make no
      step larger than the tone's own
  wavtool.py impulse OUT.wav --frames N --at K [--rate R]
      silence but for one frame of 0.5 on both channels at frame K, as 32-bit floats
  wavtool.py split IN.wav LEFT.wav RIGHT.wav
      a stereo file as two mono float files (the way a workstation keeps a stereo region)
  wavtool.py pad IN.wav OUT.wav --lead N
      IN with N frames of silence in front, in IN's format (for a renderer that has to run as long
      as a host ran its instance before the host's first frame)
  wavtool.py compare A.wav B.wav [--tolerance T] [--from N] [--frames N] [--offset-b N]
      sample-by-sample comparison over the common length, or over N frames from frame N (for a
      host that fades its output in); with --offset-b, A's frame i is compared with B's frame
      i + N; prints the maximum absolute difference and where it is (in A's frames);
      exits 1 when it exceeds T (default 0: bit-exact)
  wavtool.py fromraw IN.f32 OUT.wav [--rate R]
      interleaved stereo 32-bit floats, as the pass-through probe taps them, as a float WAV
  wavtool.py stats FILE.wav [--against IN.wav]
      frames, channels, rate, sample format, peak, RMS; with --against, the RMS of the difference
      to IN and the first frame where each channel departs from IN (where a delayed repeat makes
      it differ)
"""
import argparse
import math
import random
import struct
import sys

last_format = None  # sample format of the file read last, e.g. "float32" or "pcm16"

def read_wav(path):
    """Returns (rate, channels, list of frames as tuples of floats in -1..1)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a RIFF/WAVE file")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, ch, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, ch, rate, bits = fmt
    global last_format
    last_format = f"{'float' if tag == 3 else 'pcm'}{bits}"
    if tag == 3 and bits == 32:
        vals = struct.unpack(f"<{len(pcm) // 4}f", pcm[:len(pcm) // 4 * 4])
    elif tag == 3 and bits == 64:
        vals = struct.unpack(f"<{len(pcm) // 8}d", pcm[:len(pcm) // 8 * 8])
    elif tag == 1 and bits == 16:
        vals = [v / 32768.0 for v in struct.unpack(f"<{len(pcm) // 2}h", pcm[:len(pcm) // 2 * 2])]
    elif tag == 1 and bits == 24:
        vals = [int.from_bytes(pcm[i:i + 3], "little", signed=True) / 8388608.0
                for i in range(0, len(pcm) - 2, 3)]
    elif tag == 1 and bits == 32:
        vals = [v / 2147483648.0 for v in struct.unpack(f"<{len(pcm) // 4}i", pcm[:len(pcm) // 4 * 4])]
    else:
        raise SystemExit(f"{path}: unsupported WAV format tag {tag}, {bits} bits")
    frames = [tuple(vals[i:i + ch]) for i in range(0, len(vals) - ch + 1, ch)]
    return rate, ch, frames


def write_wav(path, rate, frames, float32):
    ch = len(frames[0])
    if float32:
        pcm = struct.pack(f"<{len(frames) * ch}f", *[v for fr in frames for v in fr])
        fmt = struct.pack("<HHIIHH", 3, ch, rate, rate * ch * 4, ch * 4, 32)
    else:
        pcm = struct.pack(f"<{len(frames) * ch}h",
                          *[max(-32768, min(32767, round(v * 32767))) for fr in frames for v in fr])
        fmt = struct.pack("<HHIIHH", 1, ch, rate, rate * ch * 2, ch * 2, 16)
    chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt
    if float32:  # non-PCM formats carry a fact chunk
        chunks += b"fact" + struct.pack("<II", 4, len(frames))
    chunks += b"data" + struct.pack("<I", len(pcm)) + pcm
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)


def gen(args):
    rate = args.rate
    n = args.frames if args.frames else int(args.seconds * rate)
    rng = random.Random(7)
    left_clicks = {int(n * p): 0.8 for p in (0.0, 0.25, 0.62)}
    right_clicks = {int(n * p) + 100: -0.6 for p in (0.0, 0.5)}
    burst_l = range(int(n * 0.42), int(n * 0.42) + rate // 100)
    burst_r = range(int(n * 0.75), int(n * 0.75) + rate // 100)
    frames = [(0.0, 0.0)] * min(args.lead, n)
    n -= len(frames)
    for i in range(n):
        left = left_clicks.get(i, rng.uniform(-0.3, 0.3) if i in burst_l else 0.0)
        right = right_clicks.get(i, rng.uniform(-0.3, 0.3) if i in burst_r else 0.0)
        frames.append((left, right))
    write_wav(args.out, rate, frames, args.bits == "32f")


def sine(args):
    fade = args.rate // 100
    frames = [(0.0, 0.0)] * min(args.lead, args.frames)
    for i in range(args.frames - len(frames)):
        w = 2 * math.pi * args.hz * i / args.rate
        # from the first frame on above zero (the cosine's), so that the tone's first sound is at --lead
        g = args.level * (0.5 - 0.5 * math.cos(math.pi * (i + 1) / fade) if i < fade else 1.0)
        frames.append((g * math.sin(w), g * math.cos(w)))
    write_wav(args.out, args.rate, frames, True)


def impulse(args):
    frames = [(0.0, 0.0)] * args.frames
    frames[args.at] = (0.5, 0.5)
    write_wav(args.out, args.rate, frames, True)


def split(args):
    rate, ch, frames = read_wav(args.input)
    if ch != 2:
        raise SystemExit(f"{args.input}: {ch} channels, expected 2")
    write_wav(args.left, rate, [(f[0],) for f in frames], True)
    write_wav(args.right, rate, [(f[1],) for f in frames], True)


def pad(args):
    rate, ch, frames = read_wav(args.input)
    write_wav(args.out, rate, [(0.0,) * ch] * args.lead + frames, last_format != "pcm16")


def fromraw(args):
    with open(args.input, "rb") as f:
        data = f.read()
    vals = struct.unpack(f"<{len(data) // 4}f", data[:len(data) // 4 * 4])
    frames = [tuple(vals[i:i + 2]) for i in range(0, len(vals) - 1, 2)]
    if not frames:
        raise SystemExit(f"{args.input}: no frames")
    write_wav(args.out, args.rate, frames, True)


def compare(args):
    ra, ca, a = read_wav(args.a)
    rb, cb, b = read_wav(args.b)
    b = b[args.offset_b:]
    if (ra, ca) != (rb, cb):
        print(f"format differs: {args.a} {ra} Hz {ca} ch, {args.b} {rb} Hz {cb} ch")
        return 1
    end = min(len(a), len(b))
    if args.frames is not None:
        end = min(end, args.start + args.frames)
    n = max(0, end - args.start)
    worst, where = 0.0, (args.start, 0)
    for i in range(args.start, end):
        for c in range(ca):
            d = abs(a[i][c] - b[i][c])
            if d > worst:
                worst, where = d, (i, c)
    energy = max((abs(v) for fr in b[args.start:end] for v in fr), default=0.0)
    print(f"frames compared {n} (A {len(a)}, B {len(b)}); max abs difference {worst:.9g}"
          f" at frame {where[0]} channel {where[1]}; peak of B {energy:.6g}")
    if n == 0 or energy == 0.0:
        print("nothing to compare: B is empty or silent")
        return 1
    return 0 if worst <= args.tolerance else 1


def stats(args):
    rate, ch, fr = read_wav(args.file)
    peak = max((abs(v) for f in fr for v in f), default=0.0)
    rms = math.sqrt(sum(v * v for f in fr for v in f) / max(1, len(fr) * ch))
    line = f"frames {len(fr)} channels {ch} rate {rate} format {last_format} peak {peak:.6g} rms {rms:.6g}"
    if args.against:
        _, _, src = read_wav(args.against)
        n = min(len(src), len(fr))
        diff = math.sqrt(sum((fr[i][c] - src[i][c]) ** 2 for i in range(n) for c in range(ch))
                         / max(1, n * ch))
        firsts = []
        for c in range(ch):
            first = next((i for i in range(n) if abs(fr[i][c] - src[i][c]) > 1e-4), -1)
            firsts.append(first)
        line += f" diff_rms {diff:.6g} first_difference {','.join(map(str, firsts))}"
    print(line)
    return 0


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    g = sub.add_parser("gen")
    g.add_argument("out")
    g.add_argument("--seconds", type=float, default=1.0)
    g.add_argument("--frames", type=int, help="length in frames instead of --seconds")
    g.add_argument("--lead", type=int, default=0, help="frames of silence before the signal")
    g.add_argument("--rate", type=int, default=48000)
    g.add_argument("--bits", choices=["16", "32f"], default="32f")
    t = sub.add_parser("sine")
    t.add_argument("out")
    t.add_argument("--frames", type=int, required=True)
    t.add_argument("--lead", type=int, default=0)
    t.add_argument("--hz", type=float, default=440.0)
    t.add_argument("--level", type=float, default=0.4)
    t.add_argument("--rate", type=int, default=48000)
    im = sub.add_parser("impulse")
    im.add_argument("out")
    im.add_argument("--frames", type=int, required=True)
    im.add_argument("--at", type=int, required=True)
    im.add_argument("--rate", type=int, default=48000)
    sp = sub.add_parser("split")
    sp.add_argument("input")
    sp.add_argument("left")
    sp.add_argument("right")
    c = sub.add_parser("compare")
    c.add_argument("a")
    c.add_argument("b")
    c.add_argument("--tolerance", type=float, default=0.0)
    c.add_argument("--from", dest="start", type=int, default=0)
    c.add_argument("--frames", type=int)
    c.add_argument("--offset-b", type=int, default=0)
    pd = sub.add_parser("pad")
    pd.add_argument("input")
    pd.add_argument("out")
    pd.add_argument("--lead", type=int, required=True)
    fr = sub.add_parser("fromraw")
    fr.add_argument("input")
    fr.add_argument("out")
    fr.add_argument("--rate", type=int, default=48000)
    s = sub.add_parser("stats")
    s.add_argument("file")
    s.add_argument("--against")
    args = p.parse_args()
    return {"gen": gen, "sine": sine, "impulse": impulse, "split": split, "pad": pad, "fromraw": fromraw, "compare": compare, "stats": stats}[args.cmd](args) or 0


if __name__ == "__main__":
    sys.exit(main())
