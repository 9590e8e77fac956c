#!/usr/bin/env python3
"""Reads the log the probe plug-ins write (VELMOR_PROBE_LOG) and says how long a host ran its
instances before the first sample of sound reached them.

  probelog.py LOG --lead N [--uri URI]

For each instance of the probe URI (default the pass-through probe) it finds the first run() whose
input is not silent, and counts the frames run before that sample since the instance was created.
A deactivation and activation does not restart the count: Velmor's free-running modulation runs on
through one (measured in Ardour, which runs a plug-in that reports latency for one cycle in an
activation of its own before the session's activation). The test signal's first sound is N frames into the host's
timeline, so the count minus N is the pre-roll: how many frames the host ran the plug-ins before
the timeline's first frame. With two or more instances on one track, their run() calls up to that
point must be the same (same lengths, same order), which shows that every plug-in on the track,
Velmor between the probes included, was run for the same frames.

Prints one line "preroll P runs R activations A" and exits 0, or says what is wrong and exits 1.
"""
import argparse
import re
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("log")
    p.add_argument("--lead", type=int, required=True)
    p.add_argument("--uri", default="urn:velmor-test:probe-thru")
    a = p.parse_args()
    uri_of, runs, activations, heard = {}, {}, {}, {}
    with open(a.log) as f:
        for line in f:
            kv = dict(re.findall(r"(\w+)=(\S+)", line))
            pid = kv.get("id")
            if line.startswith("instantiate"):
                uri_of[pid] = kv["uri"]
                runs[pid], activations[pid] = [], 0
            elif pid not in uri_of or uri_of[pid] != a.uri or pid in heard:
                continue
            elif line.startswith("activate"):
                activations[pid] += 1
            elif line.startswith("run"):
                n, first = int(kv["n"]), int(kv["first_sound"])
                done = sum(runs[pid])
                if first >= 0:
                    heard[pid] = done + first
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
    preroll = counts[0] - a.lead
    if preroll < 0:
        print(f"the signal arrived {-preroll} frames early: is the lead {a.lead} right?")
        return 1
    first = ids[0]
    print(f"preroll {preroll} runs {len(runs[first])} activations {activations[first]} instances {len(ids)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
