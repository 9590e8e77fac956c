#!/usr/bin/env python3
"""Reads the log the probe plug-ins write (VELMOR_PROBE_LOG): what the host did, run by run.

  probelog.py LOG --lead N [--uri URI]
  probelog.py LOG --lead N --split OLD:NEW@FRAME [--export OUT.wav --start S]

The first form says how long a host ran its instances before the first sample of sound reached
them. For each instance of the probe URI (default the pass-through probe) it finds the first run()
whose input is not silent, and counts the frames run before that sample since the instance was
created. A deactivation and activation does not restart the count: Velmor's free-running modulation
runs on through one (measured in Ardour, which runs a plug-in that reports latency for one cycle in
an activation of its own before the session's activation). The test signal's first sound is N
frames into the host's timeline, so the count minus N is the pre-roll: how many frames the host ran
the plug-ins before the timeline's first frame. With two or more instances on one track, their
run() calls up to that point must be the same (same lengths, same order), which shows that every
plug-in on the track, Velmor between the probes included, was run for the same frames. Prints
"preroll P runs R activations A instances I" and exits 0, or says what is wrong and exits 1.

The second form says where the host applied a step of the marking probe's control (the automation
event: from OLD to NEW at timeline frame FRAME), from nothing but what the probes were given in
that run:
  - the host's cycles are the runs of the pass-through probe that runs just before the marking
    probe (it has no automation, so the host runs it once a cycle); the marking probe's runs that
    follow it in the log, up to its next run, are that cycle's, and must add up to it;
  - the timeline frame of each cycle comes from the first sound: the pass-through probe hears the
    track's first non-silent sample, which is at timeline frame N, so the cycle holding it starts
    at N minus that sample's place in the cycle, and the cycles around it follow on by their lengths
    (the transport rolls without a jump through an export);
  - the host splits its cycle at the event when the first run given NEW starts inside a cycle,
    after a run of the same cycle given OLD, at timeline frame FRAME.
With --export (the host's render of the marking probe's output, its first frame at timeline frame
S), the render must hold what the probe wrote in those runs, sample for sample: the left channel the
value of each run, the right channel the length of each run / 8192 on its first frame and 0
elsewhere. Prints what it found and exits 0, or says what is wrong and exits 1.
"""
import argparse
import collections
import os
import re
import struct
import sys

THRU = "urn:velmor-test:probe-thru"
MARK = "urn:velmor-test:probe"


def read_log(path):
    """The log's lines in order, as (kind, instance id, fields), and each instance's URI."""
    lines, uri_of = [], {}
    with open(path) as f:
        for line in f:
            kv = dict(re.findall(r"(\w+)=(\S+)", line))
            kind, pid = line.split(" ", 1)[0], kv.get("id")
            if kind == "instantiate":
                uri_of[pid] = kv["uri"]
            if pid in uri_of:
                lines.append((kind, pid, kv))
    return lines, uri_of


def preroll(a, lines, uri_of):
    runs, activations, heard = collections.defaultdict(list), collections.Counter(), {}
    for kind, pid, kv in lines:
        if uri_of[pid] != a.uri or pid in heard:
            continue
        if kind == "activate":
            activations[pid] += 1
        elif kind == "run":
            n, first = int(kv["n"]), int(kv["first_sound"])
            if first >= 0:
                heard[pid] = sum(runs[pid]) + first
            runs[pid].append(n)
    ids = [i for i in uri_of if uri_of[i] == a.uri and runs[i]]
    if not ids:
        print(f"no run() of {a.uri} in {a.log}")
        return 1
    silent = [i for i in ids if i not in heard]
    if silent:
        print(f"{len(silent)} of {len(ids)} probe instances never heard the signal")
        return 1
    counts = sorted({heard[i] for i in ids})
    if len(counts) != 1 or len({tuple(runs[i]) for i in ids}) != 1:
        print("the probes were run differently: frames before the signal "
              + ", ".join(f"{heard[i]} in {len(runs[i])} runs" for i in ids))
        return 1
    p = counts[0] - a.lead
    if p < 0:
        print(f"the signal arrived {-p} frames early: is the lead {a.lead} right?")
        return 1
    first = ids[0]
    print(f"preroll {p} runs {len(runs[first])} activations {activations[first]} instances {len(ids)}")
    return 0


def cycles_of(lines, uri_of):
    """The host's cycles as the marking probe saw them: a list of [length, first sound in the
    pass-through probe or -1, [(length, value) of each marking run in it]], or a message."""
    marks = [i for i in uri_of if uri_of[i] == MARK]
    if len(marks) != 1:
        return f"{len(marks)} instances of {MARK} in the log, not one"
    mark = marks[0]
    runs = [(pid, kv) for kind, pid, kv in lines if kind == "run"]
    first = next((k for k, (pid, _) in enumerate(runs) if pid == mark), None)
    if first is None:
        return f"{MARK} was never run"
    if first == 0 or uri_of[runs[first - 1][0]] != THRU:
        return f"no pass-through probe runs just before {MARK}: put one in front of it"
    ref = runs[first - 1][0]
    cycles = []
    for pid, kv in runs:
        if pid == ref:
            cycles.append([int(kv["n"]), int(kv["first_sound"]), []])
        elif pid == mark and cycles:
            cycles[-1][2].append((int(kv["n"]), float(kv["value"])))
    for k, (n, _, parts) in enumerate(cycles):
        if parts and sum(p[0] for p in parts) != n:
            return (f"the marking probe's runs in cycle {k} ({'+'.join(str(p[0]) for p in parts)} frames)"
                    f" do not make up the host's cycle of {n}")
    return cycles


def on_timeline(cycles, lead):
    """Each cycle's timeline frame, counted from the cycle in which the first sound arrived; a
    message when none did."""
    heard = next((k for k, c in enumerate(cycles) if c[1] >= 0), None)
    if heard is None:
        return "the pass-through probe never heard the track's signal"
    at = [0] * len(cycles)
    at[heard] = lead - cycles[heard][1]
    for k in range(heard + 1, len(cycles)):
        at[k] = at[k - 1] + cycles[k - 1][0]
    for k in range(heard - 1, -1, -1):
        at[k] = at[k + 1] - cycles[k][0]
    return at, heard


def marked(value, n):
    """The two samples the marking probe writes on a run's first frame, as 32-bit floats."""
    f32 = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
    return f32(value), f32(n / 8192.0)


def split(a, lines, uri_of):
    m = re.fullmatch(r"([-0-9.e]+):([-0-9.e]+)@(-?\d+)", a.split)
    if not m:
        print(f"--split wants OLD:NEW@FRAME, not {a.split}")
        return 1
    old, new, event = float(m.group(1)), float(m.group(2)), int(m.group(3))
    cycles = cycles_of(lines, uri_of)
    if isinstance(cycles, str):
        print(cycles)
        return 1
    timeline = on_timeline(cycles, a.lead)
    if isinstance(timeline, str):
        print(timeline)
        return 1
    at, heard = timeline
    every = []
    for k in range(len(cycles)):
        pos = at[k]
        for n, value in cycles[k][2]:
            every.append((pos, n, value, k))
            pos += n
    # the step is looked for from the cycle of the first sound on, where the transport rolls
    runs = [r for r in every if r[3] >= heard]
    change = next((r for r in range(len(runs)) if runs[r][2] == new), None)
    if a.export:
        return against_export(a, every, runs[change][0] if change is not None else None)
    lengths = collections.Counter(cycles[k][0] for k in range(heard, len(cycles)) if cycles[k][2])
    usual = lengths.most_common(1)[0][0] if lengths else 0
    seen = f"host cycles of {usual} frames"
    if len(lengths) > 1:
        seen += f" (and {', '.join(str(n) for n in sorted(set(lengths) - {usual}))})"
    if change is None or change == 0:
        print(f"{seen}; the probe was {'never given' if change is None else 'given from the first rolling run'} "
              f"the new value {new:g} (values: {', '.join(sorted({f'{r[2]:g}' for r in runs}))})")
        return 1
    pos, n, value, k = runs[change]
    before = runs[change - 1]
    parts = "+".join(str(p[0]) for p in cycles[k][2])
    seen += f"; the cycle at frame {at[k]} ran as {parts}, {new:g} from frame {pos}"
    if before[2] != old:
        print(f"{seen}; but the run before it was given {before[2]:g}, not {old:g}")
        return 1
    if before[3] != k:
        print(f"{seen}: the new value came with a whole cycle of {cycles[k][0]} frames, not inside one:"
              f" the cycle was not split at the event at frame {event}")
        return 1
    if pos != event:
        print(f"{seen}: the cycle was split {pos - event:+d} frames from the event at frame {event}")
        return 1
    print(f"{seen}, the event's frame")
    return 0


def against_export(a, runs, change_at):
    """The host's render against what the marking probe wrote in the runs of the log."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import wavtool
    _, channels, frames = wavtool.read_wav(a.export)
    if channels != 2 or wavtool.last_format != "float32":
        print(f"the export is {channels} channels of {wavtool.last_format}, not stereo float32")
        return 1
    want = [None] * len(frames)
    for pos, n, value, _ in runs:
        for i in range(max(pos, a.start), min(pos + n, a.start + len(frames))):
            want[i - a.start] = marked(value, n) if i == pos else (marked(value, n)[0], 0.0)
    missing = [e for e, w in enumerate(want) if w is None]
    if missing:
        print(f"export frames {missing[0]}..{missing[-1]} lie outside the runs the probe logged")
        return 1
    bad = [e for e in range(len(frames)) if tuple(frames[e]) != want[e]]
    if bad:
        e = bad[0]
        worst = max(abs(frames[i][c] - want[i][c]) for i in bad for c in (0, 1))
        print(f"the export is not the probe's output sample for sample: {len(bad)} of {len(frames)} frames differ"
              f" (by up to {worst:.3g}), the first at export frame {e}: left {frames[e][0]:.9g} right"
              f" {frames[e][1]:.9g} where the probe wrote {want[e][0]:.9g} and {want[e][1]:.9g}")
        return 1
    print(f"sample for sample over its {len(frames)} frames"
          + (f", the new value from export frame {change_at - a.start}" if change_at is not None else ""))
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("log")
    p.add_argument("--lead", type=int, required=True)
    p.add_argument("--uri", default=THRU)
    p.add_argument("--split")
    p.add_argument("--export")
    p.add_argument("--start", type=int, default=0)
    a = p.parse_args()
    lines, uri_of = read_log(a.log)
    return split(a, lines, uri_of) if a.split else preroll(a, lines, uri_of)


if __name__ == "__main__":
    sys.exit(main())
